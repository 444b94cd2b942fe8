#pragma once
// A descriptor that is closed when it goes out of scope.
#include <unistd.h>

namespace murvo {

// Closes `fd` when it is open and leaves -1 in it.
inline void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct FileDescriptor {
  int fd = -1;  // -1: none

  explicit FileDescriptor(int open = -1) : fd(open) {}
  ~FileDescriptor() { closeFd(fd); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  // Closes it now: close's result, which says whether what was written reached the file.
  int release() {
    int result = ::close(fd);
    fd = -1;
    return result;
  }
};

}  // namespace murvo
