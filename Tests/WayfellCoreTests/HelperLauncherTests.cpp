// The installed helper of an installed program is a launcher of it: Claude Code's hook and status-line commands,
// run by a shell as Claude Code runs them, reach the program the installation holds now, and do nothing (but say
// how to take them out) once it is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/HelperLauncher.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// An installation below the test's home: <prefix>/bin/murvo beside <prefix>/lib/dunmerrow-murvo.
class Installation {
 public:
  explicit Installation(const fs::path& prefix) : prefix_(prefix) {
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib/dunmerrow-murvo");
  }
  fs::path program() const { return prefix_ / "bin/murvo"; }
  // Puts a program in place that prints its name and arguments, and its version when asked, as an upgrade would.
  void place(const std::string& name) const {
    fs::path next = prefix_ / "bin/murvo.next";
    std::ofstream(next) << "#!/bin/sh\n"
                           "[ \"$1\" = version ] && { echo "
                        << name << "; exit 0; }\necho \"" << name << " $*\"\n";
    fs::permissions(next, fs::perms(0755));
    fs::rename(next, program());
  }

 private:
  fs::path prefix_;
};

test::RunResult runShell(const std::string& command, const std::string& input = "") {
  return test::runProgram({"/bin/sh", "-c", command}, input);
}

const std::string sessionStart = R"({"session_id":"s-1","hook_event_name":"SessionStart","cwd":"/tmp"})";
const std::string stop = R"({"session_id":"s-1","hook_event_name":"Stop","cwd":"/tmp"})";

class HelperLauncherTest : public ::testing::Test {
 protected:
  test::TempHome home_;
  test::ScopedLanguage language_{"en"};
  Installation installation_{home_.path() / "usr"};
};

}  // namespace

TEST_F(HelperLauncherTest, HooksRunTheInstalledProgramOfNowAndNothingOnceItIsGone) {
  installation_.place("first");
  auto report = Installer::install(installation_.program(), {});
  ASSERT_TRUE(report.ok) << report.lines.front();
  EXPECT_LT(fs::file_size(Paths::cli()), 4096u) << "a launcher, not a copy";
  EXPECT_EQ(HelperLauncher::target(Paths::cli()), installation_.program());
  EXPECT_EQ(runShell(Installer::hookCommand(), stop).out, "first hook\n");

  installation_.place("upgraded");
  EXPECT_EQ(runShell(Installer::hookCommand(), stop).out, "upgraded hook\n");
  EXPECT_EQ(runShell(Installer::statusLineCommand()).out, "upgraded statusline --wrap\n");
  EXPECT_EQ(test::runProgram({Paths::legacyCLI().string(), "todo"}).out, "upgraded todo\n");

  // Removed: every hook succeeds; the first session start afterwards tells the user once, in the message Claude
  // Code shows; the status line keeps saying it; a session's own call fails with the same words.
  fs::remove(installation_.program());
  auto stopped = runShell(Installer::hookCommand(), stop);
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.out + stopped.err, "");
  auto started = runShell(Installer::hookCommand(), sessionStart);
  EXPECT_EQ(started.status, 0) << started.err;
  auto message = Json::parse(started.out, nullptr, false);
  ASSERT_TRUE(message.is_object()) << started.out;
  std::string notice = message.value("systemMessage", "");
  EXPECT_NE(notice.find("murvo uninstall"), std::string::npos) << notice;
  EXPECT_NE(notice.find(installation_.program().string()), std::string::npos) << notice;
  auto again = runShell(Installer::hookCommand(), sessionStart);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "") << "told once";
  auto line = runShell(Installer::statusLineCommand(), "{}");
  EXPECT_EQ(line.status, 0);
  EXPECT_EQ(line.out, notice + "\n");
  auto own = test::runProgram({Paths::cli().string(), "show"});
  EXPECT_EQ(own.status, 127);
  EXPECT_EQ(own.err, notice + "\n");

  // Installed again, without a new set-up: the next hook reaches it, and the next removal is told again.
  installation_.place("back");
  EXPECT_EQ(runShell(Installer::hookCommand(), stop).out, "back hook\n");
  fs::remove(installation_.program());
  EXPECT_EQ(runShell(Installer::hookCommand(), sessionStart).out, started.out);
  EXPECT_EQ(runShell(Installer::hookCommand(), sessionStart).out, "") << "told once";

  // Installed again and set up again: told again at the next removal.
  installation_.place("again");
  Installer::install(installation_.program(), {});
  fs::remove(installation_.program());
  EXPECT_NE(runShell(Installer::hookCommand(), sessionStart).out, "");

  // Without even the launcher the commands still succeed, doing nothing.
  fs::remove_all(Paths::bin());
  for (const std::string& command : {Installer::hookCommand(), Installer::statusLineCommand()}) {
    auto result = runShell(command, sessionStart);
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(result.out + result.err, "") << command;
  }
}

