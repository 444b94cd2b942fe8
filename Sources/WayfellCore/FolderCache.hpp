#pragma once
// The decoded records of a folder of JSON files that is read again and again (the panel's tick every 1.5 s) while
// its files rarely change: only new and changed files are read and decoded again, the others keep their record.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "WayfellCore/JSONIO.hpp"

namespace murvo {

// What tells one content of a file from another without reading it: a file replaced (a new inode), grown or
// shrunk, or written to (new modification and status change times) has another stamp.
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

template <class T>
class FolderCache {
 public:
  // The one cache of the process for records of type T: its folders are the stores' own.
  static FolderCache& shared() {
    static FolderCache cache;
    return cache;
  }

  // What JSONIO::readFolder gives: every file of the folder whose extension is exactly "json", in listing order
  // (hidden entries included), with its decoded record; files that fail to read or decode are skipped. Never throws.
  std::vector<std::pair<std::filesystem::path, T>> read(const std::filesystem::path& folder) {
    std::lock_guard held(lock_);
    std::map<std::filesystem::path, Entry> seen;
    std::vector<std::pair<std::filesystem::path, T>> out;
    auto now = std::chrono::system_clock::now();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".json") continue;
      const Entry& entry = seen[it->path()] = current(it->path(), now);
      if (entry.record) out.emplace_back(it->path(), *entry.record);
    }
    // Only the folder read last is kept, without the files gone from it.
    entries_ = std::move(seen);
    return out;
  }

 private:
  // File times move in steps of up to a few milliseconds (two seconds on some file systems): a file written within
  // that time before it was read can be written again with the same size and times, so it is read again next time.
  static constexpr std::chrono::seconds timeStep{2};

  struct Entry {
    std::optional<FileStamp> stamp;
    bool settled = false;  // written long enough before the read that any later write changes its stamp
    std::optional<T> record;
  };

  Entry current(const std::filesystem::path& url, std::chrono::system_clock::time_point now) {
    Entry entry{fileStamp(url)};
    auto last = entries_.find(url);
    if (entry.stamp && last != entries_.end() && last->second.settled && last->second.stamp == entry.stamp)
      return std::move(last->second);
    entry.settled = entry.stamp && entry.stamp->modified < now - timeStep;
    entry.record = JSONIO::read<T>(url);
    return entry;
  }

  std::mutex lock_;
  std::map<std::filesystem::path, Entry> entries_;
};

}  // namespace murvo
