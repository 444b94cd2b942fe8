#pragma once
// The JSON-lines files of the data directory (events.jsonl, usage-history.jsonl): one compact object per
// line, appended with one write per batch, read line by line from the end so that only the lines needed are
// looked at and a damaged line hides nothing else.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/JSONIO.hpp"

namespace murvo::LineFile {

// How far back from the end a file is read at most. Both files are pruned far below this; the bytes before it
// (a file that grew without bounds, or a sparse one) are never looked at.
inline constexpr std::size_t maxTailBytes = 16 * 1024 * 1024;

// The compact form of one line: no blanks, every "/" escaped as "\/".
std::string encode(const Json& value);
// Hands the file's non-empty lines that are valid UTF-8 to `visit`, the last line first, until it answers false,
// the start of the file is reached or maxTailBytes were read (a line cut there is left out). False when the file
// cannot be read.
bool forEachLineFromEnd(const std::filesystem::path& url, const std::function<bool(std::string_view)>& visit);
// Appends the lines (each followed by a line feed) with a single O_APPEND write, creating the file when
// it is missing; failures are dropped.
void append(const std::filesystem::path& url, const std::vector<std::string>& lines);
// Replaces the file atomically by the lines that `rewrite` gives (nothing: the file stays as it is), holding the
// appenders' lock all along, so a line appended meanwhile lands in the new file; failures are dropped.
void replace(const std::filesystem::path& url, const std::function<std::optional<std::vector<std::string>>()>& rewrite);
// The file's size in bytes; nothing when its attributes cannot be read.
std::optional<std::uintmax_t> size(const std::filesystem::path& url);

}  // namespace murvo::LineFile
