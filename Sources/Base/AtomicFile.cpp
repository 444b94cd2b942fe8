#include "Base/AtomicFile.hpp"

#include "Base/FileDescriptor.hpp"
#include "Base/Uuid.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

namespace murvo::AtomicFile {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// Makes the rename itself durable; a folder that cannot be synced does not undo the write.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Whether the file is empty or ends in a line feed; a file that cannot be read back counts as ending in one.
bool endsOnFreshLine(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size == 0) return true;
  char last = '\n';
  return ::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n';
}

// Writes `data` at the end of a file opened with O_APPEND. When a write fails part-way, the part already
// written is cut off again unless a writer that does not take turns has appended after it; false with errno
// set then.
bool appendWhole(int fd, std::string_view data) {
  off_t start = -1;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      struct stat info {};
      off_t end = ::lseek(fd, 0, SEEK_CUR);
      bool oursIsLast = start >= 0 && ::fstat(fd, &info) == 0 && info.st_size == end;
      if (oursIsLast && ::ftruncate(fd, start) != 0) {
        // Left as it is: the failed write's error is the one to report.
      }
      errno = error;
      return false;
    }
    // With O_APPEND every write lands at the end, so the offset after the first one tells where ours began.
    if (start < 0) start = ::lseek(fd, 0, SEEK_CUR) - n;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes all pieces in order with as few calls as the system allows, retrying after interrupts and short writes.
