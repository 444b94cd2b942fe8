#pragma once
// The titles and bodies of the alerts about a project (a job ended, an approval asked for, a session waiting, a
// context nearly full), as the desktop's notifications and the phones' push alerts both show them.
#include <string>

namespace murvo::AlertTexts {

// "<project>: <job> finished", or "… failed" when `finished` is false.
std::string jobEnded(const std::string& project, const std::string& job, bool finished);
std::string needsApproval(const std::string& project);
std::string waiting(const std::string& project);
// The title with the context's filled share in whole percent, and the body that suggests wrapping up.
std::string contextTitle(const std::string& project, const std::string& percent);
std::string contextBody();

}  // namespace murvo::AlertTexts
