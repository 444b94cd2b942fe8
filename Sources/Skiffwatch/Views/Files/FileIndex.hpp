#pragma once
// The file listings of a project's file browser: a flat list of the project's files, newest first, made by one
// bounded background scan, and the direct children of one folder. Symbolic links are listed as what they are
// and never followed; hidden items are never listed.
#include <QObject>

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Base/SerialQueue.hpp"

namespace murvo {

struct FileEntry {
  std::string path;
  std::string name;
  bool isDirectory = false;  // a real folder (not a link to one); always false in the flat list
  std::optional<std::chrono::system_clock::time_point> modified;  // absent when the item cannot be read
  // `path` below the root, or the bare name when `path` does not begin with the root and "/".
  std::string relativePath;

  const std::string& id() const { return path; }
  bool operator==(const FileEntry&) const = default;
};

class FileIndex : public QObject {
  Q_OBJECT
 public:
  // Folder names that the scan never enters or lists (compared exactly with an item's name, also for files).
  static const std::set<std::string, std::less<>>& skipped();
  // The deepest level the scan lists (the root's children are level 1) and the most entries it keeps.
  static constexpr int deepestLevel = 6;
  static constexpr std::size_t cap = 4000;

  struct Scan {
    std::vector<FileEntry> files;  // newest first; undated entries last
    bool truncated = false;        // listable entries beyond the cap were left out
  };
  // The flat list of `root`'s files; a root that cannot be read gives an empty list.
  static Scan scan(const std::string& root);
  // The direct children of `folder`, folders first, then by name as people sort them ("file2" before
  // "file10", case ignored); relative paths against `root`. The skip set is not applied here.
  static std::vector<FileEntry> children(const std::string& folder, const std::string& root);

  // The named queues the listings run on: project scans, and folder listings, which never wait for a scan.
  static SerialQueue& scans();
  static SerialQueue& folders();

  explicit FileIndex(std::string root, QObject* parent = nullptr);

  const std::string& root() const { return root_; }
  const std::vector<FileEntry>& files() const { return files_; }
  bool loading() const { return loading_; }
  bool truncated() const { return truncated_; }

  // Starts a background scan unless one is running; the result replaces `files` and `truncated` on this
  // object's thread, and `changed` is emitted when `loading` turns on and again when the result is in.
  void load();

 signals:
  void changed();

 private:
  void publish(Scan scan);

  std::string root_;
  std::vector<FileEntry> files_;
  bool loading_ = false;
  bool truncated_ = false;
};

}  // namespace murvo
