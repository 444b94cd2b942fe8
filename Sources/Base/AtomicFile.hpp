#pragma once
// Whole-file writes that replace a file atomically, bounded whole-file reads, and appends of lines
// with one write per batch (O_APPEND keeps concurrent writers' lines whole).
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

namespace AtomicFile {

// Whether a write is synced to disk: `none` still replaces atomically for readers, but after a crash the file
// may hold the old or no content; for frequent saves that a later durable write supersedes.
enum class Sync { durable, none };

// Replaces `path` with `content` via a unique temp file in the same folder (fsync, rename); `mode` sets the
// new file's permissions (default 0666 minus umask). Throws std::system_error; the old file stays on failure.
void write(const std::filesystem::path& path, std::string_view content, std::optional<mode_t> mode = std::nullopt,
           Sync sync = Sync::durable);
// The whole content of a file; nullopt when missing, unreadable, not a regular file, or larger than `maxBytes`.
std::optional<std::string> read(const std::filesystem::path& path, std::optional<std::size_t> maxBytes = std::nullopt);
// Appends `line` plus "\n" (file created with `mode` if missing). Throws std::system_error.
void appendLine(const std::filesystem::path& path, std::string_view line, mode_t mode = 0644);
// Appends every line plus "\n" with a single write (file created with `mode` if missing). Throws std::system_error.
void appendLines(const std::filesystem::path& path, const std::vector<std::string>& lines, mode_t mode = 0644);

// Writes all of `data` to a descriptor, retrying after interrupts and short writes; false with errno set on error
// (a closed pipe included, when SIGPIPE is ignored).
bool writeAll(int fd, std::string_view data);

}  // namespace AtomicFile

}  // namespace murvo
