/*
 * Runs real programs through Subprocess::run and checks the result it returns: exit code or
 * signal, spawn error, captured output and the flags for time-out, stop and cut output. Options
 * set the input, limits, environment and directory of a run. Tests that leave descendants behind
 * look them up in /proc, since a process that is not a direct child cannot be waited for.
 */
#include "Base/Subprocess.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/TempHome.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

TEST(Subprocess, ReportsExitCodesSignalsAndOutputs) {
  struct Case {
    std::string script;
    int exitCode, signal;
    std::string out, err;
  };
  // The explicit length 3 keeps the NUL in the expected output; a plain literal would end at it. A
  // child killed by a signal reports exit code -1, so it cannot pass for a normal exit.
  const std::vector<Case> cases = {
      {"echo hello", 0, 0, "hello\n", ""},
      {"echo oops >&2; exit 3", 3, 0, "", "oops\n"},
      {"printf 'a\\0b'; exit 255", 255, 0, std::string("a\0b", 3), ""},
      {"kill -TERM $$", -1, SIGTERM, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = Subprocess::run({"/bin/sh", "-c", c.script});
    EXPECT_EQ(r.spawnError, 0);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.ok(), c.exitCode == 0);
  }
}

TEST(Subprocess, ArgumentsAreNotInterpretedByAShell) {
  // printf reuses its format for each argument, so the bars show where one argument ends and the
  // next begins.
  auto r = Subprocess::run({"printf", "%s|", "a b", "$(echo no)", "'; rm -rf x"});
  EXPECT_EQ(r.out, "a b|$(echo no)|'; rm -rf x|");
}

TEST(Subprocess, MissingProgramIsASpawnError) {
  auto r = Subprocess::run({"murvo-no-such-program-xyz"});
  EXPECT_EQ(r.spawnError, ENOENT);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(Subprocess::run({"/nonexistent/program"}).spawnError, ENOENT);
  // An empty command throws, whereas a program that cannot be found is reported in the result.
  EXPECT_THROW(Subprocess::run({}), std::invalid_argument);
}

TEST(Subprocess, LargeInputAndOutputBothWaysWithoutDeadlock) {
  std::string input;
  // Eight MiB is far more than a pipe holds, so a parent that wrote all input before reading would
  // block forever. Numbered lines make lost or reordered chunks visible.
  for (int i = 0; input.size() < 8 * 1024 * 1024; ++i) input += "line " + std::to_string(i) + "\n";
  Subprocess::Options options;
  options.input = input;
  // cat echoes while reading, so both pipes fill at once; stderr gets a copy too.
  auto r = Subprocess::run({"/bin/sh", "-c", "tee /dev/stderr"}, options);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out.size(), input.size());
  // Compared as a bool so that a failure does not print megabytes.
  EXPECT_TRUE(r.out == input);
  EXPECT_TRUE(r.err == input);
}

TEST(Subprocess, ChildThatIgnoresInputDoesNotBreakTheParent) {
  Subprocess::Options options;
  options.input = std::string(4 * 1024 * 1024, 'x');
  // The shell closes its standard input at once, so the parent's writes can meet a pipe without a
  // reader; the resulting SIGPIPE or EPIPE must not end the parent or spoil the result.
  auto r = Subprocess::run({"/bin/sh", "-c", "exec 0<&-; echo done"}, options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "done\n");
  auto early = Subprocess::run({"head", "-c", "10"}, options);
  EXPECT_EQ(early.out, std::string(10, 'x'));
}

// True while `pid` runs; a zombie waiting for its reaper counts as ended.
bool processRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the program name in parentheses, which may itself contain ')'. In "42
  // (a) b) S 1" the last ')' is found and the letter two places on is S. A vanished process leaves
  // the content empty and counts as ended.
  auto close = content.rfind(')');
  return close != std::string::npos && close + 2 < content.size() && content[close + 2] != 'Z' &&
         content[close + 2] != 'X';
}

