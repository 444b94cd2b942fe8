#pragma once
// The alerts about a project (a job ended, an approval asked for, a session waiting, a context nearly full) as the
// desktop's notifications and the phones' push alerts both raise them: their thresholds, titles and bodies.
#include <chrono>
#include <string>

namespace murvo::AlertThresholds {

// A job that ended longer ago than this raises no alert any more.
inline constexpr std::chrono::seconds recentJob{600};
// A context filled to this share (in percent) or more raises the alert once per session.
inline constexpr double fullContextPercent = 90;

}  // namespace murvo::AlertThresholds

namespace murvo::AlertTexts {

// "<project>: <job> finished", or "… failed" when `finished` is false.
std::string jobEnded(const std::string& project, const std::string& job, bool finished);
std::string needsApproval(const std::string& project);
std::string waiting(const std::string& project);
// The title with the context's filled share in whole percent, and the body that suggests wrapping up.
std::string contextTitle(const std::string& project, const std::string& percent);
std::string contextBody();

}  // namespace murvo::AlertTexts
