/*
 * Checks the process queries against real processes: liveness, kernel records, terminals, names
 * and the search for a Claude process among the ancestors. `Child` starts programs in a group of
 * their own and cleans them up, `sleeperAt` supplies programs with a chosen name and path, and
 * `TmuxServer` supplies real terminals. A new process is not immediately what it will become, so
 * tests wait with `eventually` until the expected program or state is visible before they query
 * further. Expected values come from system calls, `/proc`, tmux or ids written by the started
 * scripts.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Support/ChildProcess.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace fs = std::filesystem;
using namespace murvo;
using murvo::test::eventually;

extern char** environ;

namespace {

// A child process in a process group of its own (or a session of its own), killed and reaped at the end.
class Child {
 public:
  // Both modes make the child the leader of a process group whose id equals its own pid, and
  // `stop()` depends on that to reach its descendants too.
  explicit Child(const std::vector<std::string>& argv, bool newSession = false) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (newSession) {
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    } else {
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
      // Group 0 stands for the child's own pid.
      posix_spawnattr_setpgroup(&attr, 0);
    }
    std::vector<char*> args;
    // The array only borrows the strings in `argv`, which outlive the spawn call; the cast is
    // needed because `posix_spawn` takes non-const pointers.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // There is no search through `PATH`, so `argv[0]` has to be a path. Errors come back as the
    // return value, not through `errno`.
    int rc = posix_spawn(&pid_, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("spawn failed: " + argv[0]);
  }
  ~Child() { stop(); }
  // Two copies would both kill and wait for the same pid.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The negative pid signals the whole group, so shells and sleeps started by the child end as
  // well. Waiting removes the child from the process table, after which the kernel may reuse its
  // id; resetting `pid_` keeps a second call, such as the destructor's after an explicit stop,
  // from hitting a stranger.
  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// A copy of the sleep program at `path`, so that its name and executable path are ours to choose.
fs::path sleeperAt(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // A copy is needed instead of a link, because a process started through a link reports the
  // target as its executable.
  fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
  return path;
}

// Reads through to the end of the stream without asking for a size, since files under `/proc`
// report none. Trailing newlines are dropped so that the content compares equal to a bare name or
// number; a missing file gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!content.empty() && content.back() == '\n') content.pop_back();
  return content;
}

// Runs tmux on a private server that is killed when the test ends.
class TmuxServer {
 public:
  // The pid in the socket name keeps test processes running at the same time on separate servers.
  TmuxServer() : socket_("murvo-core-" + std::to_string(getpid())) {}
  ~TmuxServer() {
    // The path must be asked for while the server still runs, since nothing can answer after
    // `kill-server`. An empty answer means there is no file to remove.
    auto socket = run({"display-message", "-p", "#{socket_path}"}).out;
    run({"kill-server"});
    while (!socket.empty() && socket.back() == '\n') socket.pop_back();
    std::error_code ec;
    if (!socket.empty()) fs::remove(socket, ec);
  }
  test::RunResult run(std::vector<std::string> args) const {
    // `-L` selects the private socket and `-f /dev/null` keeps the user's tmux configuration from
    // influencing the panes.
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    return test::runProgram(args);
  }

 private:
  std::string socket_;
};

}  // namespace

TEST(ProcessUtil, IsAlive) {
  // To `kill`, zero and negative numbers address process groups, so a plain signal probe could
  // succeed for them. They have to be ruled out as process ids first.
  EXPECT_FALSE(ProcessUtil::isAlive(0));
  EXPECT_FALSE(ProcessUtil::isAlive(-1));
  EXPECT_FALSE(ProcessUtil::isAlive(-getpid()));
  EXPECT_TRUE(ProcessUtil::isAlive(getpid()));
  EXPECT_TRUE(ProcessUtil::isAlive(1));  // also when it belongs to another user
  Child child({"/bin/sleep", "100"});
  // Kept separately because `stop()` resets the child's own copy to 0.
  pid_t pid = child.pid();
  EXPECT_TRUE(ProcessUtil::isAlive(pid));
  child.stop();
  EXPECT_FALSE(ProcessUtil::isAlive(pid));
  EXPECT_FALSE(ProcessUtil::kinfo(pid));
  EXPECT_FALSE(ProcessUtil::executablePath(pid));
  EXPECT_FALSE(ProcessUtil::tty(pid));
}

TEST(ProcessUtil, AnEndedProcessNotYetReapedIsNotAlive) {
  Child child({"/bin/sleep", "100"});
  pid_t pid = child.pid();
  ASSERT_TRUE(eventually([&] { return ProcessUtil::kinfo(pid).has_value(); }));
  EXPECT_FALSE(ProcessUtil::kinfo(pid)->zombie);
  ::kill(pid, SIGKILL);
  // Left unreaped: the process stays in the table as a zombie until stop() waits for it.
  ASSERT_TRUE(eventually([&] {
    // `WNOWAIT` observes the exit without reaping, so the zombie remains. With `WNOHANG` the call
    // also returns 0 when nothing has ended yet; the zeroed `si_pid` tells the two apart.
    siginfo_t info{};
    return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }));
  ASSERT_EQ(::kill(pid, 0), 0) << "a zombie still takes signal 0";
  // Signal 0 was just accepted, so the answer has to come from the process state as well.
  EXPECT_FALSE(ProcessUtil::isAlive(pid));
  auto record = ProcessUtil::kinfo(pid);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->zombie);
  EXPECT_FALSE(ProcessUtil::isAlive(pid, record));
}

TEST(ProcessUtil, RecordOfOwnAndChildProcess) {
  auto own = ProcessUtil::kinfo(getpid());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->pid, getpid());
  EXPECT_EQ(own->parentPid, getppid());
  EXPECT_EQ(ProcessUtil::ownParent(), getppid());
  EXPECT_EQ(own->command, readFile("/proc/self/comm"));
  EXPECT_EQ(ProcessUtil::executablePath(getpid()), fs::read_symlink("/proc/self/exe").string());
  EXPECT_FALSE(ProcessUtil::kinfo(0));
  EXPECT_FALSE(ProcessUtil::parentPid(-5));
  EXPECT_FALSE(ProcessUtil::command(0));
}

TEST(ProcessUtil, GroupsAndStartTime) {
  auto before = std::chrono::system_clock::now();
  Child child({"/bin/sleep", "100"}, /*newSession=*/true);
  // Until the new program is loaded, the child still carries the test program's name. The session
  // is created before that, so once the name is `sleep` the group can be checked too.
  ASSERT_TRUE(eventually([&] { return ProcessUtil::command(child.pid()) == "sleep"; }));
  auto record = ProcessUtil::kinfo(child.pid());
  EXPECT_EQ(record->processGroup, child.pid());
  EXPECT_EQ(record->foregroundGroup, -1) << "no terminal, no foreground";
  EXPECT_EQ(ProcessUtil::kinfo(getpid())->processGroup, getpgrp());

  // To the boot time's precision of a second: the child started after `before`, this process before it.
  auto started = ProcessUtil::startTime(child.pid());
  ASSERT_TRUE(started);
  EXPECT_GE(*started, before - std::chrono::seconds(1));
  EXPECT_LE(*started, std::chrono::system_clock::now() + std::chrono::seconds(1));
  EXPECT_LE(ProcessUtil::startTime(getpid()), started);
  pid_t gone = child.pid();
  child.stop();
  EXPECT_FALSE(ProcessUtil::startTime(gone));
}