TEST(Subprocess, DeadlineTerminatesTheWholeGroup) {
  test::TempHome home;
  auto pidFile = home.path() / "grandchild.pid";
  Subprocess::Options options;
  // Long enough for the shells to start on a busy machine: the grandchild must run before the time-out.
  options.timeout = 2s;
  options.killGrace = 200ms;
  // The grandchild ignores SIGTERM, so only the SIGKILL after the grace period ends it.
  std::string script = "sh -c 'trap \"\" TERM; echo $$ > " + pidFile.string() + "; sleep 100' & sleep 100";
  auto r = Subprocess::run({"/bin/sh", "-c", script}, options);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.ok());
  // The direct child takes the default action on SIGTERM, so it reports that signal and not
  // SIGKILL.
  EXPECT_EQ(r.signal, SIGTERM);
  std::ifstream in(pidFile);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  test::eventually([&] { return !processRunning(grandchild); }, 20s);
  EXPECT_FALSE(processRunning(grandchild));
}

TEST(Subprocess, AStopperEndsTheRunningProgramWithItsGroupAndEveryLaterRun) {
  test::TempHome home;
  auto pidFile = home.path() / "grandchild.pid";
  Subprocess::Stopper stopper;
  Subprocess::Options options;
  options.stopper = &stopper;
  // run() blocks this thread, so the stop comes from another. It waits for the pid file, which mv
  // puts in place complete, so the number read later is not partial.
  std::thread stopping([&] {
    test::eventually([&] { return std::filesystem::exists(pidFile); });
    stopper.stop();
  });
  // The grandchild writes the pid file only once it ignores SIGTERM: the stop kills the group outright.
  std::string script = "sh -c 'trap \"\" TERM; echo $$ > " + pidFile.string() + ".new; mv " + pidFile.string() +
                       ".new " + pidFile.string() + "; sleep 100' & sleep 100";
  auto r = Subprocess::run({"/bin/sh", "-c", script}, options);
  stopping.join();
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.timedOut);
  EXPECT_FALSE(r.ok());
  std::ifstream in(pidFile);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  test::eventually([&] { return !processRunning(grandchild); }, 20s);
  EXPECT_FALSE(processRunning(grandchild));

  auto later = Subprocess::run({"/bin/sh", "-c", "echo started"}, options);
  EXPECT_TRUE(later.stopped);
  EXPECT_EQ(later.out, "") << "a stopped stopper starts nothing";
}

TEST(Subprocess, OutputLimitClosesThePipeAndTheDeadlineHoldsAgainstFloods) {
  Subprocess::Options options;
  options.outputLimit = 10;
  options.timeout = 30s;  // the limit ends these, however long the start takes on a busy machine
  auto flood = Subprocess::run({"yes"}, options);
  // Each line of yes is two bytes, so ten bytes are five lines.
  EXPECT_EQ(flood.out, "y\ny\ny\ny\ny\n");
  EXPECT_TRUE(flood.outCut);
  EXPECT_EQ(flood.signal, SIGPIPE);
  EXPECT_FALSE(flood.timedOut);

  // Output that fills the limit exactly is not cut; it takes an eleventh byte to set the flag.
  auto exact = Subprocess::run({"printf", "0123456789"}, options);
  EXPECT_EQ(exact.out, "0123456789");
  EXPECT_FALSE(exact.outCut);

  // Writing on into closed pipes, on both outputs: only the deadline ends it.
  options.timeout = 500ms;
  auto started = std::chrono::steady_clock::now();
  // With SIGPIPE ignored a write merely fails and the loop goes on. Three times "out" with its
  // line feed make 12 bytes, of which 10 are kept.
  auto stubborn = Subprocess::run({"/bin/sh", "-c", "trap '' PIPE; while :; do echo out; echo err >&2; done"}, options);
  EXPECT_TRUE(stubborn.timedOut);
  EXPECT_EQ(stubborn.out.size(), 10u);
  EXPECT_LE(stubborn.err.size(), 10u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Subprocess, DeadlineNotReachedLeavesTheChildAlone) {
  Subprocess::Options options;
  options.timeout = 30s;
  auto r = Subprocess::run({"/bin/sh", "-c", "echo quick"}, options);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out, "quick\n");
}

