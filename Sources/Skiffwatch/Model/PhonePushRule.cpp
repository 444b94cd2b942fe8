/*
 * Narrows one check's alerts by the push settings, asking for the idle time only when the setting
 * needs it.
 */
#include "Skiffwatch/Model/PhonePushRule.hpp"

#include <algorithm>

#include "WayfellCore/L10n.hpp"

namespace murvo {

std::vector<PhoneAlert> phoneAlertsToSend(const std::vector<PhoneAlert>& alerts, const MobileSettings& mobile,
                                          const std::function<std::optional<double>()>& idleSeconds) {
  constexpr double awayAfterSeconds = 300;
  constexpr std::size_t maxDetailedAlerts = 4;
  if (alerts.empty() || !mobile.push) return {};
  if (mobile.pushOnlyWhenAway && idleSeconds) {
    std::optional<double> idle = idleSeconds();
    // Idle for 299 seconds sends nothing; 300 already counts as away.
    if (idle && *idle < awayAfterSeconds) return {};
  }
  if (!mobile.pushDetails)
    return {PhoneAlert{"dunmerrow Murvo",
                       L("Ein Projekt braucht dich – Details in der App.", "A project needs you – details in the app."),
                       ""}};
  // Of six alerts the first four go out in their given order; min keeps the end inside a shorter
  // list.
  return {alerts.begin(), alerts.begin() + static_cast<std::ptrdiff_t>(std::min(alerts.size(), maxDetailedAlerts))};
}

}  // namespace murvo
