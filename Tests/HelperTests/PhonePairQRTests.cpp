#include <gtest/gtest.h>

#include <qrencode.h>

#include "Base/Text.hpp"
#include "RelayHost/PairingQR.hpp"
#include "wayfell/PhoneLink/RelayPair.hpp"

namespace murvo {
namespace {

using Modules = std::vector<std::vector<bool>>;

// Reads a plain block back into modules: every cell holds an upper and a lower module, light ones drawn as ink.
Modules readPlain(const std::string& block) {
  Modules rows;
  for (const auto& line : Text::splitLines(block)) {
    if (line.empty()) continue;
    std::u32string cells = Text::toUTF32(line.substr(2));
    std::vector<bool> upper, lower;
    for (char32_t cell : cells) {
      upper.push_back(cell == U'▄' || cell == U' ');
      lower.push_back(cell == U'▀' || cell == U' ');
    }
    rows.push_back(upper);
    rows.push_back(lower);
  }
  return rows;
}

TEST(PhonePairQR, ModulesAreLibqrencodesSymbolAtLevelLow) {
  const std::string link = "murvo://pair?c=abc&k=def&s=ghi&n=box";
  auto modules = PairingQR::modules(link, PairingQR::Correction::low);
  ASSERT_TRUE(modules);
  QRcode* code = QRcode_encodeString8bit(link.c_str(), 0, QR_ECLEVEL_L);
  ASSERT_NE(code, nullptr);
  ASSERT_EQ(static_cast<int>(modules->size()), code->width);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) EXPECT_EQ((*modules)[y][x], bool(code->data[y * code->width + x] & 1));
  }
  QRcode_free(code);
}

TEST(PhonePairQR, PlainBlockFramesTheSymbolAndReadsBack) {
  auto modules = PairingQR::modules("hi", PairingQR::Correction::low);
  ASSERT_TRUE(modules);
  ASSERT_EQ(modules->size(), 21u);
  std::string block = RelayPair::qrBlock(*modules, false);
  EXPECT_EQ(block.find('\x1b'), std::string::npos);
  auto lines = Text::splitLines(block);
  ASSERT_EQ(lines.back(), "");  // the block ends with a line end
  lines.pop_back();
  ASSERT_EQ(lines.size(), 13u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.substr(0, 2), "  ");
    EXPECT_EQ(Text::length(line), 27u);
  }
  // Two light modules around, three below (the last line's lower half lies outside the symbol).
  Modules read = readPlain(block);
  ASSERT_EQ(read.size(), 26u);
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 25; ++x) {
      int sx = x - 2, sy = y - 2;
      bool inside = sx >= 0 && sy >= 0 && sx < 21 && sy < 21;
      EXPECT_EQ(read[y][x], inside && (*modules)[sy][sx]) << x << "," << y;
    }
  }
}

TEST(PhonePairQR, ColourBlockUsesHalfBlocksWithForegroundAndBackground) {
  Modules modules(21, std::vector<bool>(21, false));
  modules[0][0] = true;  // upper half of the second line's third cell
  modules[1][1] = true;  // lower half of the second line's fourth cell
  std::string block = RelayPair::qrBlock(modules, true);
  auto lines = Text::splitLines(block);
  ASSERT_GE(lines.size(), 2u);
  const std::string light = "\x1b[97;107m▀";
  EXPECT_EQ(
      lines[1], "  " + light + light + "\x1b[30;107m▀" + "\x1b[97;40m▀" + [&] {
        std::string rest;
        for (int i = 0; i < 21; ++i) rest += light;
        return rest;
      }() + "\x1b[0m");
}

TEST(PhonePairQR, TextTooLongForAQRCode) {
  EXPECT_FALSE(PairingQR::modules(std::string(4000, 'x'), PairingQR::Correction::low));
}

}  // namespace
}  // namespace murvo
