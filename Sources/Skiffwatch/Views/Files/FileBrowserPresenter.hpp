#pragma once
// What the project file browser shows, as pure functions of the file index and the typed query: which rows,
// which hint and footer texts, how far rows are inset, and what a click on an item may do on this computer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Views/Files/FileIndex.hpp"

namespace murvo {

namespace FileBrowser {

enum class Mode { recent, tree };

// The flat lists show at most this many rows.
inline constexpr std::size_t recentRows = 60;
inline constexpr std::size_t searchRows = 200;
// One level of the folder tree is inset by this; a file line adds the folder line's chevron and its gap.
inline constexpr int levelInset = 14;
inline constexpr int chevronAndGap = 15;

// The query without spaces and tabs at its ends; the browser searches while it is not empty.
std::string trimmedQuery(std::string_view query);
bool searching(std::string_view query);

// The entries of the flat list, in the index's order: the matches of the query anywhere in the relative path
// (case ignored, at most 200) while searching, else the newest 60 files. Empty for the tree.
std::vector<const FileEntry*> flatRows(const std::vector<FileEntry>& files, Mode mode, std::string_view query);
// The folder tree shows while the tree is chosen and nothing is searched.
bool showsTree(Mode mode, std::string_view query);
// The hint in place of an empty flat list once the index has finished reading.
std::optional<std::string> emptyHint(const std::vector<FileEntry>& files, bool loading, Mode mode,
                                     std::string_view query);
// The "Reading files …" line: while the index loads, in the recent list or the search results.
bool showsReadingLine(bool loading, Mode mode, std::string_view query);
std::string footer(bool truncated);

// The folder part of the relative path under a file's name in the flat lists; none for a file in the root.
std::optional<std::string> folderLine(const FileEntry& entry);
// The leading inset of a file line at `indent` levels (tree lines only add the chevron's room).
int fileInset(int indent, bool showPath);
int folderInset(int depth);
// A folder listing without the names the scan never enters.
std::vector<FileEntry> withoutSkipped(std::vector<FileEntry> entries);

// What opening an item does. Only regular files and folders inside the project open with the desktop's
// handler; an executable, a launcher or a symbolic link (never followed) is shown in the file manager
// instead; anything outside the project or gone does nothing.
enum class Opening { open, reveal, nothing };
Opening opening(const std::string& path, const std::string& root);

}  // namespace FileBrowser

}  // namespace murvo
