#pragma once
// Wires the helper into Claude Code: its hooks, permission, status line and title switch in the user's
// settings file, the installed helper program in the data directory, and the skill files. Every
// operation that changes something returns a Report of "✓" (done), "✗" (failed) and "!" (skipped) lines.
// Stateless: the settings file and the configuration are read afresh at every call.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/Config.hpp"
#include "WayfellCore/JSONIO.hpp"

namespace murvo::Installer {

struct Report {
  std::vector<std::string> lines;  // one per step, in the order the steps ran
  bool ok = true;                  // false when a step failed

  void append(const Report& other);
};

inline constexpr std::string_view hookEvents[] = {"SessionStart", "UserPromptSubmit", "Stop", "Notification",
                                                  "SessionEnd"};
// Fragments of the helper's path (current and former data directory, current and former name) that
// mark a settings entry as this program's own.
inline constexpr std::string_view markers[] = {".murvo/bin/murvo", ".murvo/bin/wayfell", ".skiff-watch/bin/wayfell",
                                               ".skiff-watch/bin/murvo"};
inline constexpr std::string_view titleEnvKey = "CLAUDE_CODE_DISABLE_TERMINAL_TITLE";
// Earlier, broader permission entries of this program: recognised and removed, never written.
inline constexpr std::string_view wildcardPermissionEntry = "Bash(*.murvo/bin/murvo*)";
inline constexpr std::string_view formerPermissionEntry = "Bash(*.skiff-watch/bin/wayfell*)";

// ---- settings file (~/.claude/settings.json) ----

// The installed helper's path as a shell word: single-quoted when it holds anything outside [A-Za-z0-9/._-].
std::string cliReference();
// The helper's hook and status-line commands. Each succeeds doing nothing when the installed helper is gone, as
// Claude Code reports a failing hook in every session: "[ -x <cliReference> ] || exit 0; exec <cliReference> hook"
// and the same with "statusline --wrap".
std::string hookCommand();
std::string statusLineCommand();
// "Bash(<cliReference>:*)": lets sessions run the helper itself, and only commands that start with it.
std::string permissionEntry();

// The settings object; nothing when the file is missing, unreadable, not JSON or not an object.
std::optional<Json> loadSettings();
// Reads the settings (a missing file is an empty object), backs the file up, applies `change` and writes
// the object back atomically with the file's permission bits. Throws, writing nothing, when the file
// cannot be read, is not JSON or is not an object.
void updateSettings(const std::function<void(Json&)>& change);

bool isOurCommand(std::string_view command);
// A hook group whose `hooks` list holds an entry with one of our commands.
bool isOurs(const Json& group);
// At least one of the five events has a group of ours.
bool hooksInstalled();

bool isStatusLineInstalled();
Report installStatusLine();
Report removeStatusLine();

bool isTitleControlInstalled();
Report installTitleControl();
Report removeTitleControl();

// ---- installed helper (data directory bin/murvo, link bin/wayfell) ----

// Replaces the installed helper by `source` when it differs; false when nothing was ever installed,
// it is current already, or the replacement failed. Never throws.
bool refreshCLI(const std::filesystem::path& source);
// Makes bin/wayfell a symbolic link to "murvo". Never fails.
void linkLegacyCLI();
// The installed helper compared with what `install` from the `running` program would put there: {"follows": the
// program it launches, or null for a copy; "stale": it differs, or launches a program that is gone; "version": the
// version of the program it runs, null when that cannot be told}. Null when no helper is installed.
Json helperState(const std::filesystem::path& running);

// ---- skills (~/.claude/skills/<name>/SKILL.md) ----

// The skill file exists, reads as UTF-8 and carries the ownership marker or the former one.
bool skillIsOurs(std::string_view name);
// Writes the enabled skills, removes our disabled ones; lines only for what changed or was skipped.
std::vector<std::string> writeSkills(const IntegrationFeatures& features);
// writeSkills for the configured features, but only while our hooks are installed, and only from settings that
// were read: without them (config.json missing, or kept aside as unreadable) the skills stay as they are, and one
// "!" line says so, until the settings are saved again.
std::vector<std::string> refreshSkills();

// ---- the whole integration ----

// The helper is installed, all five events carry our hook, and every enabled skill is ours.
bool isInstalled();
// Copies the helper from `cliSource`, adds `roots` to the configured project roots, merges hooks and
// permission into the settings file and writes the skills. Every step runs even when one before failed.
Report install(const std::filesystem::path& cliSource, const std::vector<std::string>& roots);
// Restores the status line and title switch, removes hooks, permission and our skills. Keeps the data
// directory, the configuration and the installed helper.
Report uninstall();

}  // namespace murvo::Installer