// Taken out by hand after a removal, the wiring leaves nothing behind and loses nothing: the notice names every
// skill folder the set-up wrote, and where the user's own status line from before is kept.
TEST_F(HelperLauncherTest, TheRemovalNoticeNamesTheSkillsAndWhereTheFormerStatusLineIsKept) {
  home_.write(".claude/settings.json", R"({"statusLine": {"type": "command", "command": "echo mine"}})");
  installation_.place("first");
  ASSERT_TRUE(Installer::install(installation_.program(), {}).ok);
  ASSERT_TRUE(Installer::installStatusLine().ok);
  fs::remove(installation_.program());
  std::string notice = runShell(Installer::statusLineCommand(), "{}").out;

  int skills = 0;
  for (const auto& skill : fs::directory_iterator(Paths::claudeSkills())) {
    ++skills;
    EXPECT_NE(notice.find(skill.path().filename().string()), std::string::npos) << skill.path() << " in " << notice;
  }
  EXPECT_GT(skills, 0);
  EXPECT_NE(notice.find("~/.claude/skills"), std::string::npos) << notice;
  auto config = Json::parse(home_.read(".murvo/config.json"));
  std::string key;
  for (const auto& [name, value] : config.items())
    if (value == "echo mine") key = name;
  ASSERT_FALSE(key.empty()) << config.dump();
  EXPECT_NE(notice.find("~/.murvo/config.json as " + key), std::string::npos) << notice;
}

// After a removal the user's own status line from before keeps showing above the notice, run as the program ran it:
// with Claude Code's input, cut off at its time limit, and never starting itself again through the launcher. A
// command too long for the launcher leaves the launcher one its reader follows.
TEST_F(HelperLauncherTest, AfterARemovalTheFormerStatusLineStillRunsAboveTheNotice) {
  fs::path ownScript = home_.path() / "own-line";
  std::ofstream(ownScript) << "#!/bin/sh\necho mine\nexec " << Paths::cli().string() << " statusline --wrap\n";
  fs::permissions(ownScript, fs::perms(0755));
  const std::string input = R"({"model":{"id":"m-1"}})";
  struct Case {
    std::string command;
    std::string above;  // what the status line shows above the notice; "%" stands for the notice
  } cases[] = {
      {"printf 'mine: '; cat", "mine: " + input + "\n"},
      {"sleep 60; echo late", ""},
      {ownScript.string(), "mine\n%\n"},
      // Too long for a launcher: left to the notice, which says where it is kept.
      {"echo long; : " + std::string(HelperLauncher::largestText, 'x'), ""},
  };
  for (const auto& [command, above] : cases) {
    std::string previous = command.substr(0, 80);  // what the failures name
    home_.write(".claude/settings.json", Json{{"statusLine", {{"type", "command"}, {"command", command}}}}.dump());
    installation_.place("first");
    ASSERT_TRUE(Installer::install(installation_.program(), {}).ok);
    ASSERT_TRUE(Installer::installStatusLine().ok);
    EXPECT_EQ(Installer::helperState(installation_.program())["stale"], false) << previous;
    fs::remove(installation_.program());

    auto line =
        test::runProgramWithin(std::chrono::seconds(30), {"/bin/sh", "-c", Installer::statusLineCommand()}, input);
    EXPECT_EQ(line.status, 0) << previous;
    EXPECT_EQ(line.err, "") << previous;
    // The notice is the last line; the lines above it are the former status line's.
    std::string notice = line.out.substr(line.out.find_last_of('\n', line.out.size() - 2) + 1);
    EXPECT_NE(notice.find("murvo uninstall"), std::string::npos) << line.out;
    std::string expected = above;
    if (size_t at = expected.find('%'); at != std::string::npos) expected.replace(at, 2, notice);
    EXPECT_EQ(line.out, expected + notice) << previous;
  }
}

