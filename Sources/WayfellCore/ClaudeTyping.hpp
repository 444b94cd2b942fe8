#pragma once
// The one way a line is typed into Claude Code's terminal, for the application and the helper's feed alike: the
// pane's screen is read just before, and the line is typed only where that screen shows Claude Code taking it (its
// empty prompt, or a permission prompt, which takes its answer). Anything else, a screen that could not be told
// among them, gets nothing typed: a picker or question would take the line's keys and its Enter would pick for the
// user.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murvo::ClaudeTyping {

// How a pane is read and typed into; the caller keeps why either failed.
struct Pane {
  std::function<std::optional<std::string>()> screen;  // the pane's text now; none: it could not be read
  std::function<bool()> type;                          // types the line and Enter; false: that failed
};

enum class Outcome {
  typed,
  refused,   // the screen was read and does not take the line: `refusal` says why
  unread,    // the screen could not be read: nothing was typed
  notTyped,  // typing failed
};
struct Typing {
  Outcome outcome = Outcome::notTyped;
  std::string refusal;
};

// Types `line` (which `pane.type` types) unless the screen does not take it.
Typing typeLine(const Pane& pane, std::string_view line);

}  // namespace murvo::ClaudeTyping
