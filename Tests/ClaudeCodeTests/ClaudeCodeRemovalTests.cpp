// The real Claude Code in a home whose helper was the launcher of an installation that is gone: its sessions start
// without a hook error, even where the helper's folder cannot be written, the first one shows the removal notice
// once, and the status line shows the user's own status line from before above the notice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Support/Eventually.hpp"
#include "Support/MessagesStandIn.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/RealClaudeCode.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace murvo::test;
namespace fs = std::filesystem;

namespace {

const std::string noticeStart = "Murvo was removed (";
// How Claude Code's line about a session-start hook that failed begins ("... hook failed"); a hook that succeeds
// with a message reads "SessionStart:startup says: ...".
const std::string hookFailure = "SessionStart:startup hook";

struct ClaudeCodeAfterRemoval : ::testing::Test {
  TempHome home;
  std::unique_ptr<MessagesStandIn> api;
  std::unique_ptr<PrivateTmux> tmux;
  std::string project;
  std::vector<std::string> asUser;  // what runs Claude Code as another user, before its command

  void SetUp() override {
    if (auto missing = claudeCodeMissing()) GTEST_SKIP() << *missing;
    // An installation, set up with a status line of the user's own, then removed.
    fs::path program = home.path() / "usr/bin/murvo";
    fs::create_directories(program.parent_path());
    fs::create_directories(home.path() / "usr/lib/dunmerrow-murvo");
    fs::copy_file(helperBinary(), program);
    home.write(".claude/settings.json", R"({"statusLine": {"type": "command", "command": "echo mine-before"}})");
    auto installed = runProgram({program.string(), "install", "--statusline", "--language", "en"});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    fs::remove(program);

    project = (home.path() / "code/demo").string();
    fs::create_directories(project);
    trustProject(home, project, "default");
    api = std::make_unique<MessagesStandIn>(MessagesStandIn::Options{});
    tmux = std::make_unique<PrivateTmux>(home.path().string());
  }

  // Starts Claude Code in the project in a window of its own; its pane.
  std::string start(const std::string& name) {
    std::vector<std::string> command = {"new-session", "-d", "-x",    "200", "-y", "50",        "-s",
                                        name,          "-c", project, "-P",  "-F", "#{pane_id}"};
    command.insert(command.end(), asUser.begin(), asUser.end());
    command.insert(command.end(), {"env", "HOME=" + home.path().string()});
    for (const auto& [variable, value] : claudeCodeEnvironment(api->url())) command.push_back(variable + "=" + value);
    command.push_back(claudeCodeProgram().string());
    auto started = tmux->run(command);
    return started.out.substr(0, started.out.find('\n'));
  }
  // What the pane shows now.
  std::string screen(const std::string& pane) const { return tmux->capturePane(pane); }
  // Claude Code at its prompt, with its status line drawn below it.
  static bool ready(const std::string& shown) { return shown.find("mine-before") != std::string::npos; }
};

}  // namespace

TEST_F(ClaudeCodeAfterRemoval, SessionsStartWithoutAHookErrorTheFirstIsToldOnceAndTheFormerStatusLineStays) {
  std::string first = start("first");
  std::string shown;
  EXPECT_TRUE(eventually([&] {
    shown = screen(first);
    return ready(shown) && shown.find("SessionStart:startup says: " + noticeStart) != std::string::npos;
  })) << shown;
  EXPECT_EQ(shown.find(hookFailure), std::string::npos) << shown;
  // The status line: the user's own line, then the notice.
  size_t own = shown.find("mine-before\n");
  ASSERT_NE(own, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.find_first_not_of(' ', own + 12), noticeStart.size()), noticeStart) << shown;

  std::string second = start("second");
  EXPECT_TRUE(eventually([&] {
    shown = screen(second);
    return ready(shown);
  })) << shown;
  EXPECT_TRUE(throughout(
      [&] {
        shown = screen(second);
        return shown.find("says: " + noticeStart) == std::string::npos;
      },
      std::chrono::seconds(2)))
      << "told once:\n"
      << shown;
  EXPECT_EQ(shown.find(hookFailure), std::string::npos) << shown;
}

// Claude Code runs hooks with /bin/sh, dash on Debian, and takes a hook's exit status 2 as a blocking error. A helper
// folder the user cannot write keeps the notice from being marked as given: each session is told, none fails.
TEST_F(ClaudeCodeAfterRemoval, SessionsStartWithoutAHookErrorWhereTheHelpersFolderCannotBeWritten) {
  fs::path bin = home.dataDir() / "bin";
  fs::permissions(bin, fs::perms(0555), fs::perm_options::replace);
  // root writes anywhere: Claude Code runs as nobody then, owning the home but not allowed to write the folder.
  if (geteuid() == 0) {
    ASSERT_EQ(runProgram({"chown", "-R", "65534:65534", home.path().string()}).status, 0);
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  for (std::string name : {"first", "second"}) {
    std::string pane = start(name);
    std::string shown;
    EXPECT_TRUE(eventually([&] {
      shown = screen(pane);
      return ready(shown) && shown.find("SessionStart:startup says: " + noticeStart) != std::string::npos;
    })) << name
        << ":\n"
        << shown;
    EXPECT_EQ(shown.find(hookFailure), std::string::npos) << shown;
  }
  EXPECT_FALSE(fs::exists(bin / ".removal-notice-given"));
  fs::permissions(bin, fs::perms(0755), fs::perm_options::replace);
}
