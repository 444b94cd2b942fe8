/*
 * Decides what the file browser shows and what a click may do, keeping no state between calls. The
 * row, hint and reading-line functions all go through the same trimmed query, so a query of blanks
 * counts as no search everywhere. Only the check behind opening an item touches the disk; it
 * resolves links first and then compares real paths.
 */
#include "Skiffwatch/Views/Files/FileBrowserPresenter.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::FileBrowser {

namespace {

constexpr std::string_view launcherSuffix = ".desktop";

std::optional<std::string> realPath(const std::string& path) {
  // With a null buffer realpath allocates the result, so it must be released with free. It fails
  // if a part of the path doesn't exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string parentOf(const std::string& path) {
  // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool within(const std::string& path, const std::string& folder) {
  // The added slash keeps "/work/app2" from counting as inside "/work/app"; "/" already ends in
  // one.
  return path == folder || path.starts_with(folder == "/" ? folder : folder + "/");
}

bool runnable(const struct stat& status, const std::string& path) {
  return (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || path.ends_with(launcherSuffix);
}

}  // namespace

std::string trimmedQuery(std::string_view query) { return Text::trimWhitespace(query); }

bool searching(std::string_view query) { return !trimmedQuery(query).empty(); }

// The rows point into `files`, so they are valid only until that vector changes or is destroyed.
std::vector<const FileEntry*> flatRows(const std::vector<FileEntry>& files, Mode mode, std::string_view query) {
  std::vector<const FileEntry*> rows;
  std::string needle = trimmedQuery(query);
  if (needle.empty()) {
    if (mode == Mode::tree) return rows;
    for (std::size_t i = 0; i < files.size() && i < recentRows; ++i) rows.push_back(&files[i]);
    return rows;
  }
  for (const FileEntry& entry : files) {
    if (!Text::containsCaseInsensitive(entry.relativePath, needle)) continue;
    rows.push_back(&entry);
    if (rows.size() == searchRows) break;
  }
  return rows;
}

bool showsTree(Mode mode, std::string_view query) { return mode == Mode::tree && !searching(query); }

std::optional<std::string> emptyHint(const std::vector<FileEntry>& files, bool loading, Mode mode,
                                     std::string_view query) {
  // An unsearched tree also has no flat rows; it passes this test and ends at the last return
  // without a hint.
  if (loading || !flatRows(files, mode, query).empty()) return std::nullopt;
  if (searching(query)) return L("Keine passende Datei", "No matching file");
  if (mode == Mode::recent) return L("Keine Dateien gefunden", "No files found");
  return std::nullopt;
}

bool showsReadingLine(bool loading, Mode mode, std::string_view query) {
  return loading && (mode == Mode::recent || searching(query));
}

std::string footer(bool truncated) {
  if (truncated)
    return L("Nur die ersten ", "Only the first ") + std::to_string(FileIndex::cap) +
           L(" Dateien durchsucht", " files searched");
  return L("Klick öffnet · Rechtsklick: im Dateimanager zeigen, Pfad kopieren",
           "Click opens · Right-click: show in file manager, copy path");
}

std::optional<std::string> folderLine(const FileEntry& entry) {
  if (entry.relativePath == entry.name) return std::nullopt;
  auto slash = entry.relativePath.find_last_of('/');
  if (slash == std::string::npos) return std::nullopt;
  return entry.relativePath.substr(0, slash);
}

// At indent 2 a tree file sits at 2 * 14 + 15 = 43, while a folder at depth 2 sits at 28.
int fileInset(int indent, bool showPath) { return indent * levelInset + (showPath ? 0 : chevronAndGap); }

int folderInset(int depth) { return depth * levelInset; }

std::vector<FileEntry> withoutSkipped(std::vector<FileEntry> entries) {
  // Matches by name alone, so a plain file with a skipped name is dropped too.
  std::erase_if(entries, [](const FileEntry& entry) { return FileIndex::skipped().contains(entry.name); });
  return entries;
}

// The item is judged by what it is itself (lstat) and where its real folder lies, so a link anywhere on the
// way cannot lead the desktop's handler out of the project.
Opening opening(const std::string& path, const std::string& root) {
  std::optional<std::string> realRoot = realPath(root);
  std::optional<std::string> realFolder = realPath(parentOf(path));
  struct stat status {};
  if (!realRoot || lstat(path.c_str(), &status) != 0) return Opening::nothing;
  struct stat rootStatus {};
  // The root needs its own case: its parent lies outside the project, so the folder test below
  // would refuse it.
  if (realPath(path) == realRoot)
    return stat(realRoot->c_str(), &rootStatus) == 0 && S_ISDIR(rootStatus.st_mode) ? Opening::open : Opening::nothing;
  if (!realFolder || !within(*realFolder, *realRoot)) return Opening::nothing;
  if (S_ISDIR(status.st_mode)) return Opening::open;
  if (S_ISREG(status.st_mode) && !runnable(status, path)) return Opening::open;
  // Links end up here because lstat reports the link itself, which is neither a folder nor a
  // regular file.
  return Opening::reveal;
}

}  // namespace murvo::FileBrowser
