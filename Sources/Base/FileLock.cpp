#include "Base/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <system_error>

namespace murvo {

namespace {

struct HeldLock {
  int fd = -1;
  int depth = 0;
};

// The locks this thread holds, by lock file. A second open of the same file would get a lock of its own
// and wait for the first one forever, so nested holders share the first descriptor.
thread_local std::map<std::filesystem::path, HeldLock> heldLocks;

}  // namespace

FileLock::FileLock(const std::filesystem::path& guarded) : lockFile_(guarded) {
  lockFile_ += ".lock";
  HeldLock& held = heldLocks[lockFile_];
  if (held.depth++ > 0) return;
  held.fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (held.fd < 0) {
    int error = errno;
    heldLocks.erase(lockFile_);
    throw std::system_error(error, std::generic_category(), "cannot open " + lockFile_.string());
  }
  while (::flock(held.fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

FileLock::~FileLock() {
  auto held = heldLocks.find(lockFile_);
  if (--held->second.depth > 0) return;
  ::close(held->second.fd);  // closing releases the lock
  heldLocks.erase(held);
}

}  // namespace murvo
