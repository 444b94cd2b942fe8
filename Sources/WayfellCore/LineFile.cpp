#include "WayfellCore/LineFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "Base/AtomicFile.hpp"
#include "Base/Text.hpp"

namespace murvo::LineFile {

namespace {

constexpr std::size_t chunkBytes = 64 * 1024;

// Reads `size` bytes at `offset`, retrying after interrupts and short reads; false when the file ends before.
bool readAt(int fd, char* into, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, into, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

std::string encode(const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool forEachLineFromEnd(const std::filesystem::path& url, const std::function<bool(std::string_view)>& visit) {
  const int fd = AtomicFile::openRegularFile(url);
  if (fd < 0) return false;
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  // The window of the file's last bytes is filled from its end, one chunk at a time, and lines are handed out as
  // soon as their start has been read: the bytes before the last line needed are never read.
  const auto size = static_cast<std::size_t>(info.st_size);
  const std::size_t windowSize = std::min(size, maxTailBytes);
  const std::size_t windowStart = size - windowSize;
  const std::unique_ptr<char[]> window(new char[windowSize]);
  auto offer = [&](std::size_t begin, std::size_t end) {
    std::string_view line(window.get() + begin, end - begin);
    return line.empty() || !Text::isValidUTF8(line) || visit(line);
  };
  std::size_t readFrom = windowSize;  // window offsets: bytes from here on are read
  std::size_t lineEnd = windowSize;   // the end of the line whose start is looked for
  while (readFrom > 0) {
    const std::size_t count = std::min(chunkBytes, readFrom);
    readFrom -= count;
    if (!readAt(fd, window.get() + readFrom, count, static_cast<off_t>(windowStart + readFrom))) return true;
    // Only the new chunk is searched: the bytes after it hold no line feed before lineEnd.
    for (std::size_t end = std::min(lineEnd, readFrom + count); end > readFrom;) {
      const void* found = ::memrchr(window.get() + readFrom, '\n', end - readFrom);
      if (!found) break;
      const auto feed = static_cast<std::size_t>(static_cast<const char*>(found) - window.get());
      if (!offer(feed + 1, lineEnd)) return true;
      lineEnd = end = feed;
    }
  }
  // The window's first line is whole only when the window starts at the start of the file.
  if (windowStart == 0) offer(0, lineEnd);
  return true;
}

void append(const std::filesystem::path& url, const std::vector<std::string>& lines) {
  try {
    AtomicFile::appendLines(url, lines);
  } catch (const std::exception&) {
  }
}

void replace(const std::filesystem::path& url,
             const std::function<std::optional<std::vector<std::string>>()>& rewrite) {
  try {
    AtomicFile::replaceAppended(url, [&]() -> std::optional<std::string> {
      auto lines = rewrite();
      if (!lines) return std::nullopt;
      std::string content;
      for (const auto& line : *lines) content.append(line).push_back('\n');
      return content;
    });
  } catch (const std::exception&) {
  }
}

std::optional<std::uintmax_t> size(const std::filesystem::path& url) {
  std::error_code ec;
  auto bytes = std::filesystem::file_size(url, ec);
  if (ec) return std::nullopt;
  return bytes;
}

}  // namespace murvo::LineFile
