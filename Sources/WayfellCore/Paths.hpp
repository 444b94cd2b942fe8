#pragma once
// Every location of the data directory and of Claude Code's user folder, computed afresh at each use
// from the environment (WAYFELL_HOME) and the file system; also the legacy-directory migration and
// the file-safe form of names.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murvo::Paths {

namespace fs = std::filesystem;

// The user's home folder as the system knows it ($HOME, else the password database); ignores WAYFELL_HOME.
fs::path systemHome();
// WAYFELL_HOME when set and not empty (taken as it stands), else the system home folder.
fs::path home();

fs::path newBase();     // home/.murvo
fs::path legacyBase();  // home/.skiff-watch
fs::path base();        // the data directory every store uses
fs::path bin();
fs::path cli();
fs::path legacyCLI();
fs::path live();
fs::path projects();
fs::path config();
fs::path machineId();  // the identifier of this computer, shared by the feed and the relay
fs::path claudeDir();
fs::path claudeProjects();
fs::path claudeSkills();
fs::path claudeSettings();
fs::path claudeSessions();

// WAYFELL_DEMO is exactly "1".
bool isDemo();

// Only the user may enter the data directory: it holds todos, notes, reports, events and live records.
inline constexpr mode_t privateFolderMode = 0700;

// Creates base (privateFolderMode), base/bin, base/live and base/projects; an existing base made before it was
// private is given privateFolderMode once. Every failure is ignored.
void ensureDirs();

// Moves a legacy data directory to the current name and links the old name to it.
// Returns the (German-only) message when something was moved.
std::optional<std::string> migrateDataDir();

// The text after the path's last "/" (the whole path when it has none); "/" stays "/".
std::string lastComponent(const std::string& path);

// The path for display, with the home folder shortened to "~".
std::string abbreviate(std::string_view path);

// ASCII letters, digits, ".", "_" and "-" stay; every other scalar (and every byte that is not valid
// UTF-8) becomes "_"; at most 80 characters; never empty.
std::string safeFileName(std::string_view name);

// A directory that is not a symbolic link; false on any error.
bool isRealDirectory(const fs::path& url);

}  // namespace murvo::Paths
