/*
 * Sets up, refreshes and removes the helper's integration with Claude Code: the helper itself,
 * entries in Claude's settings and skill files. install places the helper, stores the project
 * roots, merges hooks and a permission, then writes skills; uninstall takes back the settings
 * entries and skills. Settings are changed through updateSettings, which reads, backs up, edits
 * and replaces the file. Own entries are recognised by markers in their text, which lets foreign
 * ones stay. Steps that return a Report put caught failures into its lines and clear ok, so that
 * install and uninstall can go on.
 */
#include "WayfellCore/Installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Base/AtomicFile.hpp"
#include "Base/Dates.hpp"
#include "Base/Subprocess.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/FolderCache.hpp"
#include "WayfellCore/HelperLauncher.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Templates.hpp"

namespace murvo::Installer {

namespace fs = std::filesystem;

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(separator) : "") + parts[i];
  return out;
}

void failed(Report& report, const std::string& line, const std::exception& error) {
  report.lines.push_back(line + error.what());
  report.ok = false;
}

bool isListOfObjects(const Json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_object(); });
}

bool isListOfStrings(const Json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
}

// The member `key` when it is an object, else an empty object.
Json objectMember(const Json& parent, const std::string& key) {
  auto it = parent.find(key);
  return it != parent.end() && it->is_object() ? *it : Json::object();
}

// The groups of one hook event; a value that is not a list of objects counts as empty.
Json eventGroups(const Json& hooks, std::string_view event) {
  auto it = hooks.find(std::string(event));
  return it != hooks.end() && isListOfObjects(*it) ? *it : Json::array();
}

Json withoutOurGroups(const Json& groups) {
  Json kept = Json::array();
  for (auto& group : groups)
    if (!isOurs(group)) kept.push_back(group);
  return kept;
}

// Hook and status line commands share the helper's path, so the word statusline is what tells them
// apart.
bool isOurStatusLine(std::string_view command) { return isOurCommand(command) && contains(command, "statusline"); }

// Our permission entries: the anchored form for any of our paths and the two earlier wildcard forms.
bool isOurPermission(std::string_view entry) {
  if (entry == wildcardPermissionEntry || entry == formerPermissionEntry) return true;
  // "Bash(" takes 5 characters and ":*)" takes 3, hence the 8; the two cannot overlap, so size() -
  // 8 does not go below zero.
  return entry.starts_with("Bash(") && entry.ends_with(":*)") && isOurCommand(entry.substr(5, entry.size() - 8));
}

// Repeating it changes nothing further: for each event in hookEvents our old groups are dropped
// and one fresh group is appended after the foreign ones. That is also how a changed helper path
// reaches existing settings. Events not in hookEvents stay as they are.
void mergeHooks(Json& settings) {
  Json hooks = objectMember(settings, "hooks");
  Json ourGroup = {{"hooks", Json::array({{{"type", "command"}, {"command", hookCommand()}, {"timeout", 10}}})}};
  for (auto event : hookEvents) {
    Json groups = withoutOurGroups(eventGroups(hooks, event));
    groups.push_back(ourGroup);
    hooks[std::string(event)] = groups;
  }
  settings["hooks"] = hooks;
  // A status line of ours written in an earlier form takes the current one.
  if (auto line = settings.find("statusLine"); line != settings.end() && line->is_object())
    if (auto command = line->find("command");
        command != line->end() && command->is_string() && isOurStatusLine(command->get<std::string>()))
      *command = statusLineCommand();

  Json permissions = objectMember(settings, "permissions");
  auto current = permissionEntry();
  // The allow list is rebuilt in its order: foreign entries and the current form stay where they
  // are, other forms of ours drop out, and the current form is appended only if it was missing.
  Json allow = Json::array();
  if (auto it = permissions.find("allow"); it != permissions.end() && isListOfStrings(*it))
    for (auto& entry : *it)
      if (entry.get<std::string>() == current || !isOurPermission(entry.get<std::string>())) allow.push_back(entry);
  if (std::find(allow.begin(), allow.end(), Json(current)) == allow.end()) allow.push_back(current);
  permissions["allow"] = allow;
  settings["permissions"] = permissions;
}

