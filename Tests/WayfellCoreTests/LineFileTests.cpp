#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "Support/TempHome.hpp"
#include "WayfellCore/LineFile.hpp"

namespace murvo {
namespace {

using test::TempHome;

// The lines handed out, last first, until `wanted` of them were taken (all without a limit).
std::optional<std::vector<std::string>> fromEnd(const std::filesystem::path& file,
                                                std::size_t wanted = std::numeric_limits<std::size_t>::max()) {
  std::vector<std::string> lines;
  bool read = LineFile::forEachLineFromEnd(file, [&](std::string_view line) {
    lines.emplace_back(line);
    return lines.size() < wanted;
  });
  if (!read) return std::nullopt;
  return lines;
}

TEST(LineFile, LinesComeFromTheEndUntilTheReaderHasEnough) {
  TempHome home;
  const auto file = home.path() / "lines.jsonl";
  const std::string longLine(200000, 'l');  // spans several of the reader's steps
  const struct {
    std::string content;
    std::size_t wanted;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb\nc\n", 100, {"c", "b", "a"}},
      {"a\nb\nc", 100, {"c", "b", "a"}},
      {"\n\na\n\n\nb\n\n", 100, {"b", "a"}},
      {"a\n\xff\xfe\nb\n", 100, {"b", "a"}},
      {"a\nb\nc\n", 2, {"c", "b"}},
      {"first\n" + longLine + "\nlast\n", 100, {"last", longLine, "first"}},
      {"", 100, {}},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(fromEnd(file, c.wanted), c.lines) << c.content.substr(0, 40);
  }
  EXPECT_EQ(fromEnd(home.path() / "missing.jsonl"), std::nullopt);
}

// A line file grown far beyond its pruning size: only its last LineFile::maxTailBytes are looked at, and the line
// cut at that boundary is left out rather than handed out in part.
TEST(LineFile, OnlyTheEndOfAHugeFileIsRead) {
  TempHome home;
  const auto file = home.path() / "events.jsonl";
  {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string head = "head\n";
    const std::string tail = "\n" + std::string(LineFile::maxTailBytes, 'z') + "\nx\ny\n";
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const off_t size = off_t{1} << 32;  // sparse: four gigabytes of which the disk holds the ends
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  EXPECT_EQ(fromEnd(file), (std::vector<std::string>{"y", "x"}));
}

}  // namespace
}  // namespace murvo
