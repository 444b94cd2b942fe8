#pragma once
// The application's version and build number, and the operating system it runs on, as the about window and
// the feedback mail show them.
#include <string>

namespace murvo::AppInfo {

std::string version();
// The build number the build was given; "?" when it was given none.
std::string build();
// "Debian GNU/Linux 12 (bookworm), kernel 6.1.0".
std::string systemVersion();

}  // namespace murvo::AppInfo
