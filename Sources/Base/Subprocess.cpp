/*
 * Runs a program to its end on the calling thread, feeding its input and collecting its output in
 * one poll loop. Subprocess::run blocks SIGPIPE and creates a Child, which opens the pipes and
 * spawns; its service loop then polls, reaps and applies the deadline in each round. The loop ends
 * once the child is reaped and both output pipes are closed. What it learns goes straight into the
 * Result that run returns. A Stopper is an eventfd polled along with the pipes, so another thread
 * can end the run.
 */
#include "Base/Subprocess.hpp"

#include "Base/FileDescriptor.hpp"
#include "Base/SpawnAttributes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace murvo {

namespace {

using Clock = std::chrono::steady_clock;

// After the program exits, output still arriving from descendants is read until it pauses this long.
constexpr std::chrono::milliseconds kDrainAfterExit{250};
// Poll interval when the kernel offers no pidfd to wait on.
constexpr std::chrono::milliseconds kExitPollInterval{20};

// Blocks SIGPIPE in this thread while a child is serviced, so a closed stdin pipe yields EPIPE; a SIGPIPE
// raised meanwhile is consumed before the old mask returns.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    // A SIGPIPE that was pending before this block is not ours, and the destructor leaves it
    // pending.
    wasPending_ = isPending();
  }
  ~SigpipeBlock() {
    if (!wasPending_ && isPending()) {
      timespec zero{};
      // The zero timeout takes the pending signal without waiting.
      sigtimedwait(&pipeOnly_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  bool isPending() const {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
  }
  sigset_t pipeOnly_{};
  sigset_t previous_{};
  bool wasPending_ = false;
};

// The parent's environment with the options' additions and removals.
std::vector<std::string> childEnvironment(const Subprocess::Options& options) {
  std::vector<std::string> env;
  // Entries are compared by name, the part before the first "=". Names in setEnv count as changed
  // too, so the parent's value is left out and the name does not appear twice.
  auto changed = [&](std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    if (options.setEnv.count(std::string(name))) return true;
    for (const auto& removed : options.unsetEnv)
      if (removed == name) return true;
    return false;
  };
  for (char** e = environ; e && *e; ++e)
    if (!changed(*e)) env.emplace_back(*e);
  for (const auto& [name, value] : options.setEnv) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into `strings`, which must stay alive and unchanged while they are used. The
// closing null marks the end of the list for exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Owns the posix_spawn attribute and file-action objects for one launch.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// One running child with the parent's ends of its three pipes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Subprocess::Options& options, Subprocess::Result& result)
      : options_(options), result_(result) {
    if (!openPipes()) {
      // pid_ stays -1 after a failed start, so service() returns at once and the caller finds the
      // reason in spawnError.
      result_.spawnError = errno;
      return;
    }
    spawn(argv);
  }
  ~Child() {
    for (int& fd : childEnds_) closeFd(fd);
    closeFd(stdin_);
    closeFd(stdout_);
    closeFd(stderr_);
    closeFd(pidfd_);
    // The child is still unreaped here only when service() was left early, as by an exception. It
    // is killed with its group first, so that waitpid does not block on a program that keeps
    // running.
    if (pid_ > 0 && !exited_) {
      ::kill(-pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Feeds input, collects output and enforces the deadline until the child is reaped and its output ends.
  void service() {
    if (pid_ <= 0) return;
    start_ = Clock::now();
    // With no input the child sees end of file on its first read.
    if (options_.input.empty()) closeFd(stdin_);
    while (!finished()) {
      pollOnce();
      reapIfExited();
      enforceDeadline();
    }
  }

 private:
  bool openPipes() {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    // Each pipe is recorded as soon as it opens, so the destructor closes the earlier ones when a
    // later one fails.
    childEnds_ = {in[0], -1, -1};
    stdin_ = in[1];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    childEnds_[1] = out[1];
    stdout_ = out[0];
    if (::pipe2(err, O_CLOEXEC) != 0) return false;
    childEnds_[2] = err[1];
    stderr_ = err[0];
    // Only the parent's ends become non-blocking; the child's ends are separate open files and
    // keep the blocking behaviour that programs expect.
    for (int fd : {stdin_, stdout_, stderr_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
  }

  void spawn(const std::vector<std::string>& argv) {
    SpawnSetup setup;
    // When merged, the error pipe has no writer left once the parent closes its copy, so stderr_
    // reaches its end at once and finished() needs no special case.
    int errorEnd = options_.mergeErrorIntoOutput ? childEnds_[1] : childEnds_[2];
    for (int target = 0; target < 2; ++target)
      posix_spawn_file_actions_adddup2(&setup.actions, childEnds_[target], target);
    posix_spawn_file_actions_adddup2(&setup.actions, errorEnd, 2);
    if (options_.workingDirectory)
      posix_spawn_file_actions_addchdir_np(&setup.actions, options_.workingDirectory->c_str());
    setChildAttributes(setup.attributes);
    std::vector<std::string> args(argv.begin(), argv.end());
    std::vector<std::string> env = childEnvironment(options_);
    auto argp = pointers(args), envp = pointers(env);
    pid_t pid = -1;
    int error = ::posix_spawnp(&pid, argp[0], &setup.actions, &setup.attributes, argp.data(), envp.data());
    // The parent's copies must go, or stdout_ and stderr_ would never report end of file.
    for (int& fd : childEnds_) closeFd(fd);
    if (error != 0) {
      result_.spawnError = error;
      return;
    }
    pid_ = pid;
    // On a kernel without this call pidfd_ is -1, and pollTimeout wakes the loop every 20 ms to
    // look for the exit instead.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));  // glibc 2.36 declares it without C linkage
  }

  bool finished() const { return exited_ && stdout_ < 0 && stderr_ < 0; }

  void pollOnce() {
    std::vector<pollfd> fds;
    for (int fd : {stdout_, stderr_})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (stdin_ >= 0) fds.push_back({stdin_, POLLOUT, 0});
    // A pidfd turns readable when the process ends and stays so; polled after the exit, it would
    // make every round return at once.
    if (pidfd_ >= 0 && !exited_) fds.push_back({pidfd_, POLLIN, 0});
    if (options_.stopper && !result_.stopped) fds.push_back({options_.stopper->descriptor(), POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), pollTimeout());
    if (ready <= 0) {
      // Only a poll that timed out with nothing ready can end the drain; output that is ready is
      // read first.
      if (ready == 0 && exited_ && Clock::now() - lastOutput_ >= kDrainAfterExit) abandonOutput();
      return;
    }
    // Closing a pipe sets its member to -1, so entries later in this list no longer match it. The
    // pidfd has no branch: waking the loop is enough, as reapIfExited runs next.
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (options_.stopper && p.fd == options_.stopper->descriptor()) stopNow();
      else if (p.fd == stdin_) writeInput();
      else if (p.fd == stdout_) result_.outCut |= readInto(stdout_, result_.out);
      else if (p.fd == stderr_) readInto(stderr_, result_.err);
    }
  }

  // Milliseconds until the next thing to do on a timer: deadline, SIGKILL, drain end, or exit check.
  int pollTimeout() const {
    auto now = Clock::now();
    std::optional<Clock::time_point> next;
    // Keeps the earliest of the times offered. With a timeout of 5 s and 2 s gone, the wait is
    // 3000 ms unless something else is due sooner.
    auto consider = [&](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
    if (options_.timeout && !result_.timedOut) consider(start_ + *options_.timeout);
    if (result_.timedOut && !killed_) consider(killAt_);
    if (exited_) consider(lastOutput_ + kDrainAfterExit);
    if (!exited_ && pidfd_ < 0) consider(now + kExitPollInterval);
    if (!next) return -1;
    // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the time came. The cap of a
    // minute keeps the value within an int; the next round works out the rest.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
  }

  void writeInput() {
    std::string_view rest = std::string_view(options_.input).substr(written_);
    // The pipe may take less than offered, so written_ remembers the position: an input of 100000
    // bytes needs at least two rounds.
    ssize_t n = ::write(stdin_, rest.data(), std::min<std::size_t>(rest.size(), 65536));
    if (n > 0) written_ += static_cast<std::size_t>(n);
    bool failed = n < 0 && errno != EAGAIN && errno != EINTR;  // EPIPE: the child stopped reading
    // Closing after the last byte is what tells the child that its input has ended.
    if (failed || written_ == options_.input.size()) closeFd(stdin_);
  }

  // One read per round, so a program that never stops writing cannot hold off the deadline. True when the
  // output passed the limit: the pipe is closed then.
  bool readInto(int& fd, std::string& sink) {
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      lastOutput_ = Clock::now();
      // The sink never grows past the limit, so the subtraction cannot wrap. With a limit of 10
      // and 8 bytes held, a read of 5 keeps 2, closes the pipe and returns true. Output of exactly
      // 10 bytes is not cut.
      std::size_t room = options_.outputLimit ? *options_.outputLimit - sink.size() : sizeof buffer;
      std::size_t kept = std::min(static_cast<std::size_t>(n), room);
      sink.append(buffer, kept);
      if (kept == static_cast<std::size_t>(n)) return false;
      closeFd(fd);
      return true;
    }
    // Zero bytes is end of file; EAGAIN and EINTR leave the pipe open for another round.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) closeFd(fd);
    return false;
  }

  // Output pipes held open by a descendant that outlived the program are left behind.
  void abandonOutput() {
    closeFd(stdout_);
    closeFd(stderr_);
  }

  void reapIfExited() {
    if (exited_) return;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    bool reapedElsewhere = r < 0 && errno == ECHILD;  // SIGCHLD ignored: the status is lost, the exit is not
    if (r != pid_ && !reapedElsewhere) return;
    exited_ = true;
    // The drain pause counts from the exit at the earliest, even when the program's last output
    // came long before.
    lastOutput_ = Clock::now();
    closeFd(stdin_);
    if (reapedElsewhere) return;
    if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  }

  // The stopper fired: the program and whatever it started end at once, and output still held open is not waited for.
  void stopNow() {
    // Also takes the stopper out of the next poll, where it would stay readable. The killed child
    // is reaped in this round or a later one.
    result_.stopped = true;
    if (!exited_) ::kill(-pid_, SIGKILL);
    closeFd(stdin_);
    abandonOutput();
  }

  void enforceDeadline() {
    auto now = Clock::now();
    // With a timeout of 5 s and a grace of 2 s, SIGTERM goes out at about 5 s and SIGKILL at 7 s
    // if the loop is still running. A grace of zero sends both in the same call.
    if (options_.timeout && !result_.timedOut && now >= start_ + *options_.timeout) {
      result_.timedOut = true;
      killAt_ = now + options_.killGrace;
      ::kill(-pid_, SIGTERM);
    }
    if (result_.timedOut && !killed_ && now >= killAt_) {
      killed_ = true;
      ::kill(-pid_, SIGKILL);
    }
  }

  // Both are references, so the options and the result must outlive the Child.
  const Subprocess::Options& options_;
  Subprocess::Result& result_;
  std::array<int, 3> childEnds_{-1, -1, -1};
  int stdin_ = -1, stdout_ = -1, stderr_ = -1, pidfd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false, killed_ = false;
  std::size_t written_ = 0;
  // lastOutput_ is the time of the last bytes read or of the exit, whichever came later.
  Clock::time_point start_{}, killAt_{}, lastOutput_{};
};

}  // namespace

bool Subprocess::isExecutableFile(const std::filesystem::path& path) {
  struct stat info {};
  // The regular-file test is needed because folders commonly pass X_OK as well.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

Subprocess::Stopper::Stopper() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Subprocess::Stopper::~Stopper() {
  if (fd_ >= 0) ::close(fd_);
}

// The counter is never read back, so a stopper once fired stays fired for each later run that uses
// it.
void Subprocess::Stopper::stop() {
  std::uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool Subprocess::Stopper::stopped() const {
  // A poll with zero timeout looks at the counter without consuming it.
  pollfd ready{fd_, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

Subprocess::Result Subprocess::run(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) throw std::invalid_argument("Subprocess::run needs a program");
  // Declared before the Child, so SIGPIPE stays blocked until the child's pipes are closed.
  SigpipeBlock sigpipe;
  Result result;
  // A stopper that fired beforehand means that no process is started.
  if (options.stopper && options.stopper->stopped()) {
    result.stopped = true;
    return result;
  }
  Child child(argv, options, result);
  child.service();
  return result;
}

std::optional<std::filesystem::path> Subprocess::which(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is taken as a path, without a search.
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path path(name);
    return isExecutableFile(path) ? std::optional(path) : std::nullopt;
  }
  const char* env = std::getenv("PATH");
  std::string_view search = env ? env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = search.find(':');
    std::string_view folder = search.substr(0, colon);
    // An empty entry means the current folder: "/a::/b" tries /a, then ".", then /b.
    std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    search.remove_prefix(colon + 1);
  }
}

}  // namespace murvo