// `/proc/<pid>/stat` puts the name in parentheses ahead of the parent id and the other fields.
// Ending the name at the first `)` would give `a` and shift everything after it, which is why the
// parent is checked as well.
TEST(ProcessUtil, NameWithBlanksAndParenthesesIsParsed) {
  test::TempHome home;
  fs::path program = sleeperAt(home.path() / "a) b (c");
  Child child({program.string(), "100"});
  ASSERT_TRUE(eventually([&] { return ProcessUtil::command(child.pid()) == "a) b (c"; }));
  EXPECT_EQ(ProcessUtil::parentPid(child.pid()), getpid());
  EXPECT_EQ(ProcessUtil::executablePath(child.pid()), program.string());
}

TEST(ProcessUtil, RemovedExecutableKeepsItsPath) {
  test::TempHome home;
  fs::path program = sleeperAt(home.path() / "bin/tool");
  Child child({program.string(), "100"});
  ASSERT_TRUE(eventually([&] { return ProcessUtil::command(child.pid()) == "tool"; }));
  fs::remove(program);
  // Linux appends ` (deleted)` to the link in `/proc/<pid>/exe` once the file is gone; the
  // returned path must not contain that suffix.
  EXPECT_EQ(ProcessUtil::executablePath(child.pid()), program.string());
}

TEST(ProcessUtil, TtyIsNothingWithoutATerminal) {
  Child child({"/bin/sleep", "100"}, /*newSession=*/true);
  ASSERT_TRUE(eventually([&] { return ProcessUtil::command(child.pid()) == "sleep"; }));
  // A fresh session has no controlling terminal, which the record shows as 0.
  EXPECT_EQ(ProcessUtil::kinfo(child.pid())->ttyNumber, 0u);
  EXPECT_FALSE(ProcessUtil::tty(child.pid()));
}