// Claude Code runs hooks with /bin/sh, dash on Debian, which ends a script at once (status 2) when the redirection
// of a special built-in such as `:` fails. A bin folder the user cannot write must not turn the removal notice into
// a failing hook: the notice then comes at each session start instead.
TEST_F(HelperLauncherTest, ARemovalNoticeThatCannotBeMarkedStillLeavesTheHookSucceedingUnderDash) {
  installation_.place("first");
  ASSERT_TRUE(Installer::install(installation_.program(), {}).ok);
  fs::remove(installation_.program());
  for (const fs::path& folder : {home_.path(), home_.dataDir()})
    fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
  fs::permissions(Paths::bin(), fs::perms(0555), fs::perm_options::replace);
  // root writes anywhere: the hook runs as nobody then, who may read the home but not write the folder.
  std::vector<std::string> dash = {"dash", "-c", Installer::hookCommand()};
  if (geteuid() == 0) dash.insert(dash.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  for (int session = 0; session < 2; ++session) {
    auto started = test::runProgram(dash, sessionStart);
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(started.err, "");
    EXPECT_NE(started.out.find("murvo uninstall"), std::string::npos) << started.out;
  }
  EXPECT_FALSE(fs::exists(HelperLauncher::noticeGiven()));
  fs::permissions(Paths::bin(), fs::perms(0755), fs::perm_options::replace);
}

// The prefix of an installation is a path like any other: a blank, a quote or a line feed in it reach the
// launcher and its reader intact.
TEST_F(HelperLauncherTest, AnInstallationIsFollowedWhateverItsPathHolds) {
  for (std::string prefix : {"opt/my programs", "opt/it's", "opt/line\nfeed"}) {
    Installation installation(home_.path() / prefix);
    installation.place("release");
    ASSERT_TRUE(Installer::install(installation.program(), {}).ok) << prefix;
    EXPECT_EQ(HelperLauncher::target(Paths::cli()), installation.program()) << prefix;
    EXPECT_EQ(Installer::helperState(installation.program()),
              (Json{{"follows", installation.program().string()}, {"stale", false}, {"version", Brand::version}}))
        << prefix << ": the state of the program itself";
    EXPECT_EQ(runShell(Installer::hookCommand(), stop).out, "release hook\n") << prefix;
  }
}

TEST_F(HelperLauncherTest, TheApplicationsRefreshTurnsACopyIntoTheLauncher) {
  installation_.place("packaged");
  home_.write(".murvo/bin/murvo", "#!/bin/sh\necho copy of an earlier version\n");
  fs::permissions(Paths::cli(), fs::perms(0755));
  EXPECT_TRUE(Installer::refreshCLI(installation_.program()));
  EXPECT_EQ(runShell(Installer::hookCommand(), stop).out, "packaged hook\n");
  EXPECT_EQ(fs::read_symlink(Paths::legacyCLI()), "murvo");
  EXPECT_FALSE(Installer::refreshCLI(installation_.program())) << "current already";
  installation_.place("upgraded");
  EXPECT_FALSE(Installer::refreshCLI(installation_.program())) << "the launcher stays what it was";
  EXPECT_EQ(runShell(Installer::hookCommand(), stop).out, "upgraded hook\n");
}

TEST_F(HelperLauncherTest, AProgramOutsideAnInstallationIsCopied) {
  fs::create_directories(home_.path() / "build");
  std::ofstream(home_.path() / "build/murvo") << "#!/bin/sh\necho built\n";
  fs::permissions(home_.path() / "build/murvo", fs::perms(0755));
  EXPECT_EQ(HelperLauncher::followable(home_.path() / "build/murvo"), std::nullopt);
  ASSERT_TRUE(Installer::install(home_.path() / "build/murvo", {}).ok);
  EXPECT_EQ(home_.read(".murvo/bin/murvo"), "#!/bin/sh\necho built\n");
  EXPECT_EQ(HelperLauncher::target(Paths::cli()), std::nullopt);
}

TEST_F(HelperLauncherTest, TheStateTellsTheVersionItRunsAndWhetherItIsStale) {
  EXPECT_EQ(Installer::helperState(installation_.program()), nullptr) << "nothing installed";
  installation_.place("1.0");
  fs::path elsewhere = home_.path() / "other/murvo";
  fs::create_directories(elsewhere.parent_path());
  std::ofstream(elsewhere) << "#!/bin/sh\necho 2.0\n";
  fs::permissions(elsewhere, fs::perms(0755));

  Installer::install(installation_.program(), {});
  std::string follows = installation_.program().string();
  EXPECT_EQ(Installer::helperState(elsewhere), (Json{{"follows", follows}, {"stale", true}, {"version", "1.0"}}))
      << "install from another program would copy that one";

  // An installed copy of an earlier version, seen from the installed program.
  home_.write(".murvo/bin/murvo", "#!/bin/sh\necho 0.9\n");
  EXPECT_EQ(Installer::helperState(installation_.program()),
            (Json{{"follows", nullptr}, {"stale", true}, {"version", "0.9"}}));
  fs::copy_file(elsewhere, Paths::cli(), fs::copy_options::overwrite_existing);
  EXPECT_EQ(Installer::helperState(elsewhere), (Json{{"follows", nullptr}, {"stale", false}, {"version", "2.0"}}));

  Installer::install(installation_.program(), {});
  fs::remove(installation_.program());
  EXPECT_EQ(Installer::helperState(elsewhere), (Json{{"follows", follows}, {"stale", true}, {"version", nullptr}}));
}

TEST_F(HelperLauncherTest, InstallAgainRewritesCommandsOfAnEarlierForm) {
  installation_.place("current");
  std::string cli = Paths::cli().string();
  Json earlier = {{"hooks", {{"Stop", {{{"hooks", {{{"type", "command"}, {"command", cli + " hook"}}}}}}}}},
                  {"statusLine", {{"type", "command"}, {"command", cli + " statusline --wrap"}, {"padding", 0}}}};
  home_.write(".claude/settings.json", earlier.dump());
  ASSERT_TRUE(Installer::install(installation_.program(), {}).ok);
  auto settings = Json::parse(home_.read(".claude/settings.json"));
  EXPECT_EQ(settings["hooks"]["Stop"].size(), 1u);
  EXPECT_EQ(settings["hooks"]["Stop"][0]["hooks"][0]["command"], Installer::hookCommand());
  EXPECT_EQ(settings["statusLine"],
            (Json{{"type", "command"}, {"command", Installer::statusLineCommand()}, {"padding", 0}}));
  EXPECT_TRUE(Installer::isStatusLineInstalled());
}
