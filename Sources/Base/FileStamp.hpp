#pragma once
// What tells one content of a file from another without reading it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace murvo {

// A file replaced (a new inode), grown or shrunk, or written to (new modification and status change times) has
// another stamp.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::chrono::system_clock::time_point modified;
  std::chrono::system_clock::time_point changed;
  bool operator==(const FileStamp&) const = default;
};

// The file's stamp (a symbolic link followed); nothing when it cannot be looked at.
std::optional<FileStamp> fileStamp(const std::filesystem::path& url);

}  // namespace murvo
