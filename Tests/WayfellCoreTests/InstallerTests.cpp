/*
 * Runs the installer against a temporary home and checks both the report lines it returns and what
 * it leaves on disk: the helper and its old-name link, Claude's settings.json, the skills and the
 * saved config. Most tests write a starting state, call an install step and then its counterpart,
 * and compare the settings as parsed JSON. Two rules run through them: entries that aren't ours
 * survive, and settings that can't be understood stay byte for byte as they were. Inodes, modes
 * and read counts show whether a file was swapped, kept or read again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Support/BuildPaths.hpp"
#include "Support/Fixtures.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

fs::path realSettings() { return test::fixture("claude-code-2.1.346/apikey-run/settings/settings.json.after-run"); }

// The iterator throws if the Claude folder doesn't exist, so call this only once something has
// created it.
std::vector<fs::path> backups() {
  std::vector<fs::path> found;
  for (auto& entry : fs::directory_iterator(Paths::claudeDir()))
    if (entry.path().filename().string().starts_with("settings.json.bak-murvo-")) found.push_back(entry.path());
  return found;
}

// Moves the backups out of the way, so two runs in the same second still each show their own backup.
void setBackupsAside() {
  // The list is complete before the first rename, so the folder isn't changed while it is being
  // walked. The counter starts at 0 on each call, so a second call in the same test would reuse
  // the names.
  int n = 0;
  for (auto& backup : backups()) fs::rename(backup, backup.parent_path() / ("earlier-" + std::to_string(n++)));
}

// Follows symbolic links, so a link gives the mode of its target. The mask keeps the permission
// bits and the set-id and sticky bits, and drops the file type.
mode_t modeOf(const fs::path& path) {
  struct stat info;
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A file replaced by a rename gets another inode, while one written in place keeps its own.
// Comparing the number before and after a call tells whether the file was swapped.
ino_t inodeOf(const fs::path& path) {
  struct stat info;
  stat(path.c_str(), &info);
  return info.st_ino;
}

// The bytes this process has read from files and pipes so far, as the kernel counts them.
long long bytesRead() {
  // rchar grows with each read call, even when the data comes from the page cache. Reading this
  // file adds a little too, so callers compare against a limit and not against zero.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Writes `content` in place of the file's own and puts its modification time back, as a copy that keeps times does.
void rewriteKeepingTime(const fs::path& file, const std::string& content) {
  // The time has to be taken before the write changes it. The stream is a temporary that closes at
  // the end of its statement, so its data is flushed before the old time is set. Truncating in
  // place keeps the inode as well.
  auto time = fs::last_write_time(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  fs::last_write_time(file, time);
}

// Each test gets a fresh home and English messages, because the report lines are compared word for
// word. The settings helpers all work on the one file .claude/settings.json inside that home.
class InstallerTest : public ::testing::Test {
 protected:
  void writeSettings(const std::string& text) const { home_.write(".claude/settings.json", text); }
  void writeSettings(const Json& value) const { writeSettings(value.dump(2)); }
  std::string settingsText() const { return home_.read(".claude/settings.json"); }
  Json settings() const { return Json::parse(settingsText()); }
  // The hook group install is expected to add to each event. It asks for the command at call time,
  // so it follows the home that is set at that moment.
  Json ourGroup() const {
    return {{"hooks", Json::array({{{"type", "command"}, {"command", Installer::hookCommand()}, {"timeout", 10}}})}};
  }

  test::TempHome home_;
  test::ScopedLanguage language_{"en"};
};

}  // namespace

TEST_F(InstallerTest, CommandsQuoteTheHelperPathWhenNeeded) {
  std::string cli = (home_.path() / ".murvo/bin/murvo").string();
  EXPECT_EQ(Installer::cliReference(), cli);
  // The test in front ends the hook quietly with status 0 when the helper is gone, so settings
  // left behind after its removal cause no errors. exec then puts the helper in place of the
  // shell.
  EXPECT_EQ(Installer::hookCommand(), "[ -x " + cli + " ] || exit 0; exec " + cli + " hook");
  EXPECT_EQ(Installer::statusLineCommand(), "[ -x " + cli + " ] || exit 0; exec " + cli + " statusline --wrap");
  EXPECT_EQ(Installer::permissionEntry(), "Bash(" + cli + ":*)");

  // A space, an apostrophe and a command substitution in one path. Single quotes keep the space
  // and $(x) literal, and the apostrophe becomes '\'' (close, escaped quote, reopen), so Jo's
  // turns into Jo'\''s.
  auto odd = home_.path() / "Jo's home$(x)";
  fs::create_directories(odd);
  setenv("WAYFELL_HOME", odd.c_str(), 1);
  std::string quoted = "'" + home_.path().string() + "/Jo'\\''s home$(x)/.murvo/bin/murvo'";
  EXPECT_EQ(Installer::cliReference(), quoted);
  // The quoted form must still be recognised as ours, or such commands would be taken for someone
  // else's.
  EXPECT_TRUE(Installer::isOurCommand(Installer::hookCommand()));
  EXPECT_TRUE(Installer::isOurCommand(Installer::statusLineCommand()));
  // The shell Claude Code runs the commands with takes the quoted path as one word.
  fs::create_directories(odd / ".murvo/bin");
  std::ofstream(odd / ".murvo/bin/murvo") << "#!/bin/sh\necho \"ran $*\"\n";
  fs::permissions(odd / ".murvo/bin/murvo", fs::perms(0755));
  EXPECT_EQ(test::runProgram({"/bin/sh", "-c", Installer::hookCommand()}).out, "ran hook\n");
  EXPECT_EQ(test::runProgram({"/bin/sh", "-c", Installer::statusLineCommand()}).out, "ran statusline --wrap\n");
  // Back to the fixture's own home, since the variable holds for the whole process.
  setenv("WAYFELL_HOME", home_.path().c_str(), 1);
}

TEST_F(InstallerTest, InstallWithoutSettingsFile) {
  // "~/" stands for the system home, not for the temporary one, and both folders lose their
  // trailing slash in the report and in the saved config.
  auto report = Installer::install(murvo::test::helperBinary(), {"~/", home_.path().string() + "/code/"});
  std::string cli = Paths::cli().string();
  std::string systemHome = Paths::systemHome().string();
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{"✓ Helper: " + cli + " (old name `wayfell` redirects)",
                                      "✓ Project folders: " + systemHome + ", " + home_.path().string() + "/code",
                                      "✓ Permission for the helper (Bash(" + cli + ":*))",
                                      "✓ Hooks in " + Paths::claudeSettings().string() +
                                          " (SessionStart, UserPromptSubmit, Stop, Notification, SessionEnd)",
                                      "✓ Skill /murvo", "✓ Skill /abschluss", "✓ Skill /wayfell"}));
  // Starting from nothing, the file holds exactly our hooks and our permission, with one group for
  // each event.
  Json expectedHooks = Json::object();
  for (auto event : Installer::hookEvents) expectedHooks[std::string(event)] = Json::array({ourGroup()});
  EXPECT_EQ(settings(), (Json{{"hooks", expectedHooks}, {"permissions", {{"allow", {"Bash(" + cli + ":*)"}}}}}));
  // There was no settings file before, so there is nothing to back up.
  EXPECT_TRUE(backups().empty());
  EXPECT_EQ(modeOf(Paths::cli()), 0755u);
  // The link target is relative, so it names the neighbour in the same folder wherever that folder
  // lies.
  EXPECT_EQ(fs::read_symlink(Paths::legacyCLI()), "murvo");
  EXPECT_EQ(test::runProgram({Paths::legacyCLI().string(), "version"}).out, "0.17.0\n");
  EXPECT_TRUE(Installer::isInstalled());
  EXPECT_TRUE(Installer::hooksInstalled());

  // Installing again with the installed helper itself as source copies nothing and keeps it working.
  auto inode = inodeOf(Paths::cli());
  // A narrower mode shows that installing sets 0755 again even when no copy takes place.
  fs::permissions(Paths::cli(), fs::perms(0700));
  // Three spellings of one file: its path, the old-name link, and a path with a dot in it.
  // Comparing the text of the paths would miss the last two.
  for (auto source : {Paths::cli(), Paths::legacyCLI(), Paths::bin() / "." / "murvo"}) {
    report = Installer::install(source, {});
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.lines.front(), "✓ Helper: " + cli + " (old name `wayfell` redirects)");
    EXPECT_EQ(report.lines.back(), "✓ Skills up to date");
  }
  EXPECT_EQ(inodeOf(Paths::cli()), inode);
  EXPECT_EQ(modeOf(Paths::cli()), 0755u);
  EXPECT_EQ(test::runProgram({cli, "version"}).out, "0.17.0\n");
  // The repeated installs passed an empty folder list, which leaves the saved folders as they
  // were.
  EXPECT_EQ(WayfellConfig::load().projectRoots,
            (std::vector<std::string>{systemHome, home_.path().string() + "/code"}));
}

TEST_F(InstallerTest, InstallAndUninstallKeepForeignSettings) {
  Json original = Json::parse(std::ifstream(realSettings()));
  original["env"] = {{"FOO", "bar"}};
  // The last two entries are wildcard permissions for the helper under its old and new folder.
  // Install replaces them with the exact entry and keeps the ls one.
  original["permissions"]["allow"] = {"Bash(ls:*)", "Bash(*.skiff-watch/bin/wayfell*)", "Bash(*.murvo/bin/murvo*)"};
  Json oldGroup = {{"hooks", {{{"type", "command"}, {"command", "/Users/x/.skiff-watch/bin/wayfell hook"}}}}};
  Json withOld = original;
  // The old group goes in just before a foreign one, so it sits second from the end of Stop. The
  // expected result after uninstalling relies on that position.
  withOld["hooks"]["Stop"].push_back(oldGroup);
  withOld["hooks"]["Stop"].push_back({{"matcher", "x"}, {"hooks", {{{"type", "command"}, {"command", "echo hi"}}}}});
  writeSettings(withOld);
  // A private mode has to carry over to both the rewritten file and its backup.
  fs::permissions(Paths::claudeSettings(), fs::perms(0600));
  std::string before = settingsText();

  ASSERT_TRUE(Installer::install(murvo::test::helperBinary(), {}).ok);
  Json installed = settings();
  for (auto& [key, value] : withOld.items()) {
    if (key != "hooks" && key != "permissions") {
      EXPECT_EQ(installed[key], value) << key;
    }
  }
  EXPECT_EQ(installed["permissions"]["defaultMode"], "default");
  EXPECT_EQ(installed["permissions"]["allow"], (Json{"Bash(ls:*)", Installer::permissionEntry()}));
  // Foreign groups keep their order, the old group is gone, and ours comes last. Events outside
  // hookEvents get no group from us.
  for (auto& [event, groups] : withOld["hooks"].items()) {
    Json expected = Json::array();
    for (auto& group : groups)
      if (group != oldGroup) expected.push_back(group);
    if (std::find(std::begin(Installer::hookEvents), std::end(Installer::hookEvents), event) !=
        std::end(Installer::hookEvents))
      expected.push_back(ourGroup());
    EXPECT_EQ(installed["hooks"][event], expected) << event;
  }
  auto firstBackups = backups();
  ASSERT_EQ(firstBackups.size(), 1u);
  // The backup holds the text as it was before the install, not a reformatted version.
  EXPECT_EQ(home_.read(fs::relative(firstBackups[0], home_.path())), before);
  EXPECT_EQ(modeOf(firstBackups[0]), 0600u);
  EXPECT_EQ(modeOf(Paths::claudeSettings()), 0600u);

  setBackupsAside();
  // Installing again adds no second group or permission, yet it still makes a backup.
  ASSERT_TRUE(Installer::install(murvo::test::helperBinary(), {}).ok);
  EXPECT_EQ(settings(), installed);
  EXPECT_EQ(backups().size(), 1u);

  auto report = Installer::uninstall();
  EXPECT_TRUE(report.ok);
  EXPECT_EQ(report.lines,
            (std::vector<std::string>{"✓ Hooks removed", "✓ Skill /murvo removed", "✓ Skill /abschluss removed",
                                      "✓ Skill /wayfell removed", "Data in " + Paths::base().string() + " is kept."}));
  // What remains is the starting state without the old group (index size - 2) and without the two
  // wildcard permissions. Uninstalling doesn't bring back what the install replaced.
  Json expected = withOld;
  expected["hooks"]["Stop"].erase(expected["hooks"]["Stop"].size() - 2);
  expected["permissions"]["allow"] = {"Bash(ls:*)"};
  EXPECT_EQ(settings(), expected);
  EXPECT_FALSE(fs::exists(Paths::claudeSkills() / "murvo"));
  // The helper stays after an uninstall, as does the data the report mentions.
  EXPECT_TRUE(fs::exists(Paths::cli()));
}

TEST_F(InstallerTest, UninstallRemovesEventsThatHeldOnlyOurGroups) {
  ASSERT_TRUE(Installer::install(murvo::test::helperBinary(), {}).ok);
  Json withForeign = settings();
  // With a foreign group in front, Stop survives the uninstall. The other events held only our
  // group, so their keys go altogether, while the emptied allow list stays as an empty list.
  withForeign["hooks"]["Stop"].insert(withForeign["hooks"]["Stop"].begin(),
                                      Json{{"hooks", {{{"type", "command"}, {"command", "notify"}}}}});
  writeSettings(withForeign);
  Installer::uninstall();
  EXPECT_EQ(settings()["hooks"], (Json{{"Stop", {{{"hooks", {{{"type", "command"}, {"command", "notify"}}}}}}}}));
  EXPECT_EQ(settings()["permissions"], (Json{{"allow", Json::array()}}));

  ASSERT_TRUE(Installer::install(murvo::test::helperBinary(), {}).ok);
  // Our group in a single event satisfies hooksInstalled but not isInstalled, although the helper
  // itself is in place. Once that group is removed, hooks stays as an empty object.
  writeSettings(Json{{"hooks", {{"Stop", Json::array({ourGroup()})}}}});
  EXPECT_TRUE(Installer::hooksInstalled());
  EXPECT_FALSE(Installer::isInstalled());
  Installer::uninstall();
  EXPECT_EQ(settings(), (Json{{"hooks", Json::object()}}));
}

TEST_F(InstallerTest, BrokenSettingsAreNeverOverwritten) {
  // Three ways to be unusable: valid JSON that isn't an object, a text cut short, and an object
  // holding a byte that isn't UTF-8.
  const std::pair<const char*, std::string> cases[] = {
      {"list", "[1, 2]"}, {"invalid", "{\"hooks\": "}, {"not utf-8", "{\"a\": \"\xff\"}"}};
  for (auto& [name, text] : cases) {
    writeSettings(text);
    auto report = Installer::install(murvo::test::helperBinary(), {});
    EXPECT_FALSE(report.ok) << name;
    EXPECT_TRUE(std::any_of(report.lines.begin(), report.lines.end(), [](auto& line) {
      return line.starts_with("✗ Hooks not added: ");
    })) << name;
    EXPECT_EQ(Installer::installStatusLine().lines.front().rfind("✗ Status line not changed: ", 0), 0u) << name;
    EXPECT_FALSE(Installer::installTitleControl().ok) << name;
    // A refusal leaves the text exactly as it was and makes no backup either.
    EXPECT_EQ(settingsText(), text) << name;
    EXPECT_TRUE(backups().empty()) << name;
  }
  // The explicit std::string picks the overload that writes raw text, since a bare literal could
  // convert to Json as well.
  writeSettings(std::string("[]"));
  EXPECT_EQ(Installer::installStatusLine().lines,
            std::vector<std::string>{"✗ Status line not changed: settings.json is not a JSON object"});

  fs::remove(Paths::claudeSettings());
  fs::create_directories(Paths::claudeSettings());  // exists but cannot be read as a file
  // A settings path that exists but can't be read must count as a failure, not as if there were
  // nothing to remove.
  EXPECT_FALSE(Installer::uninstall().ok);
  EXPECT_TRUE(fs::is_directory(Paths::claudeSettings()));
}

TEST_F(InstallerTest, StatusLineRemembersAndRestoresTheUsersCommand) {
  // padding belongs to the user and has to survive both directions; only the command is swapped.
  writeSettings(Json{{"statusLine", {{"type", "command"}, {"command", "~/bin/line.sh"}, {"padding", 2}}}});
  EXPECT_FALSE(Installer::isStatusLineInstalled());
  EXPECT_EQ(Installer::installStatusLine().lines,
            std::vector<std::string>{"✓ Status line extended (before: ~/bin/line.sh)"});
  EXPECT_TRUE(Installer::isStatusLineInstalled());
  EXPECT_EQ(settings()["statusLine"],
            (Json{{"type", "command"}, {"command", Installer::statusLineCommand()}, {"padding", 2}}));
  // On a second install the current command is already ours. Remembering that one would lose the
  // user's line, so the report and the config still name the original.
  EXPECT_EQ(Installer::installStatusLine().lines,
            std::vector<std::string>{"✓ Status line extended (before: ~/bin/line.sh)"});
  EXPECT_EQ(WayfellConfig::load().statusLineOriginal, "~/bin/line.sh");

  EXPECT_EQ(Installer::removeStatusLine().lines, std::vector<std::string>{"✓ Status line restored: ~/bin/line.sh"});
  EXPECT_EQ(settings()["statusLine"], (Json{{"type", "command"}, {"command", "~/bin/line.sh"}, {"padding", 2}}));
  // With the user's own command back in place there is nothing to undo, so the report is empty.
  EXPECT_TRUE(Installer::removeStatusLine().lines.empty());

  // Forgets the remembered command, so the next steps run as for a user who never had a status
  // line. Removal then deletes the whole statusLine key.
  auto config = WayfellConfig::load();
  config.statusLineOriginal.reset();
  config.save();
  writeSettings(Json::object());
  EXPECT_EQ(Installer::installStatusLine().lines, std::vector<std::string>{"✓ Status line extended (before: none)"});
  EXPECT_EQ(Installer::removeStatusLine().lines, std::vector<std::string>{"✓ Status line restored"});
  EXPECT_EQ(settings(), Json::object());
}

TEST_F(InstallerTest, TitleControl) {
  // As text or as a value, 1 and true count as on, and the text form may be upper case. Other
  // values, such as "yes" or 2, don't.
  const std::pair<Json, bool> values[] = {{"1", true},    {"TRUE", true}, {1, true},      {true, true},
                                          {"yes", false}, {2, false},     {false, false}, {nullptr, false}};
  for (auto& [value, installed] : values) {
    writeSettings(Json{{"env", {{"CLAUDE_CODE_DISABLE_TERMINAL_TITLE", value}}}});
    EXPECT_EQ(Installer::isTitleControlInstalled(), installed) << value;
  }

  // The setting was already on, so install only rewrites true as "1" and doesn't mark it as added
  // by us. Removal therefore reports nothing and leaves it in place.
  writeSettings(Json{{"env", {{"CLAUDE_CODE_DISABLE_TERMINAL_TITLE", true}}}});
  EXPECT_EQ(Installer::installTitleControl().lines,
            std::vector<std::string>{
                "✓ Claude's own terminal titles turned off (CLAUDE_CODE_DISABLE_TERMINAL_TITLE=1, applies to new "
                "sessions)"});
  EXPECT_EQ(settings()["env"]["CLAUDE_CODE_DISABLE_TERMINAL_TITLE"], "1");
  EXPECT_FALSE(WayfellConfig::load().titleEnvAdded);
  EXPECT_TRUE(Installer::removeTitleControl().lines.empty());
  EXPECT_EQ(settings()["env"]["CLAUDE_CODE_DISABLE_TERMINAL_TITLE"], "1");

  // Here the variable was missing, so the config records that we added it. Removal may then delete
  // it, but leaves OTHER alone.
  writeSettings(Json{{"env", {{"OTHER", "x"}}}});
  Installer::installTitleControl();
  EXPECT_TRUE(WayfellConfig::load().titleEnvAdded);
  EXPECT_EQ(Installer::removeTitleControl().lines,
            std::vector<std::string>{"✓ Claude's own terminal titles turned back on"});
  EXPECT_EQ(settings(), (Json{{"env", {{"OTHER", "x"}}}}));
  // Installing again sets the mark, and rewriting settings.json doesn't touch it because it lives
  // in the config. Removing the last variable takes the empty env object with it.
  Installer::installTitleControl();
  writeSettings(Json{{"env", {{"CLAUDE_CODE_DISABLE_TERMINAL_TITLE", "1"}}}});
  Installer::removeTitleControl();
  EXPECT_EQ(settings(), Json::object());
}

TEST_F(InstallerTest, RefreshCLI) {
  home_.write("new-helper", "#!/bin/sh\necho new\n");
  auto source = home_.path() / "new-helper";
  // Refreshing only updates an existing installation. Without one it creates nothing, not even the
  // folder.
  EXPECT_FALSE(Installer::refreshCLI(source));
  EXPECT_FALSE(fs::exists(Paths::bin()));

  // Only the former name installed, as a program of its own.
  home_.write(".murvo/bin/wayfell", "old program");
  fs::permissions(Paths::legacyCLI(), fs::perms(0755));
  // The old program alone counts as an installation, so the helper arrives under its new name and
  // the old name becomes a link to it.
  EXPECT_TRUE(Installer::refreshCLI(source));
  EXPECT_EQ(home_.read(".murvo/bin/murvo"), "#!/bin/sh\necho new\n");
  EXPECT_EQ(modeOf(Paths::cli()), 0755u);
  EXPECT_EQ(fs::read_symlink(Paths::legacyCLI()), "murvo");
  EXPECT_FALSE(fs::exists(Paths::bin() / "murvo.new"));

  // Current already: untouched, the missing link repaired.
  fs::remove(Paths::legacyCLI());
  auto inode = inodeOf(Paths::cli());
  // The result tells whether the helper was swapped. Repairing the link alone still gives false.
  EXPECT_FALSE(Installer::refreshCLI(source));
  EXPECT_EQ(inodeOf(Paths::cli()), inode);
  EXPECT_EQ(fs::read_symlink(Paths::legacyCLI()), "murvo");

  // A differing helper is swapped; a left-over murvo.new goes.
  home_.write(".murvo/bin/murvo.new", "junk");
  home_.write("newer-helper", "#!/bin/sh\necho newer\n");
  EXPECT_TRUE(Installer::refreshCLI(home_.path() / "newer-helper"));
  // Running through the old name shows that the link leads to the new content.
  EXPECT_EQ(test::runProgram({Paths::legacyCLI().string()}).out, "newer\n");
  EXPECT_FALSE(fs::exists(Paths::bin() / "murvo.new"));
  // A source that doesn't exist gives false and no exception.
  EXPECT_FALSE(Installer::refreshCLI(home_.path() / "missing-helper"));
}

// The application compares the bundled helper, tens of megabytes, with the installed copy at every start: once
// they are known equal neither is read again, an equal copy is never rewritten, and any change to either file is
// still found, one that keeps the size and puts the time back too.
TEST_F(InstallerTest, RefreshCLIReadsTheHelpersAgainOnlyAfterOneChanged) {
  // 4 MiB each. The limit used below is size / 4, or 1 MiB, so reading even one of the two files
  // in full would exceed it.
  constexpr std::size_t size = 4 << 20;
  fs::path source = home_.path() / "bundled-helper";
  home_.write("bundled-helper", std::string(size, 'a'));
  home_.write(".murvo/bin/murvo", std::string(size, 'a'));  // equal, installed before its record was kept
  fs::permissions(Paths::cli(), fs::perms(0755));
  auto inode = inodeOf(Paths::cli());
  EXPECT_FALSE(Installer::refreshCLI(source));
  EXPECT_EQ(inodeOf(Paths::cli()), inode) << "an equal copy is not rewritten";
  // Counting starts after the first call, which may still read both files to find them equal.
  long long before = bytesRead();
  EXPECT_FALSE(Installer::refreshCLI(source));
  EXPECT_LT(bytesRead() - before, static_cast<long long>(size / 4)) << "known equal, read again";
  EXPECT_EQ(inodeOf(Paths::cli()), inode);

  // The steps share the same two files and run in order. Each ends with the copy equal to the
  // source, which is the state the next one starts from.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"the bundled helper rebuilt",
       [&] {
         // Size and modification time match the old file. The rename brings in a different inode.
         auto time = fs::last_write_time(source);
         home_.write("rebuilt-helper", std::string(size, 'b'));
         fs::last_write_time(home_.path() / "rebuilt-helper", time);
         fs::rename(home_.path() / "rebuilt-helper", source);
       }},
      {"the bundled helper written in place", [&] { rewriteKeepingTime(source, std::string(size, 'c')); }},
      {"the installed copy written in place", [&] { rewriteKeepingTime(Paths::cli(), std::string(size, 'x')); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    EXPECT_TRUE(Installer::refreshCLI(source));
    EXPECT_EQ(home_.read(".murvo/bin/murvo"), home_.read("bundled-helper"));
    EXPECT_EQ(modeOf(Paths::cli()), 0755u);
    // Taken after the swap, so the next call has to recognise the new pair as equal and leave the
    // copy alone.
    inode = inodeOf(Paths::cli());
    EXPECT_FALSE(Installer::refreshCLI(source));
    EXPECT_EQ(inodeOf(Paths::cli()), inode);
  }
}

TEST_F(InstallerTest, Skills) {
  // refreshSkills writes nothing while our hooks are not installed.
  EXPECT_TRUE(Installer::refreshSkills().empty());
  EXPECT_FALSE(fs::exists(Paths::claudeSkills()));

  // Ownership is read from a marker in the text. The first file has none and counts as the user's,
  // while the second carries a former marker and may be replaced.
  home_.write(".claude/skills/murvo/SKILL.md", "my own skill\n");
  home_.write(".claude/skills/abschluss/SKILL.md", "old text\n<!-- skiff-watch -->\n");
  IntegrationFeatures features;
  EXPECT_EQ(Installer::writeSkills(features),
            (std::vector<std::string>{"! Skill /murvo already exists (not from Murvo) – skipped", "✓ Skill /abschluss",
                                      "✓ Skill /wayfell"}));
  EXPECT_EQ(home_.read(".claude/skills/murvo/SKILL.md"), "my own skill\n");
  EXPECT_NE(home_.read(".claude/skills/abschluss/SKILL.md").find("<!-- dunmerrow-murvo -->"), std::string::npos);
  EXPECT_TRUE(Installer::skillIsOurs("wayfell"));
  EXPECT_FALSE(Installer::skillIsOurs("murvo"));
  // Skills that are already current give no line, but the skipped foreign one is reported on each
  // run.
  EXPECT_EQ(Installer::writeSkills(features),
            std::vector<std::string>{"! Skill /murvo already exists (not from Murvo) – skipped"});

  // Turning the feature off removes the redirect skill only if it is ours. The foreign text
  // written in its place below is kept.
  features.legacyRedirect = false;
  EXPECT_EQ(Installer::writeSkills(features),
            (std::vector<std::string>{"! Skill /murvo already exists (not from Murvo) – skipped",
                                      "✓ Skill /wayfell removed (turned off)"}));
  EXPECT_FALSE(fs::exists(Paths::claudeSkills() / "wayfell"));
  home_.write(".claude/skills/wayfell/SKILL.md", "foreign\n");
  Installer::writeSkills(features);
  EXPECT_EQ(home_.read(".claude/skills/wayfell/SKILL.md"), "foreign\n");

  // A skill folder that cannot be created is reported and the others still run.
  fs::remove_all(Paths::claudeSkills() / "murvo");
  fs::remove_all(Paths::claudeSkills() / "abschluss");
  // A plain file where the skill's folder should be makes creating the folder fail.
  home_.write(".claude/skills/murvo", "a file in the way");
  auto lines = Installer::writeSkills(features);
  // The foreign wayfell skill adds no line while its feature is off, so only the failure and the
  // skill written after it are reported.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("✗ Skill /murvo: ", 0), 0u);
  EXPECT_EQ(lines[1], "✓ Skill /abschluss");
}
