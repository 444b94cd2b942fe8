// Claude Code's screen as a terminal pane shows it, read to tell what holds the keys and whether a typed command
// was taken. The input is two screens (before and now), split at the first form feed; any text is read
// without a crash or a hang.
#include "Fuzzing.hpp"
#include "WayfellCore/ClaudeScreen.hpp"

using namespace murvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto split = input.find('\f');
  const std::string_view before = input.substr(0, split);
  const std::string_view now = split == std::string_view::npos ? input : input.substr(split + 1);
  (void)ClaudeScreen::view(now);
  for (const char* typed : {"/model sonnet", "/compact", "/murvo", "hello"}) {
    const auto command = ClaudeScreen::command(typed);
    (void)ClaudeScreen::asks(now, command);
    (void)ClaudeScreen::taken(before, now, command);
  }
  return 0;
}
