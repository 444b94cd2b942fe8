// The payload framing: streams any LZFSE decoder reads, and what the reader refuses.
#include <gtest/gtest.h>

#include "MurvoKit/LzfseFrames.hpp"

using namespace murvo;

TEST(LzfseFrames, WritesStoredBlocksWithTheirLittleEndianCountAndTheEndMark) {
  // The length is given because the count contains zero bytes, at which a plain literal would end:
  // 4 for the mark, 4 for the count, 3 for the text, 4 for the end mark. The literal is split so
  // that "abc" is not read as hex digits of the last escape.
  EXPECT_EQ(LzfseFrames::frame("abc"), std::string("bvx-\x03\x00\x00\x00"
                                                   "abc"
                                                   "bvx$",
                                                   15));
  EXPECT_EQ(LzfseFrames::frame(""), "bvx$");
  // Three full blocks and one of 5 bytes, each with an 8-byte header. The 'y' opens the second
  // block, so misplaced blocks would show.
  std::string large(3 * (1 << 20) + 5, 'x');
  large[1 << 20] = 'y';
  std::string stream = LzfseFrames::frame(large);
  EXPECT_EQ(stream.size(), large.size() + 4 * 8 + 4) << "four blocks of at most 1 MiB";
  EXPECT_EQ(LzfseFrames::unframe(stream), large);
}

TEST(LzfseFrames, RefusesCompressedCutOrTrailingStreams) {
  // The text has 7 bytes, so the cut at 10 below leaves the 8-byte header and 2 of them.
  std::string good = LzfseFrames::frame("{\"a\":1}");
  struct Case {
    std::string stream;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {good.substr(0, good.size() - 1), "end mark cut"},
      {good.substr(0, 10), "block cut"},
      {good + "x", "bytes after the end"},
      {std::string("bvx2\x07\x00\x00\x00", 8) + std::string(40, '\0') + "bvx$", "a compressed block"},
      {std::string("bvxn\x07\x00\x00\x00", 8) + "bvx$", "a fast-compressed block"},
      {"{\"a\":1}", "plain JSON"},
  };
  for (const auto& each : cases) EXPECT_EQ(LzfseFrames::unframe(each.stream), std::nullopt) << each.why;
}
