#pragma once
// Whole-file writes that replace a file atomically, bounded whole-file reads, and appends of lines
// with one write per batch (O_APPEND keeps concurrent writers' lines whole) that a rewrite of the file never loses.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

namespace AtomicFile {

// Whether a write is synced to disk: `none` still replaces atomically for readers, but after a crash the file
// may hold the old or no content (or the old content may be left under a temp name); for frequent saves
// that a later durable write supersedes.
enum class Sync { durable, none };

// The mode of the program's own files: only the user may read todos, notes, reports and live records.
inline constexpr mode_t privateMode = 0600;
// For files that others may read as the user's umask allows (0666 minus the umask), such as the files of
// Claude Code's folder or a service unit.
inline constexpr std::optional<mode_t> umaskMode = std::nullopt;

// Replaces `path` with `content` via a unique temp file in the same folder (fsync, rename), with the
// permissions `mode`. Throws std::system_error; the old file stays on failure.
void write(const std::filesystem::path& path, std::string_view content, std::optional<mode_t> mode = privateMode,
           Sync sync = Sync::durable);
// The same with the content given as pieces written one after the other, without joining them first.
void write(const std::filesystem::path& path, std::span<const std::string_view> pieces,
           std::optional<mode_t> mode = privateMode, Sync sync = Sync::durable);
// `write` of a file that another program rewrites without taking turns with this one: `path` is replaced only
// while it still holds `expected`. The new file is exchanged into place and the file that comes out is compared;
// when it is not `expected` (another writer's change came first), it goes back in place, as does any file that
// another writer put there meanwhile. False when the file was missing or did not hold `expected`: then the other
// writer's file stands. Where the file system cannot exchange files, the check is made just before the rename.
// Throws std::system_error when the new file cannot be written.
bool replaceIfStill(const std::filesystem::path& path, std::string_view expected, std::string_view content,
                    std::optional<mode_t> mode = privateMode);
// `write`, with the new file left open for appending (O_APPEND): the returned descriptor, which the caller closes,
// reaches the file written here wherever it is moved, never one that replaced it later.
int writeKeepingOpen(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                     std::optional<mode_t> mode = privateMode, Sync sync = Sync::durable);
// Appends `data` to a file kept open by writeKeepingOpen while it is still the file at `path`; a write that fails
// part-way is cut back off. False with errno set when the data was not appended (ESTALE: the file was replaced).
bool appendIfStillAt(int fd, const std::filesystem::path& path, std::string_view data);
// Creates `path` with `content` only when nothing exists there yet (O_EXCL), so that two writers never
// claim one name; false when the name is taken. A failed write removes the new file. Throws std::system_error.
bool create(const std::filesystem::path& path, std::string_view content, mode_t mode = privateMode);
// Opens a regular file for reading without waiting for anything: a named pipe or a device in its place would hold
// a plain open() until some writer appeared, so it is opened non-blocking and refused. -1 (errno set) when it
// cannot be opened or is not a regular file; the caller closes the descriptor.
int openRegularFile(const std::filesystem::path& path);
// The whole content of a file; nullopt when missing, unreadable, not a regular file, or larger than `maxBytes`.
// `spare` bytes of capacity are reserved past the content, for a parser that reads ahead of the text's end.
std::optional<std::string> read(const std::filesystem::path& path, std::optional<std::size_t> maxBytes = std::nullopt,
                                std::size_t spare = 0);
// Appends `line` plus "\n" like appendLines.
void appendLine(const std::filesystem::path& path, std::string_view line, mode_t mode = privateMode);
// Appends every line plus "\n" with a single write (file created with `mode` if missing), taking turns with
// other appenders through an advisory lock on the file. A symbolic link in place of the file is refused, not
// followed. The batch starts on a fresh line when the file does not end in one, and a write that stops short
// (disk full, file-size limit) is cut back off, so no partial line stays for the next append to be glued
// onto. An appender that waited while the file was replaced (replaceAppended) writes into the new file.
// Throws std::system_error.
void appendLines(const std::filesystem::path& path, const std::vector<std::string>& lines, mode_t mode = privateMode);
// Replaces the appended-to file `path` atomically by what `rewrite` makes of it (nothing: left as it is), holding
// the lock that appendLines takes from before `rewrite` runs until the new file is in place, so that no batch
// lands in the old file meanwhile. Nothing happens when the file is missing or a symbolic link. Throws
// std::system_error when the file cannot be locked or written.
void replaceAppended(const std::filesystem::path& path, const std::function<std::optional<std::string>()>& rewrite,
                     mode_t mode = privateMode);

// Writes all of `data` to a descriptor, retrying after interrupts and short writes; false with errno set on error
// (a closed pipe included, when SIGPIPE is ignored).
bool writeAll(int fd, std::string_view data);

}  // namespace AtomicFile

}  // namespace murvo
