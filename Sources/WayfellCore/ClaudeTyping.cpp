/*
 * Reads the pane once, lets ClaudeScreen judge that text, and calls `type` only after both steps
 * passed, so each early return leaves the pane untouched.
 */
#include "WayfellCore/ClaudeTyping.hpp"

#include "WayfellCore/ClaudeScreen.hpp"

namespace murvo::ClaudeTyping {

Typing typeLine(const Pane& pane, std::string_view line) {
  auto shown = pane.screen();
  if (!shown) return {Outcome::unread, ""};
  if (auto refused = ClaudeScreen::lineRefused(ClaudeScreen::view(*shown), line)) return {Outcome::refused, *refused};
  return {pane.type() ? Outcome::typed : Outcome::notTyped, ""};
}

}  // namespace murvo::ClaudeTyping
