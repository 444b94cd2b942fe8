#pragma once
// The decoded records of a folder of JSON files that is read again and again (the panel's tick every 1.5 s) while
// its files rarely change: the folder is listed again only when the kernel saw a change in it (or now and then in
// case it could not see one), and then only new and changed files are read and decoded again.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Base/FileStamp.hpp"
#include "WayfellCore/JSONIO.hpp"

namespace murvo {

// Whether anything in one folder may have changed since the last look at it, from the kernel's notes of changes in
// the folder (inotify). Without them (no inotify, the folder gone or replaced, more changes than the kernel kept)
// it may always have; and every tenth look says so anyway, for changes the kernel cannot see (a network file
// system's other clients). The notes are of the folder the path named when it was watched: when the path names
// another one since (a folder above it renamed and the path made anew, a linked folder repointed), it is watched
// afresh.
class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True on the first look at a folder, and at the first look at another one.
  bool mayHaveChanged(const std::filesystem::path& folder);

 private:
  static constexpr int quietLooksTrusted = 9;

  void watch(const std::filesystem::path& folder);
  // Reads every note waiting; whether there was one, or one that ended the watch.
  bool drainNotes();
  // Whether the path names the folder the watch is on: the same device and inode.
  bool stillWatched(const std::filesystem::path& folder) const;

  int notes_ = -1;  // the inotify descriptor
  int watch_ = -1;
  std::filesystem::path folder_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> watched_;  // the device and inode the watch is on
  int quietLooks_ = 0;
};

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
    // Checked first: a change while the folder is listed below is noted for the next read.
    bool mayHaveChanged = watch_.mayHaveChanged(folder);
    if (!mayHaveChanged && allSettled_ && folder == folder_) return records_;
    ++listings_;
    std::map<std::filesystem::path, Entry> seen;
    std::vector<std::pair<std::filesystem::path, T>> out;
    auto now = std::chrono::system_clock::now();
    bool allSettled = true;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".json") continue;
      const Entry& entry = seen[it->path()] = current(it->path(), now);
      // A linked file changes where no note of this folder's tells.
      std::error_code linkUnknown;
      allSettled = allSettled && entry.settled && !it->is_symlink(linkUnknown) && !linkUnknown;
      if (entry.record) out.emplace_back(it->path(), *entry.record);
    }
    // Only the folder read last is kept, without the files gone from it.
    entries_ = std::move(seen);
    folder_ = folder;
    allSettled_ = allSettled && !ec;
    records_ = std::move(out);
    return records_;
  }

  // How often the folder was listed: the reads that found no change noted since the last did not list it.
  int listings() const { return listings_; }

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
  FolderWatch watch_;
  std::filesystem::path folder_;
  bool allSettled_ = false;  // every file of the last listing settled, none a link: a note comes before any change
  std::vector<std::pair<std::filesystem::path, T>> records_;
  int listings_ = 0;
};

}  // namespace murvo
