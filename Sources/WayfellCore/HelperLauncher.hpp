#pragma once
// The installed helper for an installed program. Where the helper comes from an installation (the Debian package's
// /usr/bin/murvo, or `cmake --install`), the data directory's bin/murvo is not a copy of it but a small launcher
// that runs it: an upgrade of the installation reaches every hook and status line at once, and once the
// installation is removed, the hooks do nothing, the status line says how to take the wiring out (below the user's
// own status line from before, which keeps running), and the first session that starts afterwards tells the user
// the same once per removal. A helper from a build tree or put in place by hand (a server) is still copied.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace murvo::HelperLauncher {

// The folder an installation keeps beside its programs, <prefix>/lib/dunmerrow-murvo for <prefix>/bin/<program>:
// it holds the helper builds for servers.
std::filesystem::path installationFolder(const std::filesystem::path& program);

// The program to follow when `source` is an installed program: its absolute path when its installation folder
// exists. None for any other helper.
std::optional<std::filesystem::path> followable(const std::filesystem::path& source);

// The largest launcher its reader takes.
inline constexpr std::size_t largestText = 64 * 1024;

// The launcher's text for `program`, with the removal notice in the interface language. Once the program is gone,
// its status line runs `previousStatusLine`, the user's own from before, above the notice; a command too long for a
// launcher is left to the notice, which says where it is kept.
std::string text(const std::filesystem::path& program, const std::optional<std::string>& previousStatusLine);

// The program the launcher at `file` runs; none when the file is missing or not a launcher.
std::optional<std::filesystem::path> target(const std::filesystem::path& file);

// The file whose presence says the removal notice was given; it goes when the launcher finds the program again
// and when the installer writes a launcher.
std::filesystem::path noticeGiven();

}  // namespace murvo::HelperLauncher
