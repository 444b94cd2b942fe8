/*
 * Turns the brand's version, the build number and Qt's system details into strings.
 */
#include "Skiffwatch/App/AppInfo.hpp"

#include <QString>
#include <QSysInfo>

#include "WayfellCore/Brand.hpp"

namespace murvo::AppInfo {

std::string version() { return std::string(Brand::version); }

// Without a number the about window reads "(Build ?)".
std::string build() { return buildNumber.empty() ? "?" : std::string(buildNumber); }

std::string systemVersion() {
  return (QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion()).toStdString();
}

}  // namespace murvo::AppInfo
