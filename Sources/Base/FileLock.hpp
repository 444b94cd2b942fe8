#pragma once
// The advisory lock (flock) that serialises every load-modify-save of a shared file across processes and
// threads: held on "<file>.lock" beside the guarded file, released when the holder goes out of scope.
// Re-entrant within a thread for the same file, so a locked operation may call another that locks it too.
#include <filesystem>

namespace murvo {

class FileLock {
 public:
  // Waits for the lock of `guarded` (creating "<guarded>.lock", 0600, when missing; the folder must exist).
  // Throws std::system_error when the lock file cannot be opened.
  explicit FileLock(const std::filesystem::path& guarded);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::filesystem::path lockFile_;
};

}  // namespace murvo