// The counterpart of mergeHooks. It touches only what is already there, so settings without hooks
// or permissions gain no empty members.
void removeHooks(Json& settings) {
  if (auto hooks = settings.find("hooks"); hooks != settings.end() && hooks->is_object()) {
    for (auto event : hookEvents) {
      Json kept = withoutOurGroups(eventGroups(*hooks, event));
      if (kept.empty()) hooks->erase(std::string(event));
      else (*hooks)[std::string(event)] = kept;
    }
  }
  if (auto permissions = settings.find("permissions"); permissions != settings.end() && permissions->is_object()) {
    if (auto allow = permissions->find("allow"); allow != permissions->end() && isListOfStrings(*allow)) {
      Json kept = Json::array();
      for (auto& entry : *allow)
        if (!isOurPermission(entry.get<std::string>())) kept.push_back(entry);
      *allow = kept;
    }
  }
}

bool isExecutableFile(const fs::path& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Device and inode together identify a file, so two paths joined by a hard or symbolic link
// compare as the same. False when either cannot be looked up.
bool isSameFile(const fs::path& a, const fs::path& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void syncToDisk(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  // Saved before close, which may set errno itself.
  int error = errno;
  if (fd >= 0) ::close(fd);
  if (!synced) throw std::system_error(error, std::generic_category(), "fsync " + file.string());
}

// The launcher of the installed `program`, with the status line of the user's own that the configuration keeps.
std::string launcherText(const fs::path& program) {
  // Loads the stored configuration, so a changed original status line must be saved before this is
  // called.
  return HelperLauncher::text(program, WayfellConfig::load().statusLineOriginal);
}

// Writes the launcher that runs the installed `program` (mode 0755) in one step. Throws.
void writeLauncher(const fs::path& program) { AtomicFile::write(Paths::cli(), launcherText(program), 0755); }

// Writes the launcher and forgets that the notice of an earlier removal was given. Throws.
void placeLauncher(const fs::path& program) {
  writeLauncher(program);
  std::error_code ignored;
  fs::remove(HelperLauncher::noticeGiven(), ignored);
}

// A launcher runs the status line kept from before once its program is gone: it learns of the one just kept. Best
// effort, as the status line itself is set up: a launcher left as it was shows as stale.
void keepLauncherCurrent() {
  auto program = HelperLauncher::target(Paths::cli());
  if (!program) return;
  try {
    // writeLauncher rather than placeLauncher: nothing new is being installed, so the record of
    // the removal notice stays.
    writeLauncher(*program);
  } catch (const std::exception&) {
  }
}

// Copies the helper to bin/murvo.new (mode 0755) and renames it over bin/murvo, so the installed helper is
// replaced in one step and never missing. The copy goes through the kernel, never through a buffer of the
// helper's whole size. Throws.
void placeCopy(const fs::path& source) {
  fs::path temp = Paths::bin() / "murvo.new";
  std::error_code ignored;
  // A copy cut short earlier may have left this file, and copy_file refuses an existing target.
  fs::remove(temp, ignored);
  fs::copy_file(source, temp);
  fs::permissions(temp, fs::perms(0755), fs::perm_options::replace);
  // Synced before the rename, so that a power loss cannot leave the final name on a file whose
  // bytes never reached the disk.
  syncToDisk(temp);
  // Both names lie in one folder, so the rename is atomic; a helper already running keeps the old
  // file.
  fs::rename(temp, Paths::cli());
}

// ---- whether the installed helper equals the given one ----
// A byte-for-byte comparison reads both helpers, tens of megabytes, and the application compares at every start.
// So once the two are known equal (compared, or just copied), the stamps of both files are kept beside the
// installed one, and while neither stamp changes the two count as equal unread: a file written to, replaced or
// touched since has another stamp, as its status change time cannot be put back.

fs::path sameHelperRecord() { return Paths::bin() / "murvo.same"; }

Json stampJSON(const FileStamp& stamp) {
  auto nanoseconds = [](std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  };
  return {{"device", stamp.device},
          {"inode", stamp.inode},
          {"size", stamp.size},
          {"modified", nanoseconds(stamp.modified)},
          {"changed", nanoseconds(stamp.changed)}};
}

// The stamps of the given helper and of the installed one, as the record keeps them.
std::optional<Json> helperStamps(const fs::path& source) {
  auto given = fileStamp(source);
  auto installed = fileStamp(Paths::cli());
  if (!given || !installed) return std::nullopt;
  return Json{{"source", stampJSON(*given)}, {"installed", stampJSON(*installed)}};
}

// True only when both stamps match the record exactly. An unparsable record becomes a discarded
// value, which equals no object, so the caller falls back to comparing bytes.
bool knownEqualHelpers(const fs::path& source) {
  auto stamps = helperStamps(source);
  auto record = AtomicFile::read(sameHelperRecord(), 4096);
  return stamps && record && Json::parse(*record, nullptr, false) == *stamps;
}

// Best effort: without the record the next look compares the bytes once more.
void rememberEqualHelpers(const fs::path& source) {
  // The stamps are taken here, so call this after the last change to either file: a later chmod
  // would alter the status change time and void the record.
  auto stamps = helperStamps(source);
  if (!stamps) return;
  try {
    AtomicFile::write(sameHelperRecord(), stamps->dump(), AtomicFile::privateMode, AtomicFile::Sync::none);
  } catch (const std::exception&) {
  }
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t readFully(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // read may return less than asked. equalContent compares both files piece by piece, so a short
    // read taken as it is would shift the two against each other.
    ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Whether two regular files hold the same bytes, read a piece at a time.
bool equalContent(const fs::path& a, const fs::path& b) {
  constexpr std::size_t piece = 1 << 20;
  int first = AtomicFile::openRegularFile(a);
  int second = AtomicFile::openRegularFile(b);
  struct stat firstInfo {
  }, secondInfo{};
  bool equal = first >= 0 && second >= 0 && ::fstat(first, &firstInfo) == 0 && ::fstat(second, &secondInfo) == 0 &&
               firstInfo.st_size == secondInfo.st_size;
  std::vector<char> mine(equal ? piece : 0), theirs(equal ? piece : 0);
  while (equal) {
    // For 2.5 MiB the loop reads 1, 1 and 0.5 MiB and ends on the short piece; for exactly 2 MiB a
    // third read of 0 bytes ends it. A read error gives -1, which makes the result false.
    ssize_t n = readFully(first, mine.data(), piece);
    equal = n >= 0 && readFully(second, theirs.data(), piece) == n &&
            std::equal(mine.begin(), mine.begin() + n, theirs.begin());
    if (n < static_cast<ssize_t>(piece)) break;
  }
  if (first >= 0) ::close(first);
  if (second >= 0) ::close(second);
  return equal;
}

// Writes the launcher for `program` unless the installed helper is that launcher already; true when written.
bool refreshLauncher(const fs::path& program) {
  bool replaced = false;
  // A helper that cannot be read gives no text, which differs from any launcher, so it is written
  // too. A failed write returns false, just as an unchanged launcher does.
  if (AtomicFile::read(Paths::cli(), HelperLauncher::largestText) != launcherText(program)) {
    try {
      placeLauncher(program);
      replaced = true;
    } catch (const std::exception&) {
    }
  }
  linkLegacyCLI();
  return replaced;
}

Report copyHelper(const fs::path& source) {
  Report report;
  Paths::ensureDirs();
  fs::path cli = Paths::cli();
  try {
    if (auto program = HelperLauncher::followable(source)) {
      placeLauncher(*program);
    } else {
      // When the installed helper runs the setup itself, source and cli are one file, and there is
      // nothing to copy.
      if (!isSameFile(source, cli)) placeCopy(source);
      fs::permissions(cli, fs::perms(0755), fs::perm_options::replace);
      // The stamps come last, because setting the mode changes the status change time.
      rememberEqualHelpers(source);
    }
  } catch (const std::exception& error) {
    failed(report, L("✗ Hilfsprogramm nicht kopiert: ", "✗ Helper not copied: "), error);
    return report;
  }
  linkLegacyCLI();
  report.lines.push_back(L("✓ Hilfsprogramm: ", "✓ Helper: ") + cli.string() +
                         L(" (alter Name `wayfell` leitet weiter)", " (old name `wayfell` redirects)"));
  return report;
}

fs::path skillFile(std::string_view name) { return Paths::claudeSkills() / std::string(name) / "SKILL.md"; }

// Unreadable and non-UTF-8 files both count as no text; skillIsOurs then treats the skill as
// foreign, so it is neither overwritten nor deleted.
std::optional<std::string> readUTF8(const fs::path& file) {
  auto text = AtomicFile::read(file);
  if (!text || !Text::isValidUTF8(*text)) return std::nullopt;
  return text;
}

// Adds the given roots (normalised) to the configured ones and saves the configuration.
void addProjectRoots(Report& report, WayfellConfig& config, const std::vector<std::string>& roots) {
  for (auto& root : roots) {
    auto normalized = ProjectResolver::normalize(root);
    if (std::find(config.projectRoots.begin(), config.projectRoots.end(), normalized) == config.projectRoots.end())
      config.projectRoots.push_back(normalized);
  }
  try {
    config.save();
    std::string folders = config.projectRoots.empty() ? L("(keine)", "(none)") : joined(config.projectRoots, ", ");
    report.lines.push_back(L("✓ Projektordner: ", "✓ Project folders: ") + folders);
  } catch (const std::exception& error) {
    failed(report, L("✗ Einstellungen nicht gespeichert: ", "✗ Settings not saved: "), error);
  }
}

}  // namespace

void Report::append(const Report& other) {
  lines.insert(lines.end(), other.lines.begin(), other.lines.end());
  ok = ok && other.ok;
}

// Gives the helper's path as one shell word. A path of only letters, digits and / . _ - stays
// bare; any other is put in single quotes, where an inner quote closes them, adds an escaped one
// and reopens: /a b/it's becomes '/a b/it'\''s'.
std::string cliReference() {
  std::string path = Paths::cli().string();
  bool plain = std::all_of(path.begin(), path.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-';
  });
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// If the helper is gone the command exits with 0, so a leftover hook or status line entry does
// nothing instead of failing. exec replaces the shell, so the helper's own exit status goes back
// to the caller.
std::string guardedCommand(std::string_view arguments) {
  return "[ -x " + cliReference() + " ] || exit 0; exec " + cliReference() + " " + std::string(arguments);
}

std::string hookCommand() { return guardedCommand("hook"); }
std::string statusLineCommand() { return guardedCommand("statusline --wrap"); }
std::string permissionEntry() { return "Bash(" + cliReference() + ":*)"; }

// Absent, unreadable and non-object settings all give nothing, which is enough for the checks.
// updateSettings reads the file itself, since it has to tell a missing file from a broken one.
std::optional<Json> loadSettings() {
  auto text = AtomicFile::read(Paths::claudeSettings());
  if (!text) return std::nullopt;
  auto value = JSONIO::decode(*text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

// Only a file that does not exist starts from an empty object. One that exists but cannot be read
// or parsed throws before change runs, so a user's settings are not replaced by a nearly empty
// file. An exception from change also comes before the write and leaves the file as it was.
void updateSettings(const std::function<void(Json&)>& change) {
  fs::path path = Paths::claudeSettings();
  Json settings = Json::object();
  std::optional<mode_t> mode;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    auto text = AtomicFile::read(path);
    if (!text) throw std::runtime_error(path.string() + L(" ist nicht lesbar", " cannot be read"));
    settings = Json::parse(*text);
    if (!settings.is_object())
      throw std::runtime_error(L("settings.json ist kein JSON-Objekt", "settings.json is not a JSON object"));
    // The file's permission bits carry over to both the backup and the replacement; for a new file
    // mode stays unset.
    mode = info.st_mode & 07777;
    std::string stamp = Dates::toISO8601(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
    fs::path backup = path.parent_path() / ("settings.json.bak-murvo-" + stamp);
    std::error_code ignored;
    // The stamp has whole seconds and copy_file does not overwrite, so of several updates within
    // one second the state before the first is kept. A failed backup does not stop the update.
    if (fs::copy_file(path, backup, ignored)) fs::permissions(backup, fs::perms(*mode), ignored);
  } else if (errno != ENOENT) {
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  change(settings);
  std::string text = JSONIO::encode(settings);
  fs::create_directories(Paths::claudeDir());
  AtomicFile::write(path, text, mode);
}

bool isOurCommand(std::string_view command) {
  return std::any_of(std::begin(markers), std::end(markers),
                     [&](std::string_view marker) { return contains(command, marker); });
}

// One matching command marks the whole group, which is the unit that mergeHooks and removeHooks
// keep or drop. A group without a proper hooks list is not ours.
bool isOurs(const Json& group) {
  if (!group.is_object()) return false;
  auto hooks = group.find("hooks");
  if (hooks == group.end() || !isListOfObjects(*hooks)) return false;
  return std::any_of(hooks->begin(), hooks->end(), [](const Json& entry) {
    auto command = entry.find("command");
    return command != entry.end() && command->is_string() && isOurCommand(command->get<std::string>());
  });
}

bool hooksInstalled() {
  auto settings = loadSettings();
  if (!settings) return false;
  auto hooks = settings->find("hooks");
  if (hooks == settings->end() || !hooks->is_object()) return false;
  return std::any_of(std::begin(hookEvents), std::end(hookEvents), [&](std::string_view event) {
    auto groups = eventGroups(*hooks, event);
    return std::any_of(groups.begin(), groups.end(), isOurs);
  });
}

bool isStatusLineInstalled() {
  auto settings = loadSettings();
  if (!settings) return false;
  auto line = settings->find("statusLine");
  if (line == settings->end() || !line->is_object()) return false;
  auto command = line->find("command");
  return command != line->end() && command->is_string() && isOurStatusLine(command->get<std::string>());
}

// Puts our command in the status line and remembers the user's own, which the launcher and
// removeStatusLine use. A command of ours is not remembered, so a second run does not replace the
// kept original with ourselves. Other members of the status line object stay.
Report installStatusLine() {
  Report report;
  auto config = WayfellConfig::load();
  try {
    updateSettings([&](Json& settings) {
      Json line = settings.contains("statusLine") && settings["statusLine"].is_object() ? settings["statusLine"]
                                                                                        : Json{{"type", "command"}};
      if (auto command = line.find("command");
          command != line.end() && command->is_string() && !isOurStatusLine(command->get<std::string>()))
        config.statusLineOriginal = command->get<std::string>();
      line["type"] = "command";
      line["command"] = statusLineCommand();
      settings["statusLine"] = line;
    });
    config.save();
  } catch (const std::exception& error) {
    failed(report, L("✗ Statuszeile nicht geändert: ", "✗ Status line not changed: "), error);
    return report;
  }
  keepLauncherCurrent();
  report.lines.push_back(L("✓ Statuszeile ergänzt (vorher: ", "✓ Status line extended (before: ") +
                         config.statusLineOriginal.value_or(L("keine", "none")) + ")");
  return report;
}

Report removeStatusLine() {
  Report report;
  if (!isStatusLineInstalled()) return report;
  auto original = WayfellConfig::load().statusLineOriginal;
  try {
    updateSettings([&](Json& settings) {
      if (!original) {
        settings.erase("statusLine");
        return;
      }
      Json line = objectMember(settings, "statusLine");
      line["type"] = "command";
      line["command"] = *original;
      settings["statusLine"] = line;
    });
  } catch (const std::exception& error) {
    failed(report, L("✗ Statuszeile nicht wiederhergestellt: ", "✗ Status line not restored: "), error);
    return report;
  }
  report.lines.push_back(L("✓ Statuszeile wiederhergestellt", "✓ Status line restored") +
                         (original ? ": " + *original : ""));
  return report;
}

bool isTitleControlInstalled() {
  auto settings = loadSettings();
  if (!settings) return false;
  auto env = settings->find("env");
  if (env == settings->end() || !env->is_object()) return false;
  auto value = env->find(std::string(titleEnvKey));
  if (value == env->end()) return false;
  // The value may be written in several ways: "1", "true" in any case, a boolean true and the
  // number 1 all count; "0", "yes" and other types do not.
  if (value->is_string()) {
    auto text = value->get<std::string>();
    return text == "1" || Text::lowercased(text, "en_US_POSIX") == "true";
  }
  if (value->is_boolean()) return value->get<bool>();
  return value->is_number() && value->get<double>() == 1;
}

Report installTitleControl() {
  Report report;
  auto config = WayfellConfig::load();
  // Read before the update, which would make it true. titleEnvAdded is set only if the setting was
  // not yet in effect, so removeTitleControl leaves alone one that the user made.
  bool wasInstalled = isTitleControlInstalled();
  try {
    updateSettings([](Json& settings) {
      Json env = objectMember(settings, "env");
      env[std::string(titleEnvKey)] = "1";
      settings["env"] = env;
    });
    if (!wasInstalled) config.titleEnvAdded = true;
    config.save();
  } catch (const std::exception& error) {
    failed(report, L("✗ Terminal-Titel-Einstellung nicht geändert: ", "✗ Terminal title setting not changed: "), error);
    return report;
  }
  report.lines.push_back(
      L("✓ Claudes eigene Terminal-Titel abgeschaltet (", "✓ Claude's own terminal titles turned off (") +
      std::string(titleEnvKey) + L("=1, gilt für neue Sessions)", "=1, applies to new sessions)"));
  return report;
}

Report removeTitleControl() {
  Report report;
  auto config = WayfellConfig::load();
  if (!config.titleEnvAdded || !isTitleControlInstalled()) return report;
  try {
    updateSettings([](Json& settings) {
      Json env = objectMember(settings, "env");
      env.erase(std::string(titleEnvKey));
      if (env.empty()) settings.erase("env");
      else settings["env"] = env;
    });
    config.titleEnvAdded = false;
    config.save();
  } catch (const std::exception& error) {
    failed(report, L("✗ Terminal-Titel-Einstellung nicht zurückgesetzt: ", "✗ Terminal title setting not reset: "),
           error);
    return report;
  }
  report.lines.push_back(
      L("✓ Claudes eigene Terminal-Titel wieder eingeschaltet", "✓ Claude's own terminal titles turned back on"));
  return report;
}

// Brings an existing helper up to date and never makes a first installation: without an executable
// under the current or the old name it does nothing. For a copy the tests run from cheap to dear:
// stamps, then bytes, then copying anew. True means the helper was replaced; false covers both an
// up-to-date helper and a failed replacement.
bool refreshCLI(const fs::path& source) {
  fs::path cli = Paths::cli();
  bool installed = isExecutableFile(cli);
  if (!installed && !isExecutableFile(Paths::legacyCLI())) return false;
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (auto program = HelperLauncher::followable(source)) return refreshLauncher(*program);
  bool current = installed && knownEqualHelpers(source);
  if (!current && installed && equalContent(source, cli)) {
    rememberEqualHelpers(source);
    current = true;
  }
  if (current) {
    linkLegacyCLI();
    return false;
  }
  bool replaced = true;
  try {
    placeCopy(source);
    rememberEqualHelpers(source);
  } catch (const std::exception&) {
    replaced = false;
  }
  linkLegacyCLI();
  return replaced;
}

void linkLegacyCLI() {
  fs::path link = Paths::legacyCLI();
  std::error_code error;
  // A link that already points to murvo is left. Anything else under the old name, such as a
  // former binary, is removed first, as create_symlink does not replace. The target is relative
  // and resolves in the link's own folder.
  if (fs::read_symlink(link, error) == "murvo" && !error) return;
  fs::remove(link, error);
  fs::create_symlink("murvo", link, error);
}

bool skillIsOurs(std::string_view name) {
  auto text = readUTF8(skillFile(name));
  return text && (contains(*text, Templates::skillMarker) || contains(*text, Templates::legacySkillMarker));
}

// Returns a line for each skill written, skipped, failed or removed and none for one already
// current, so an empty result means up to date. The first character carries the outcome: install
// looks for ✗ to clear ok, while a skipped skill, marked with !, leaves it as it is.
std::vector<std::string> writeSkills(const IntegrationFeatures& features) {
  std::vector<std::string> lines;
  std::set<std::string> enabled;
  for (auto& skill : Templates::skills(features)) {
    // Entered before the write, so that a skill whose write fails is not removed by the loop
    // below.
    enabled.insert(skill.name);
    fs::path file = skillFile(skill.name);
    std::error_code error;
    if (fs::exists(file, error) && !skillIsOurs(skill.name)) {
      lines.push_back(
          "! Skill /" + skill.name +
          L(" existiert bereits (nicht vom Murvo) – übersprungen", " already exists (not from Murvo) – skipped"));
      continue;
    }
    std::string text = skill.content(cliReference(), features);
    if (readUTF8(file) == text) continue;
    try {
      fs::create_directories(file.parent_path());
      AtomicFile::write(file, text, AtomicFile::umaskMode);
      lines.push_back("✓ Skill /" + skill.name);
    } catch (const std::exception& failure) {
      lines.push_back("✗ Skill /" + skill.name + ": " + failure.what());
    }
  }
  for (auto name : Templates::allSkillNames) {
    if (enabled.count(std::string(name)) || !skillIsOurs(name)) continue;
    std::error_code ignored;
    fs::remove_all(skillFile(name).parent_path(), ignored);
    lines.push_back("✓ Skill /" + std::string(name) + L(" entfernt (abgeschaltet)", " removed (turned off)"));
  }
  return lines;
}

std::vector<std::string> refreshSkills() {
  if (!hooksInstalled()) return {};
  auto config = JSONIO::read<WayfellConfig>(Paths::config());
  // writeSkills also deletes the skills of features that are off, so without readable settings
  // nothing is touched.
  if (!config) {
    return {
        L("! Skills unverändert: keine lesbaren Einstellungen in ", "! Skills unchanged: no readable settings in ") +
        Paths::config().string()};
  }
  return writeSkills(config->integration);
}

// Describes the installed helper as seen from the running program; null when no executable is
// installed. In the result, follows is the launcher's target, or null for a copy.
Json helperState(const fs::path& running) {
  fs::path cli = Paths::cli();
  if (!isExecutableFile(cli)) return nullptr;
  auto follows = HelperLauncher::target(cli);
  fs::path runs = follows.value_or(cli);
  auto wanted = HelperLauncher::followable(running);
  // A launcher is stale when its target is no longer executable, when running is not followable or
  // when its text differs from what would be written now. A copy is stale when a launcher could
  // take its place or its bytes differ from running.
  bool stale = follows ? !isExecutableFile(*follows) || !wanted ||
                             AtomicFile::read(cli, HelperLauncher::largestText) != launcherText(*wanted)
                       : wanted.has_value() || (!isSameFile(cli, running) && !equalContent(cli, running));
  Json version = nullptr;
  // The running program knows its own version; any other is asked with a limit of 10 seconds, and
  // version stays null when that fails.
  if (isSameFile(runs, running)) {
    version = std::string(Brand::version);
  } else if (isExecutableFile(runs)) {
    Subprocess::Options options;
    options.timeout = std::chrono::seconds(10);
    auto result = Subprocess::run({runs.string(), "version"}, options);
    if (result.ok()) version = result.out.substr(0, result.out.find('\n'));
  }
  return {{"follows", follows ? Json(follows->string()) : Json(nullptr)}, {"stale", stale}, {"version", version}};
}

// Asks for more than hooksInstalled: the helper, our group under every event and each enabled
// skill with our marker. The permission, status line and title setting do not count.
bool isInstalled() {
  if (!isExecutableFile(Paths::cli())) return false;
  auto settings = loadSettings();
  if (!settings || settings->empty()) return false;
  auto hooks = settings->find("hooks");
  if (hooks == settings->end() || !hooks->is_object() || hooks->empty()) return false;
  for (auto event : hookEvents) {
    auto it = hooks->find(std::string(event));
    if (it == hooks->end() || !isListOfObjects(*it) || it->empty()) return false;
    if (std::none_of(it->begin(), it->end(), isOurs)) return false;
  }
  auto skills = Templates::skills(WayfellConfig::load().integration);
  return std::all_of(skills.begin(), skills.end(),
                     [](const Templates::Skill& skill) { return skillIsOurs(skill.name); });
}

// The parts fail separately: a helper that could not be copied does not keep hooks and skills from
// being written, and ok is false if any part failed. Hooks written without a helper do nothing
// until it exists.
Report install(const fs::path& cliSource, const std::vector<std::string>& roots) {
  Report report = copyHelper(cliSource);
  auto config = WayfellConfig::load();
  addProjectRoots(report, config, roots);
  try {
    updateSettings(mergeHooks);
    report.lines.push_back(L("✓ Freigabe für das Hilfsprogramm", "✓ Permission for the helper") + " (" +
                           permissionEntry() + ")");
    report.lines.push_back("✓ Hooks in " + Paths::claudeSettings().string() + " (" +
                           joined(std::vector<std::string>(std::begin(hookEvents), std::end(hookEvents)), ", ") + ")");
  } catch (const std::exception& error) {
    failed(report, L("✗ Hooks nicht eingetragen: ", "✗ Hooks not added: "), error);
  }
  auto skillLines = writeSkills(config.integration);
  if (skillLines.empty()) skillLines.push_back(L("✓ Skills aktuell", "✓ Skills up to date"));
  for (auto& line : skillLines) {
    if (line.starts_with("✗")) report.ok = false;
    report.lines.push_back(line);
  }
  return report;
}

// The status line and title setting are taken back only where they are ours, then hooks,
// permission and marked skills go. Each settings change is its own updateSettings call, so one
// that fails does not undo the others.
Report uninstall() {
  Report report = removeStatusLine();
  report.append(removeTitleControl());
  try {
    updateSettings(removeHooks);
    report.lines.push_back(L("✓ Hooks entfernt", "✓ Hooks removed"));
  } catch (const std::exception& error) {
    failed(report, L("✗ Hooks nicht entfernt: ", "✗ Hooks not removed: "), error);
  }
  for (auto name : Templates::allSkillNames) {
    if (!skillIsOurs(name)) continue;
    std::error_code ignored;
    fs::remove_all(skillFile(name).parent_path(), ignored);
    report.lines.push_back("✓ Skill /" + std::string(name) + L(" entfernt", " removed"));
  }
  report.lines.push_back(L("Daten in ", "Data in ") + Paths::base().string() + L(" bleiben erhalten.", " is kept."));
  return report;
}

}  // namespace murvo::Installer
