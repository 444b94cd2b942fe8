#pragma once
// The advisory lock (flock) that serialises every load-modify-save of a shared file across processes and
// threads: held on "<file>.lock" beside the guarded file, released when the holder goes out of scope.
// Re-entrant within a thread for the same file, so a locked operation may call another that locks it too.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace murvo {

// How long a lock is waited for: without limit (a command, which may wait), or at most a while (the application's
// main thread, which must not freeze while another process holds the lock).
using LockPatience = std::optional<std::chrono::milliseconds>;

// Another holder kept the lock longer than the patience allowed.
class FileLockBusy : public std::runtime_error {
 public:
  explicit FileLockBusy(const std::filesystem::path& lockFile)
      : std::runtime_error("lock held by another program: " + lockFile.string()) {}
};

class FileLock {
 public:
  // Waits for the lock of `guarded` (creating "<guarded>.lock", 0600, when missing; the folder must exist), at most
  // `patience` when one is given. Throws FileLockBusy when the lock stayed taken that long, std::system_error when
  // the lock file cannot be opened.
  explicit FileLock(const std::filesystem::path& guarded, LockPatience patience = std::nullopt);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::filesystem::path lockFile_;
};

}  // namespace murvo