TEST(ProcessUtil, TtyEqualsTmuxPaneTty) {
  TmuxServer tmux;
  // `exec` replaces the pane's shell, so that `pane_pid` is the id of the sleep itself.
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "a", "-x", "80", "-y", "24", "exec sleep 300"}).status, 0);
  // Several panes, so that the terminal numbers differ from the first one's.
  ASSERT_EQ(tmux.run({"new-window", "-t", "a", "exec sleep 300"}).status, 0);
  ASSERT_EQ(tmux.run({"split-window", "-t", "a", "exec sleep 300"}).status, 0);
  // `-s` covers all windows of the session; without it only the panes of one window would be
  // listed.
  auto listing = tmux.run({"list-panes", "-s", "-t", "a", "-F", "#{pane_pid} #{pane_tty}"});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::istringstream lines(listing.out);
  pid_t pid;
  std::string paneTty;
  int panes = 0;
  while (lines >> pid >> paneTty) {
    ++panes;
    ASSERT_TRUE(eventually([&] { return ProcessUtil::command(pid) == "sleep"; }));
    EXPECT_EQ(ProcessUtil::tty(pid), paneTty);
    EXPECT_TRUE(paneTty.starts_with("/dev/pts/"));
  }
  // One pane from each of the three commands. This also catches an empty listing, for which the
  // loop would check nothing.
  EXPECT_EQ(panes, 3);
}

TEST(ProcessUtil, LooksLikeClaude) {
  test::TempHome home;
  const fs::path h = home.path();
  // The near misses mark the limits: `claudette` merely begins with the word, and `myclaude` ends
  // with it but has no slash directly before it.
  const std::pair<fs::path, bool> cases[] = {
      {h / "bin/claude", true},              // the name alone
      {h / "Apps/Claude/bin/runner", true},  // a folder named Claude, compared in lower case
      {h / "opt/CLAUDE", true},              // ends with /claude in lower case
      {h / "opt/claude.exe", true},
      {h / "node_modules/claude-code-linux/x", true},
      {h / "opt/claudette", false},
      {h / "opt/myclaude", false},
      {h / "opt/sleeper", false},
  };
  for (const auto& [path, expected] : cases) {
    Child child({sleeperAt(path).string(), "100"});
    ASSERT_TRUE(eventually([&, p = path] { return ProcessUtil::executablePath(child.pid()) == p.string(); }));
    EXPECT_EQ(ProcessUtil::looksLikeClaude(child.pid()), expected) << path;
  }
  EXPECT_FALSE(ProcessUtil::looksLikeClaude(0));
}

TEST(ProcessUtil, LooksLikeClaudeByTheNameAlone) {
  // Started through a link named claude: the kernel names the process after the link, while its
  // executable path is the real program's.
  test::TempHome home;
  const fs::path sleeper = sleeperAt(home.path() / "runtime/sleeper");
  fs::create_directories(home.path() / "bin");
  fs::create_symlink(sleeper, home.path() / "bin/claude");
  Child child({(home.path() / "bin/claude").string(), "100"});
  ASSERT_TRUE(eventually([&] { return ProcessUtil::command(child.pid()) == "claude"; }));
  EXPECT_EQ(ProcessUtil::executablePath(child.pid()), sleeper.string());
  EXPECT_TRUE(ProcessUtil::looksLikeClaude(child.pid()));
}

TEST(ProcessUtil, FindClaudeAncestorStartsNowhereBelowTwo) {
  test::TempHome home;
  // Entries exist for 0 and 1, so the refusal must come from the ids and not from a lack of
  // matching files.
  home.write(".claude/sessions/0.json", "{}");
  home.write(".claude/sessions/1.json", "{}");
  EXPECT_FALSE(ProcessUtil::findClaudeAncestor(0));
  EXPECT_FALSE(ProcessUtil::findClaudeAncestor(1));
  EXPECT_FALSE(ProcessUtil::findClaudeAncestor(-3));
}

