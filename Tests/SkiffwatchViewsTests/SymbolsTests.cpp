/*
 * Checks that every symbol name in the table is mapped once, has its code point in the icon font
 * and leaves visible pixels. Drawings are made on a transparent 40 by 40 image and judged by alpha
 * alone, so blankness and likeness depend on coverage, not colour. The icon font has to be
 * installed on the machine running the tests.
 */
#include <gtest/gtest.h>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cstdlib>
#include <set>

#include "Skiffwatch/Views/Controls/Symbols.hpp"

using namespace murvo;

namespace {

QImage drawn(std::string_view name) {
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Symbols::draw(painter, QRectF(0, 0, 40, 40), name, 24, Qt::black);
  return image;
}

bool blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return false;
    }
  }
  return true;
}

// The share of pixels whose coverage differs clearly between two drawings (anti-aliasing differs a little).
double difference(const QImage& a, const QImage& b) {
  int differing = 0;
  int drawnPixels = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      int alphaA = qAlpha(a.pixel(x, y));
      int alphaB = qAlpha(b.pixel(x, y));
      if (alphaA > 0 || alphaB > 0) ++drawnPixels;
      // Alpha 255 against 159 differs by exactly 96 and does not count yet.
      if (std::abs(alphaA - alphaB) > 96) ++differing;
    }
  }
  // With 200 pixels painted in either image and 60 of them differing, the share is 0.3; two blank
  // images give 0 instead of a division by zero.
  return drawnPixels == 0 ? 0 : static_cast<double>(differing) / drawnPixels;
}

}  // namespace

TEST(Symbols, EveryMappedGlyphIsInTheInstalledFont) {
  QFont font = Symbols::font(12);
  // Qt silently substitutes another family for a missing one, so QFontInfo is asked which font is
  // really used.
  ASSERT_EQ(QFontInfo(font).family(), "Material Icons") << "fonts-material-design-icons-iconfont is not installed";
  QFontMetricsF metrics(font);
  std::set<std::string_view> names;
  for (const auto& glyph : Symbols::table()) {
    EXPECT_TRUE(names.insert(glyph.name).second) << "mapped twice: " << glyph.name;
    EXPECT_TRUE(metrics.inFontUcs4(glyph.codepoint)) << glyph.name << " → " << glyph.icon;
    EXPECT_FALSE(blank(drawn(glyph.name))) << glyph.name;
  }
}

TEST(Symbols, UnknownNamesDrawNothing) {
  EXPECT_FALSE(Symbols::glyph("no.such.symbol"));
  EXPECT_TRUE(blank(drawn("no.such.symbol")));
  ASSERT_TRUE(Symbols::glyph("magnifyingglass"));
  EXPECT_EQ(Symbols::glyph("magnifyingglass")->icon, "search");
}

TEST(Symbols, TurnedGlyphsAreTheirBaseGlyphTurned) {
  QImage right = drawn("arrow.right.to.line");
  QImage left = drawn("arrow.left.to.line");
  EXPECT_LT(difference(left, right.mirrored(true, false)), 0.05);
  // Without this a glyph drawn unturned could pass if it were symmetric.
  EXPECT_GT(difference(left, right), 0.3);
}