bool writePieces(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  while (!pieces.empty()) {
    vectors.clear();
    for (std::string_view piece : pieces.first(std::min<std::size_t>(pieces.size(), IOV_MAX)))
      vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
    ssize_t n = ::writev(fd, vectors.data(), static_cast<int>(vectors.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Whole pieces written are passed over; a piece written in part is finished on its own.
    auto written = static_cast<std::size_t>(n);
    while (!pieces.empty() && written >= pieces.front().size()) {
      written -= pieces.front().size();
      pieces = pieces.subspan(1);
    }
    if (written > 0 && !writeAll(fd, pieces.front().substr(written))) return false;
    if (written > 0) pieces = pieces.subspan(1);
  }
  return true;
}

// Puts `temp` in place of the regular file `path` atomically and removes the old content; false when that
// is not possible (no file there, or a file system without exchange), and nothing changed. Unlike a rename
// over the old file, this does not make ext4 start writing the new file to disk at once, nor wait for the
// old one's writing: for frequent saves, most of which a later save replaces before they reach the disk.
bool exchangeWithFile(const fs::path& temp, const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) return false;
  ::unlink(temp.c_str());
  return true;
}

bool isRegular(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// openRegularFile with further open flags.
int openRegular(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
  if (fd < 0) return -1;
  if (!isRegular(fd)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Appenders and rewrites of a line file take turns, so that neither the look at the last byte nor a cut-back
// meets another's batch half-written, and no batch goes into a file that a rewrite is replacing; closing the
// descriptor ends the turn.
void lockForAppending(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// Whether the open file is still the one named `path` (a rewrite may have put a new file there meanwhile).
bool isFileAt(int fd, const fs::path& path) {
  struct stat opened = {};
  struct stat named = {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void write(const fs::path& path, std::string_view content, std::optional<mode_t> mode, Sync sync) {
  write(path, std::span<const std::string_view>(&content, 1), mode, sync);
}

namespace {

[[noreturn]] void removeAndFail(const fs::path& temp, const char* what, const fs::path& path) {
  int saved = errno;
  ::unlink(temp.c_str());
  errno = saved;
  fail(what, path);
}

// A new file beside `path` under a unique temp name, holding `pieces` with the permissions `mode`; with
// `keepOpen` its descriptor stays open for appending in `file`.
fs::path writeTemp(const fs::path& path, std::span<const std::string_view> pieces, std::optional<mode_t> mode,
                   Sync sync, bool keepOpen, FileDescriptor& file) {
  fs::path temp = folderOf(path) / ("." + path.filename().string() + ".tmp-" + Uuid::generate());
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | (keepOpen ? O_APPEND : 0);
  file.fd = ::open(temp.c_str(), flags, mode.value_or(0666));
  if (file.fd < 0) fail("cannot create", temp);
  if (mode && ::fchmod(file.fd, *mode) != 0) removeAndFail(temp, "cannot set permissions of", path);
  if (!writePieces(file.fd, pieces)) removeAndFail(temp, "cannot write", path);
  if (sync == Sync::durable && ::fsync(file.fd) != 0) removeAndFail(temp, "cannot sync", path);
  if (!keepOpen && file.release() != 0) removeAndFail(temp, "cannot close", path);
  return temp;
}

// `write`; with `keepOpen` the new file is opened for appending and its descriptor, still open, returned.
int replace(const fs::path& path, std::span<const std::string_view> pieces, std::optional<mode_t> mode, Sync sync,
            bool keepOpen) {
  FileDescriptor file;
  fs::path temp = writeTemp(path, pieces, mode, sync, keepOpen, file);
  if (sync == Sync::none && exchangeWithFile(temp, path)) return std::exchange(file.fd, -1);
  if (::rename(temp.c_str(), path.c_str()) != 0) removeAndFail(temp, "cannot replace", path);
  if (sync == Sync::durable) syncFolder(folderOf(path));
  return std::exchange(file.fd, -1);
}

// Which file a name stands for.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityAt(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool holds(const fs::path& path, std::string_view expected) { return read(path, expected.size()) == expected; }

bool exchange(const fs::path& one, const fs::path& other) {
  return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
}

// After an exchange put the file `putIn` in place of the one now at `temp`: puts that one back. When another
// writer replaced `putIn` meanwhile, the exchange brings out that writer's newer file instead, which goes back in
// turn, until the file that comes out is the one the exchange before put in. Removes what is left at `temp`.
void putBack(const fs::path& temp, const fs::path& path, FileIdentity putIn) {
  for (;;) {
    auto goingIn = identityAt(temp);
    if (!goingIn || !exchange(temp, path)) break;
    if (identityAt(temp) == putIn) break;
    putIn = *goingIn;
  }
  ::unlink(temp.c_str());
}

}  // namespace

bool replaceIfStill(const fs::path& path, std::string_view expected, std::string_view content,
                    std::optional<mode_t> mode) {
  FileDescriptor file;
  fs::path temp = writeTemp(path, std::span(&content, 1), mode, Sync::durable, false, file);
  const auto ours = identityAt(temp);
  // Looked at first, so that a change made long before is not put out of place even for a moment.
  if (!ours || !holds(path, expected)) {
    ::unlink(temp.c_str());
    return false;
  }
  if (exchange(temp, path)) {
    if (!holds(temp, expected)) {
      putBack(temp, path, *ours);
      return false;
    }
    ::unlink(temp.c_str());
  } else if (errno != EINVAL || ::rename(temp.c_str(), path.c_str()) != 0) {  // EINVAL: no exchange here
    ::unlink(temp.c_str());
    return false;
  }
  syncFolder(folderOf(path));
  return true;
}

void write(const fs::path& path, std::span<const std::string_view> pieces, std::optional<mode_t> mode, Sync sync) {
  replace(path, pieces, mode, sync, false);
}

int writeKeepingOpen(const fs::path& path, std::span<const std::string_view> pieces, std::optional<mode_t> mode,
                     Sync sync) {
  return replace(path, pieces, mode, sync, true);
}

bool appendIfStillAt(int fd, const fs::path& path, std::string_view data) {
  if (!isFileAt(fd, path)) {
    errno = ESTALE;
    return false;
  }
  return appendWhole(fd, data);
}

bool create(const fs::path& path, std::string_view content, mode_t mode) {
  FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
  if (file.fd < 0 && errno == EEXIST) return false;
  if (file.fd < 0) fail("cannot create", path);
  if (::fchmod(file.fd, mode) != 0 || !writeAll(file.fd, content) || ::fsync(file.fd) != 0 || file.release() != 0) {
    int saved = errno;
    ::unlink(path.c_str());
    errno = saved;
    fail("cannot write", path);
  }
  syncFolder(folderOf(path));
  return true;
}

int openRegularFile(const fs::path& path) { return openRegular(path, 0); }

std::optional<std::string> read(const fs::path& path, std::optional<std::size_t> maxBytes, std::size_t spare) {
  FileDescriptor file{openRegularFile(path)};
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return std::nullopt;
  std::size_t limit = maxBytes.value_or(SIZE_MAX);
  if (static_cast<std::size_t>(info.st_size) > limit) return std::nullopt;
  // The size that stat saw is read straight into the text; what follows (a file that grew, or one of /proc, which
  // reports no size) in small steps. A large buffer on the stack would cost a page fault for each page that it
  // pushes the calls below it into, in processes that live a few milliseconds.
  auto expected = static_cast<std::size_t>(info.st_size);
  std::string content;
  content.reserve(expected + spare);
  content.resize(expected);
  std::size_t filled = 0;
  while (filled < expected) {
    ssize_t n = ::read(file.fd, content.data() + filled, expected - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // shrank while read
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    if (content.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;  // grew while reading
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

void appendLine(const fs::path& path, std::string_view line, mode_t mode) {
  appendLines(path, {std::string(line)}, mode);
}

void appendLines(const fs::path& path, const std::vector<std::string>& lines, mode_t mode) {
  std::string batch;
  for (const auto& line : lines) {
    batch += line;
    batch += '\n';
  }
  FileDescriptor file;
  for (;;) {
    // Non-blocking, so that a named pipe in the file's place is refused instead of filling up and waiting.
    file.fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (file.fd < 0) fail("cannot open", path);
    if (!isRegular(file.fd)) {
      errno = EINVAL;
      fail("not a regular file:", path);
    }
    lockForAppending(file.fd);
    if (isFileAt(file.fd, path)) break;
    // The file was replaced while this appender waited: the batch belongs in the new one.
    ::close(std::exchange(file.fd, -1));
  }
  if (!endsOnFreshLine(file.fd)) batch.insert(batch.begin(), '\n');
  if (!appendWhole(file.fd, batch)) fail("cannot append to", path);
  if (file.release() != 0) fail("cannot close", path);
}

void replaceAppended(const fs::path& path, const std::function<std::optional<std::string>()>& rewrite, mode_t mode) {
  FileDescriptor file;
  for (;;) {
    file.fd = openRegular(path, O_NOFOLLOW);
    if (file.fd < 0) return;
    lockForAppending(file.fd);
    if (isFileAt(file.fd, path)) break;
    ::close(std::exchange(file.fd, -1));  // replaced meanwhile by another rewrite: look at the new file
  }
  auto content = rewrite();
  if (content) write(path, *content, mode);
  // Closing the old file ends the turn; appenders that waited for it find the new file in its place.
}

}  // namespace murvo::AtomicFile
