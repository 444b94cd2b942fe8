#pragma once
// Which of an alert check's alerts a phone link sends, by the user's push settings; both links follow it.
#include <functional>
#include <optional>
#include <vector>

#include "Skiffwatch/Model/Services.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

// The alerts a phone link sends now, for both links alike: none while pushing is off or, with "only when away",
// while the user is at the computer (an unknown idle time counts as away); with project details the first few
// alerts, without them one line that names no project.
std::vector<PhoneAlert> phoneAlertsToSend(const std::vector<PhoneAlert>& alerts, const MobileSettings& mobile,
                                          const std::function<std::optional<double>()>& idleSeconds);

}  // namespace murvo
