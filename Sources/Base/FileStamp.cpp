/*
 * Fills a stamp from a single stat call, so its fields come from the same look at the file.
 */
#include "Base/FileStamp.hpp"

#include <sys/stat.h>

namespace murvo {

namespace {

// A timespec splits the time into whole seconds and leftover nanoseconds; the sum is cast to
// whatever unit system_clock counts in.
std::chrono::system_clock::time_point timePoint(const struct timespec& time) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

}  // namespace

std::optional<FileStamp> fileStamp(const std::filesystem::path& url) {
  struct stat info {};
  if (::stat(url.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), info.st_size,
                   timePoint(info.st_mtim), timePoint(info.st_ctim)};
}

}  // namespace murvo
