// What runs in a pane, read from real processes: idle shells, busy shells and other programs, and the tmux server
// a process names in its environment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/PaneProcesses.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using PaneProcesses::ProcessTree;

namespace {

// A socket file bound for the length of the test, as a tmux server's.
struct BoundSocket {
  explicit BoundSocket(const std::filesystem::path& path) : path(path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~BoundSocket() { ::close(fd); }
  std::filesystem::path path;
  int fd = -1;
};

// Ends the child with the `sleep` it started: left over, that would hold the test's output open for its 30 s.
void endGroup(const test::ChildProcess& child) { kill(-child.pid(), SIGKILL); }

}  // namespace

TEST(PaneProcesses, OnlyAShellWaitingForInputWithNothingStartedFromItIsIdle) {
  test::TempHome home;
  home.write("waits.sh", "read line\n");
  std::string script = (home.path() / "waits.sh").string();
  struct Case {
    std::vector<std::string> argv;
    bool idle;
    const char* what;
  };
  const Case cases[] = {
      {{"/bin/sh"}, true, "a shell alone"},
      {{"/bin/sh", "-l"}, true, "a login shell"},
      {{"/bin/bash", "--noprofile", "--norc", "-i"}, true, "bash with its options"},
      {{"/bin/sh", "-c", "sleep 30; true"}, false, "a shell running a command line"},
      {{"/bin/sh", "-ec", "sleep 30; true"}, false, "a command among clustered options"},
      {{"/bin/sh", script}, false, "a shell reading a script"},
      {{"/usr/bin/tail", "-f", "/dev/null"}, false, "a program started directly, as an editor in a pane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ChildProcess child(c.argv, test::environmentWith({{"HOME", home.path().string()}}));
    auto idle = [&] { return PaneProcesses::isIdleShell(child.pid(), ProcessTree::read()); };
    if (c.idle) {
      // A login shell runs the odd program of its profile before it waits.
      EXPECT_TRUE(test::eventually(idle));
    } else {
      if (c.argv.back().starts_with("sleep")) {
        ASSERT_TRUE(test::eventually([&] { return ProcessTree::read().hasChildren(child.pid()); }));
      }
      EXPECT_FALSE(idle());
    }
    endGroup(child);
  }
}

TEST(PaneProcesses, AShellWithAJobStartedFromItIsBusy) {
  test::ChildProcess shell({"/bin/sh"}, test::environmentWith({}));
  ASSERT_TRUE(test::eventually([&] { return PaneProcesses::isIdleShell(shell.pid(), ProcessTree::read()); }));
  shell.writeLine("sleep 30 &");
  EXPECT_TRUE(test::eventually([&] { return !PaneProcesses::isIdleShell(shell.pid(), ProcessTree::read()); }))
      << "a job left running in the background is the user's";
  EXPECT_FALSE(PaneProcesses::isIdleShell(999999999, ProcessTree::read())) << "a process that is gone";
  endGroup(shell);
}

TEST(PaneProcesses, AProcessNamesItsTmuxServerOnlyWhenTheSocketIsTheUsers) {
  test::TempHome home;
  BoundSocket socket(home.path() / "work,with,commas");
  home.write("plain-file", "");
  struct Case {
    std::optional<std::string> tmux;
    std::optional<std::string> socket;
  };
  const Case cases[] = {
      {socket.path.string() + ",4242,0", socket.path.string()},
      {std::nullopt, std::nullopt},
      {(home.path() / "missing").string() + ",4242,0", std::nullopt},
      {(home.path() / "plain-file").string() + ",4242,0", std::nullopt},
      {"relative/socket,4242,0", std::nullopt},
      {socket.path.string(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmux.value_or("no TMUX"));
    test::ChildProcess child({"/bin/sh"}, test::environmentWith({{"TMUX", c.tmux}}));
    // Until the child runs the shell, its environment is still the test's own.
    ASSERT_TRUE(test::eventually([&] {
      std::ifstream in("/proc/" + std::to_string(child.pid()) + "/cmdline");
      std::string argv0;
      std::getline(in, argv0, '\0');
      return argv0 == "/bin/sh";
    }));
    EXPECT_EQ(PaneProcesses::tmuxSocket(child.pid()), c.socket);
  }
}
