#pragma once
// The JSON-lines files of the data directory (events.jsonl, usage-history.jsonl): one compact object per
// line, appended with one write per batch, read line by line so that a damaged line hides nothing else.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "WayfellCore/JSONIO.hpp"

namespace murvo::LineFile {

// The compact form of one line: no blanks, every "/" escaped as "\/".
std::string encode(const Json& value);
// The non-empty lines of the file that are valid UTF-8, in file order; nothing when it cannot be read.
std::optional<std::vector<std::string>> readLines(const std::filesystem::path& url);
// Appends the lines (each followed by a line feed) with a single O_APPEND write, creating the file when
// it is missing; failures are dropped.
void append(const std::filesystem::path& url, const std::vector<std::string>& lines);
// Replaces the file atomically by the lines; failures are dropped.
void replace(const std::filesystem::path& url, const std::vector<std::string>& lines);
// The file's size in bytes; nothing when its attributes cannot be read.
std::optional<std::uintmax_t> size(const std::filesystem::path& url);

}  // namespace murvo::LineFile
