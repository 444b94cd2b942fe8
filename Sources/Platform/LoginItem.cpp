#include "Platform/LoginItem.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Base/AtomicFile.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo::LoginItem {

namespace fs = std::filesystem;

namespace {

// The program as one argument of the entry's Exec key: quoted, with the characters the format reserves inside
// quotes escaped, and "%" doubled since a lone one starts a field code.
std::string execArgument(const std::string& program) {
  if (program.find_first_of("\n\r") != std::string::npos)
    throw std::runtime_error("The program's path holds a line break: " + program);
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

// The program as the value of the entry's TryExec key, a plain string: backslashes doubled.
std::string stringValue(const std::string& program) {
  std::string escaped;
  for (char c : program) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

}  // namespace

fs::path file() {
  const char* own = std::getenv("WAYFELL_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path folder =
      (!(own && *own) && config && fs::path(config).is_absolute()) ? fs::path(config) : Paths::home() / ".config";
  return folder / "autostart" / "dunmerrow-murvo.desktop";
}

bool isEnabled() {
  std::error_code error;
  return fs::is_regular_file(file(), error);
}

void enable(const fs::path& program) {
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Dunmerrow Murvo\n"
      // Without the program (a removed package) the desktop skips the entry rather than failing to start it.
      "TryExec=" +
      stringValue(program.string()) +
      "\n"
      "Exec=" +
      execArgument(program.string()) +
      "\n"
      "Icon=dunmerrow-murvo\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  fs::create_directories(file().parent_path());
  AtomicFile::write(file(), entry, AtomicFile::umaskMode);
}

void disable() { fs::remove(file()); }

}  // namespace murvo::LoginItem
