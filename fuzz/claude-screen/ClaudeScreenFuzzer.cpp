// Claude Code's screen as a terminal pane shows it, read to tell what holds the keys and whether a typed command
// was taken. The input is two screens (before and now), split at the first form feed; `before` also stands for
// what scrolled out of sight above `now`. Any text is read without a crash or a hang. Two invariants hold: what stands
// above the frame Claude Code draws at the bottom (the conversation, whatever it printed) never changes what the frame
// is read as, and a line is typed only into a screen read as taking one, never into one that could not be read or told.
#include "Fuzzing.hpp"
#include "WayfellCore/ClaudeScreen.hpp"
#include "WayfellCore/ClaudeTyping.hpp"

using namespace murvo;

namespace {

bool typedInto(const std::optional<std::string>& screen, std::string_view line) {
  bool typed = false;
  ClaudeTyping::typeLine({[&] { return screen; },
                          [&] {
                            typed = true;
                            return true;
                          }},
                         line);
  return typed;
}

void checkInvariants(std::string_view before, std::string_view now) {
  using View = ClaudeScreen::View;
  const auto view = ClaudeScreen::view(now);
  const bool takesLine = view == View::prompt || view == View::working || view == View::permission;
  fuzz::require(typedInto(std::string(now), "hello") == takesLine,
                "a line is typed exactly where the screen takes one");
  fuzz::require(typedInto(std::string(now), "/compact") == (takesLine && view != View::permission),
                "a line that begins with \"/\" is never typed at a permission prompt, whose Enter would approve");
  fuzz::require(!typedInto(std::nullopt, "hello"), "an unread screen gets nothing typed");
  if (view == ClaudeScreen::View::unknown) return;
  // The frame read in `now`, with other text printed above it.
  const std::string below = std::string(before) + "\n" + std::string(now);
  fuzz::require(ClaudeScreen::view(below) == view, "text above the bottom frame never changes what it is read as");
  const auto command = ClaudeScreen::command("/model sonnet");
  fuzz::require(ClaudeScreen::asks(below, command) == ClaudeScreen::asks(now, command),
                "text above the bottom frame never makes or hides a question");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto split = input.find('\f');
  const std::string_view before = input.substr(0, split);
  const std::string_view now = split == std::string_view::npos ? input : input.substr(split + 1);
  checkInvariants(before, now);
  for (const char* typed : {"/model sonnet", "/compact", "/murvo", "hello"}) {
    const auto command = ClaudeScreen::command(typed);
    (void)ClaudeScreen::asks(now, command);
    (void)ClaudeScreen::taken({{}, before}, {before, now}, command);
  }
  return 0;
}
