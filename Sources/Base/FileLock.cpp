#include "Base/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <thread>

namespace murvo {

namespace {

struct HeldLock {
  int fd = -1;
  int depth = 0;
};

// The locks this thread holds, by lock file. A second open of the same file would get a lock of its own
// and wait for the first one forever, so nested holders share the first descriptor.
thread_local std::map<std::filesystem::path, HeldLock> heldLocks;

void lockWithoutLimit(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// False when another holder kept the lock for the whole patience. flock has no time limit of its own, so the lock
// is tried again and again, at first often. Another failure goes on as the wait without limit does.
bool lockWithin(int fd, std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::this_thread::sleep_for(std::min(pause, left));
    pause = std::min(pause * 2, std::chrono::milliseconds{25});
  }
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& guarded, LockPatience patience) : lockFile_(guarded) {
  lockFile_ += ".lock";
  HeldLock& held = heldLocks[lockFile_];
  if (held.depth++ > 0) return;
  held.fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (held.fd < 0) {
    int error = errno;
    heldLocks.erase(lockFile_);
    throw std::system_error(error, std::generic_category(), "cannot open " + lockFile_.string());
  }
  if (!patience) {
    lockWithoutLimit(held.fd);
    return;
  }
  if (lockWithin(held.fd, *patience)) return;
  ::close(held.fd);
  heldLocks.erase(lockFile_);
  throw FileLockBusy(lockFile_);
}

FileLock::~FileLock() {
  auto held = heldLocks.find(lockFile_);
  if (--held->second.depth > 0) return;
  ::close(held->second.fd);  // closing releases the lock
  heldLocks.erase(held);
}

}  // namespace murvo
