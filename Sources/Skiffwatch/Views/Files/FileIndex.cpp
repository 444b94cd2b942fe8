/*
 * Lists folders straight from the file system and turns their items into entries for a project's
 * file browser. The recursive scan and the listing of one folder both read through listFolder and
 * build entries with entryFor, so hidden items and links are treated alike in both. load sends a
 * scan to a background queue, and publish takes its result over and announces it.
 */
#include "Skiffwatch/Views/Files/FileIndex.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/Background.hpp"

namespace murvo {

namespace {

using Clock = std::chrono::system_clock;

// One item of a folder as the file system reports it for the item itself (a link is not followed).
struct Item {
  std::string name;
  std::string path;
  std::optional<struct stat> status;

  // An item whose status could not be read counts as no folder, so a scan lists it as a file
  // without a date and does not try to enter it.
  bool isFolder() const { return status && S_ISDIR(status->st_mode); }
};

std::string joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::optional<Clock::time_point> modification(const std::optional<struct stat>& status) {
  if (!status) return std::nullopt;
  auto since = std::chrono::seconds(status->st_mtim.tv_sec) + std::chrono::nanoseconds(status->st_mtim.tv_nsec);
  // The cast is needed where the clock ticks more coarsely than the nanoseconds of the file
  // system; the rest is cut off.
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since));
}

// The folder's items without hidden ones, sorted by name so that a scan lists the same items in the same order
// each time; empty when the folder cannot be read.
std::vector<Item> listFolder(const std::string& folder) {
  std::vector<Item> items;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return items;
  while (dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    // This also drops "." and "..", which would otherwise send the walk back into the same folder
    // and up to its parent.
    if (name.empty() || name.front() == '.') continue;
    Item item{name, joined(folder, name), std::nullopt};
    struct stat status {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) item.status = status;
    items.push_back(std::move(item));
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  return items;
}

FileEntry entryFor(const Item& item, const std::string& root, bool isDirectory) {
  // The slash keeps sibling folders apart: with the root "/p", "/p/src/a.c" becomes "src/a.c",
  // while "/p2/a.c" does not match and gives "a.c".
  std::string prefix = root + "/";
  std::string relative = item.path.starts_with(prefix) ? item.path.substr(prefix.size()) : item.name;
  return {item.path, item.name, isDirectory, modification(item.status), std::move(relative)};
}

// Walks the project depth-first, in name order, as far as the deepest listed level, and stops at the first
// listable entry beyond the cap.
class Scanner {
 public:
  explicit Scanner(const std::string& root) : root_(root) {}

  FileIndex::Scan run() {
    walk(root_, 1);
    // The stable sort leaves files with equal times in the order of the walk; files without a time
    // count as the earliest possible and go last.
    std::stable_sort(result_.files.begin(), result_.files.end(), [](const FileEntry& a, const FileEntry& b) {
      return a.modified.value_or(Clock::time_point::min()) > b.modified.value_or(Clock::time_point::min());
    });
    return std::move(result_);
  }

 private:
  void walk(const std::string& folder, int level) {
    for (const Item& item : listFolder(folder)) {
      // Ends the loops of the outer folders too, once a nested walk has hit the cap.
      if (stopped_) return;
      if (FileIndex::skipped().contains(item.name)) continue;
      if (item.isFolder()) {
        if (level < FileIndex::deepestLevel) walk(item.path, level + 1);
        continue;
      }
      // Tested before adding: exactly 4000 files leave truncated false, and the 4001st sets it.
      if (result_.files.size() == FileIndex::cap) {
        result_.truncated = true;
        stopped_ = true;
        return;
      }
      result_.files.push_back(entryFor(item, root_, false));
    }
  }

  // Only a reference: the string given to the constructor must outlive the scanner, as it does in
  // scan.
  const std::string& root_;
  FileIndex::Scan result_;
  bool stopped_ = false;
};

}  // namespace

const std::set<std::string, std::less<>>& FileIndex::skipped() {
  static const std::set<std::string, std::less<>> names = {
      "node_modules", "vendor", ".git",  ".build", "dist",   "build", "DerivedData", "__pycache__", ".venv",
      "venv",         "Pods",   ".next", ".nuxt",  "target", "cache", ".cache",      ".svn",        ".idea"};
  return names;
}

FileIndex::Scan FileIndex::scan(const std::string& root) { return Scanner(root).run(); }

std::vector<FileEntry> FileIndex::children(const std::string& folder, const std::string& root) {
  std::vector<FileEntry> entries;
  for (const Item& item : listFolder(folder)) entries.push_back(entryFor(item, root, item.isFolder()));
  Text::StandardOrder order;
  std::stable_sort(entries.begin(), entries.end(), [&](const FileEntry& a, const FileEntry& b) {
    if (a.isDirectory != b.isDirectory) return a.isDirectory;
    return order(a.name, b.name);
  });
  return entries;
}

FileIndex::FileIndex(std::string root, QObject* parent) : QObject(parent), root_(std::move(root)) {}

SerialQueue& FileIndex::scans() {
  static SerialQueue queue("wayfell.filescan", SerialQueue::Priority::utility);
  return queue;
}

SerialQueue& FileIndex::folders() {
  static SerialQueue queue("wayfell.folders", SerialQueue::Priority::utility);
  return queue;
}

void FileIndex::load() {
  if (loading_) return;
  // Set before the signal, so a listener that calls load again starts no second scan.
  loading_ = true;
  emit changed();
  // The scan works on a copy of the root and touches no member of this object from the queue. The
  // last callback publishes an empty scan, which also resets loading_ so that load can run again.
  runInBackground(
      scans(), this, [root = root_] { return scan(root); },
      [](FileIndex& index, Scan&& result) { index.publish(std::move(result)); },
      [](FileIndex& index) { index.publish({}); });
}

void FileIndex::publish(Scan scan) {
  // The new state is complete before changed goes out, so listeners read matching files and flags.
  files_ = std::move(scan.files);
  truncated_ = scan.truncated;
  loading_ = false;
  emit changed();
}

}  // namespace murvo
