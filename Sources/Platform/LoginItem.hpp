#pragma once
// Starting the application at login: the desktop's autostart entry "dunmerrow-murvo.desktop" in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart; under WAYFELL_HOME that home's).
#include <filesystem>

namespace murvo::LoginItem {

std::filesystem::path file();
bool isEnabled();
// Writes the entry that starts `program`; throws std::runtime_error (or a filesystem error) when it cannot.
void enable(const std::filesystem::path& program);
// Removes the entry; a missing one is no error. Throws a filesystem error when it cannot.
void disable();

}  // namespace murvo::LoginItem
