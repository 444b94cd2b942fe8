#include "WayfellCore/LineSplitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace murvo;

namespace {

// The lines of the reads and, with `ended`, of the stream's end; a dropped line shows as "<dropped>".
std::vector<std::string> linesOf(LineSplitter& splitter, const std::vector<std::string>& reads, bool ended) {
  std::vector<std::string> lines;
  auto line = [&](std::string_view text) { lines.emplace_back(text); };
  auto dropped = [&](std::string_view) { lines.emplace_back("<dropped>"); };
  for (const std::string& read : reads) splitter.append(read, line, dropped);
  if (ended) splitter.finish(line, dropped);
  return lines;
}

}  // namespace

TEST(LineSplitter, ADroppedLineIsReportedInItsPlaceOnceItsEndArrives) {
  LineSplitter splitter(5);
  EXPECT_EQ(linesOf(splitter, {"ok\n12345", "6789", "\nnext\n"}, false),
            (std::vector<std::string>{"ok", "<dropped>", "next"}));
  EXPECT_EQ(splitter.dropped(), 1u);
  EXPECT_EQ(splitter.buffered(), 0u);
}

TEST(LineSplitter, TheEndOfTheStreamGivesTheLastLineWithoutALineFeed) {
  struct Case {
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"one\ntw", "o"}, {"one", "two"}},
      {{"one\n"}, {"one"}},                              // nothing after the last line feed: no empty line
      {{"one\n", "toolongline"}, {"one", "<dropped>"}},  // a too long unfinished line is still reported
      {{""}, {}},
  };
  for (const Case& c : cases) {
    LineSplitter splitter(5);
    EXPECT_EQ(linesOf(splitter, c.reads, true), c.lines) << c.reads.front();
    EXPECT_EQ(splitter.buffered(), 0u);
  }
}