TEST(Subprocess, EnvironmentAndWorkingDirectory) {
  test::TempHome home;
  setenv("MURVO_SUBPROCESS_DROP", "gone", 1);
  Subprocess::Options options;
  options.setEnv = {{"MURVO_ADDED", "a b"}, {"HOME", "/custom"}};
  options.unsetEnv = {"MURVO_SUBPROCESS_DROP"};
  options.workingDirectory = home.path();
  // ${NAME-unset} prints the word only for a variable that does not exist, so one left empty would
  // be noticed. pwd -P resolves links, hence the canonical path below.
  auto r = Subprocess::run({"/bin/sh", "-c", "echo \"$MURVO_ADDED|$HOME|${MURVO_SUBPROCESS_DROP-unset}|$(pwd -P)\""},
                           options);
  unsetenv("MURVO_SUBPROCESS_DROP");
  EXPECT_EQ(r.out, "a b|/custom|unset|" + std::filesystem::canonical(home.path()).string() + "\n");
  // /bin/true exists, so ENOENT here comes from the directory.
  options.workingDirectory = home.path() / "missing";
  EXPECT_EQ(Subprocess::run({"/bin/true"}, options).spawnError, ENOENT);
}

TEST(Subprocess, BackgroundDescendantHoldingOutputDoesNotHang) {
  // The sleep inherits the output pipe and holds it open for 30 seconds, so run() must not wait
  // for end of file once the shell has exited.
  auto r = Subprocess::run({"/bin/sh", "-c", "sleep 30 & echo $!"});
  EXPECT_EQ(r.exitCode, 0);
  pid_t sleeper = std::atoi(r.out.c_str());
  // Guards the kill below, since a pid of 0 would signal the test's own process group.
  ASSERT_GT(sleeper, 0) << r.out;
  EXPECT_TRUE(processRunning(sleeper));
  kill(sleeper, SIGKILL);
}

TEST(Subprocess, ChildStartsWithNoSignalIgnoredOrBlocked) {
  // The parent ignores SIGPIPE (as our programs do) and blocks it while servicing the child.
  signal(SIGPIPE, SIG_IGN);
  // Ignored and blocked signals stay so across exec, so run() has to reset them in the child.
  // SIGPIPE is signal 13 and would show as bit 12, 0x1000.
  auto r = Subprocess::run({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"});
  signal(SIGPIPE, SIG_DFL);
  // Masks of the standard signals 1..31; the C library keeps its internal real-time signals to itself.
  std::istringstream lines(r.out);
  std::string name, mask;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(lines >> name >> mask) << r.out;
    EXPECT_EQ(std::stoull(mask, nullptr, 16) & 0x7FFFFFFFull, 0u) << name;
  }
}

TEST(Subprocess, IgnoredChildSignalStillEnds) {
  signal(SIGCHLD, SIG_IGN);  // the kernel reaps children itself; their status is lost
  auto r = Subprocess::run({"/bin/sh", "-c", "echo out; exit 4"});
  signal(SIGCHLD, SIG_DFL);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.spawnError, 0);
  // Exit code 4 cannot be recovered, so the run must not count as a success.
  EXPECT_FALSE(r.ok());
}

TEST(Subprocess, WhichSearchesPath) {
  auto sh = Subprocess::which("sh");
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->filename(), "sh");
  // A name with a slash is taken as a path. /etc/passwd below exists but is not executable, so it
  // gives no result.
  EXPECT_EQ(Subprocess::which("/bin/sh"), std::filesystem::path("/bin/sh"));
  EXPECT_FALSE(Subprocess::which("murvo-no-such-program-xyz"));
  EXPECT_FALSE(Subprocess::which("/etc/passwd"));
  EXPECT_FALSE(Subprocess::which(""));
}

}  // namespace
