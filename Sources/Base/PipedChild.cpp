/*
 * Starts a child on three pipes and keeps the parent's ends for the caller to use. A failed start
 * leaves launchError_ set, pid_ at -1 and the pipe ends closed. Signalling and reaping share one
 * mutex, so a signal is sent only while the child's process id is still its own.
 */
#include "Base/PipedChild.hpp"

#include "Base/FileDescriptor.hpp"
#include "Base/SpawnAttributes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace murvo {

namespace {

// Pipes whose ends are closed on exec; the child gets its ends through dup2.
bool openPipe(std::array<int, 2>& ends) { return ::pipe2(ends.data(), O_CLOEXEC) == 0; }

}  // namespace

PipedChild::PipedChild(const std::vector<std::string>& argv) {
  std::array<int, 2> in{-1, -1}, out{-1, -1}, err{-1, -1};
  // The chain stops at the first pipe that fails, so the ends still at -1 were never opened.
  if (argv.empty() || !openPipe(in) || !openPipe(out) || !openPipe(err)) {
    launchError_ = argv.empty() ? EINVAL : errno;
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  setChildAttributes(attributes);

  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Only the parent's ends are left open here: a remaining copy of out[1] would keep output_ from
  // ever reaching its end.
  input_ = in[1];
  output_ = out[0];
  errors_ = err[0];
  if (error != 0) {
    launchError_ = error;
    closeFd(input_);
    closeFd(output_);
    closeFd(errors_);
    return;
  }
  pid_ = pid;
}

PipedChild::~PipedChild() {
  closeFd(input_);
  closeFd(output_);
  closeFd(errors_);
  // The kill comes first, since wait() would otherwise block for as long as the child cares to
  // run.
  if (pid_ > 0 && !reaped_) {
    signalGroup(SIGKILL);
    wait();
  }
}

void PipedChild::closeInput() { closeFd(input_); }

void PipedChild::signalGroup(int signal) {
  std::lock_guard guard(reaping_);
  if (pid_ > 0 && !reaped_) ::kill(-pid_, signal);
}

int PipedChild::wait() {
  if (pid_ <= 0) return -1;
  {
    std::lock_guard guard(reaping_);
    if (reaped_) return status_;
  }
  // WNOWAIT leaves the ended child a zombie, so its group id stays taken until it is reaped under the lock.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::lock_guard guard(reaping_);
  // Checked again because another wait() may have reaped the child while this one was blocked
  // without the lock.
  if (!reaped_) {
    status_ = info.si_status;  // the exit status, or the signal that ended it
    int ignored = 0;
    while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  return status_;
}

}  // namespace murvo
