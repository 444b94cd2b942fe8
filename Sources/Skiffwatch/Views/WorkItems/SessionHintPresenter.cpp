/*
 * Turns a context percentage into a badge's text and colour, and the minutes of reading into the
 * advisor's texts.
 */
#include "Skiffwatch/Views/WorkItems/SessionHintPresenter.hpp"

#include <cmath>

#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr double fullFrom = 80;
constexpr double fillingFrom = 60;
constexpr const char* advisedModel = "Sonnet";

}  // namespace

std::optional<ContextBadgeLook> contextBadgeLook(double percent) {
  // Checked first, because converting NaN or infinity to an integer below would be undefined.
  if (!std::isfinite(percent)) return std::nullopt;
  // The colour uses the exact value and the text the rounded one: 79.6 reads "ctx 80 %" but is
  // still orange.
  ThemeColor color = percent >= fullFrom ? &Theme::red : percent >= fillingFrom ? &Theme::orange : &Theme::fg3;
  return ContextBadgeLook{"ctx " + std::to_string(static_cast<long long>(std::round(percent))) + " %", color,
                          L("Kontext-Füllstand der Session", "Context usage of the session")};
}

AdvisorLook advisorLook(int minutes, bool switchPending) {
  std::string count = std::to_string(minutes);
  AdvisorLook look;
  look.message = L("Liest seit " + count + " Min. nur \u2013 " + advisedModel + " würde reichen",
                   "Only reading for " + count + " min \u2013 " + advisedModel + " would do");
  // Setting this text is also the signal by which the view hides the switch button.
  if (switchPending) look.waiting = L("wechselt, sobald die Session wartet", "switches once the session waits");
  look.switchTitle = L(std::string("Auf ") + advisedModel + " wechseln", std::string("Switch to ") + advisedModel);
  return look;
}

}  // namespace murvo