TEST(ProcessUtil, FindClaudeAncestorWalksAtMostFourteenSteps) {
  test::TempHome home;
  // Each link of the chain starts the next one and waits for it; the last writes its id and sleeps.
  const fs::path script = home.path() / "chain";
  // With 1 as argument the script starts itself with 0 and waits, so the leaf is one parent step
  // below the top. `exec` keeps the shell's pid, so the id written is that of the later sleep.
  // Renaming the finished file means that once it exists, it holds the complete id.
  home.write("chain",
             "#!/bin/sh\n"
             "if [ \"$1\" -gt 0 ]; then \"$0\" $(($1 - 1)) \"$2\" & wait; else echo $$ > \"$2.tmp\";"
             " mv \"$2.tmp\" \"$2\"; exec sleep 300; fi\n");
  fs::permissions(script, fs::perms::owner_all);
  // At 0 the leaf is the top process itself, so the start counts as a candidate. The top is still
  // found 14 parents up, but no longer at 15.
  for (int steps : {0, 1, 14, 15}) {
    SCOPED_TRACE(steps);
    const fs::path pidFile = home.path() / ("leaf" + std::to_string(steps));
    Child top({script.string(), std::to_string(steps), pidFile.string()});
    ASSERT_TRUE(eventually([&] { return fs::exists(pidFile); }));
    pid_t leaf = std::stoi(readFile(pidFile));
    ASSERT_TRUE(eventually([&] { return ProcessUtil::command(leaf) == "sleep"; }));
    // Written once the process runs, since an entry older than its process is passed over.
    home.write(".claude/sessions/" + std::to_string(top.pid()) + ".json", "{}");
    auto found = ProcessUtil::findClaudeAncestor(leaf);
    if (steps < 15) EXPECT_EQ(found, top.pid());
    else EXPECT_FALSE(found);
  }
}

// A shell named claude that runs a hook through /bin/sh, as Claude Code does: claude -> sh -> hook (a sleep).
struct HookUnderClaude {
  // The shell named claude stays alive in `wait` as the parent of `/bin/sh`. The path after the
  // inner command becomes that shell's `$0`, where it writes the sleep's pid from `$!`, again
  // through a temporary name and a rename.
  explicit HookUnderClaude(const test::TempHome& home)
      : pidFile(home.path() / "hook"),
        top({shellNamedClaude(home).string(), "-c",
             "/bin/sh -c 'sleep 300 & echo $! > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; wait' " + pidFile.string() +
                 " & wait"}) {}
  static fs::path shellNamedClaude(const test::TempHome& home) {
    const fs::path claude = home.path() / "bin/claude";
    fs::create_directories(claude.parent_path());
    fs::copy_file("/bin/sh", claude);
    return claude;
  }
  // The hook's process, once it runs.
  pid_t hook() const {
    // `EXPECT` is used because the fatal `ASSERT` macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(eventually([&] { return fs::exists(pidFile); }));
    pid_t pid = std::stoi(readFile(pidFile));
    EXPECT_TRUE(eventually([&] { return ProcessUtil::command(pid) == "sleep"; }));
    return pid;
  }
  // Must stay declared before `top`, whose initialiser already uses it; members are initialised in
  // declaration order.
  fs::path pidFile;
  Child top;
};

TEST(ProcessUtil, FindClaudeAncestorRecognisesAClaudeProcessWithoutRegistry) {
  test::TempHome home;
  HookUnderClaude claude(home);
  // No session file exists here, so the process must be recognised by what it looks like. The
  // search passes over the plain shell in between.
  EXPECT_EQ(ProcessUtil::findClaudeAncestor(claude.hook()), claude.top.pid());
  EXPECT_EQ(ProcessUtil::findClaudeAncestor(claude.top.pid()), claude.top.pid());
}

// A session that did not end cleanly leaves its registry entry, and its process id goes to a later process: here the
// shell between Claude Code and the hook.
TEST(ProcessUtil, FindClaudeAncestorPassesOverAnEntryLeftByAnEarlierProcessWithItsId) {
  test::TempHome home;
  HookUnderClaude claude(home);
  pid_t hook = claude.hook();
  pid_t shell = *ProcessUtil::parentPid(hook);
  const std::string entry = ".claude/sessions/" + std::to_string(shell) + ".json";
  home.write(entry, R"({"pid":)" + std::to_string(shell) + R"(,"sessionId":"over","cwd":"/elsewhere"})");

  // The entry is now an hour old while the shell has just started, so it cannot describe this
  // shell and the search goes on to the parent.
  fs::last_write_time(home.path() / entry, fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(ProcessUtil::findClaudeAncestor(hook), claude.top.pid()) << "written before the shell started";
  // The same entry with a current time counts, and the shell is returned because it is nearer to
  // the hook than claude.
  fs::last_write_time(home.path() / entry, fs::file_time_type::clock::now());
  EXPECT_EQ(ProcessUtil::findClaudeAncestor(hook), shell) << "written since: the shell's own";
}

TEST(ProcessUtil, HostName) { EXPECT_EQ(ProcessUtil::hostName(), readFile("/proc/sys/kernel/hostname")); }
