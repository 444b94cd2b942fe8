#include "WayfellCore/ClaudeTyping.hpp"

#include "WayfellCore/ClaudeScreen.hpp"

namespace murvo::ClaudeTyping {

Typing typeLine(const Pane& pane) {
  auto shown = pane.screen();
  if (!shown) return {Outcome::unread, ""};
  if (auto refused = ClaudeScreen::lineRefused(ClaudeScreen::view(*shown))) return {Outcome::refused, *refused};
  return {pane.type() ? Outcome::typed : Outcome::notTyped, ""};
}

}  // namespace murvo::ClaudeTyping
