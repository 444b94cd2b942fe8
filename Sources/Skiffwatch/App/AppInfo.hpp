#pragma once
// The application's version and build number, and the operating system it runs on, as the about window and
// the feedback mail show them.
#include <string>
#include <string_view>

namespace murvo::AppInfo {

std::string version();
// The build number: the count of commits up to the one built, written at each build into a source of the build
// folder (cmake/BuildNumber.cmake); empty when the sources were built outside their repository.
extern const std::string_view buildNumber;
// The build number, "?" when there is none.
std::string build();
// "Debian GNU/Linux 12 (bookworm), kernel 6.1.0".
std::string systemVersion();

}  // namespace murvo::AppInfo
