// The arrangement geometry: grids, the shares of the displays, the room beside the panel, whole bounds.
#include <gtest/gtest.h>

#include "Platform/Arranger.hpp"

using namespace murvo;

namespace {

// Each row is x, y, width and height, unlike the edges that Arranger::bounds returns.
std::vector<QRectF> rects(std::initializer_list<std::array<double, 4>> xywh) {
  std::vector<QRectF> result;
  for (const auto& r : xywh) result.emplace_back(r[0], r[1], r[2], r[3]);
  return result;
}

}  // namespace

TEST(Arranger, GridRowsFillFromTheTopAndALastShortRowHasWiderCells) {
  // The sizes divide without a remainder: three cells in a row are (1212 - 12) / 3 = 400 wide, two
  // are (1212 - 6) / 2 = 603, and two rows are (606 - 6) / 2 = 300 high. Five cells show both
  // widths, with three above two.
  const QRectF area(100, 50, 1212, 606);  // room for gaps of 6 between cells and rows
  struct Case {
    int n;
    std::vector<QRectF> cells;
  };
  const Case cases[] = {
      {0, {}},
      {-2, {}},
      {1, rects({{100, 50, 1212, 606}})},
      {3, rects({{100, 50, 400, 606}, {506, 50, 400, 606}, {912, 50, 400, 606}})},
      {4, rects({{100, 50, 603, 300}, {709, 50, 603, 300}, {100, 356, 603, 300}, {709, 356, 603, 300}})},
      {5, rects({{100, 50, 400, 300},
                 {506, 50, 400, 300},
                 {912, 50, 400, 300},
                 {100, 356, 603, 300},
                 {709, 356, 603, 300}})},
  };
  for (const auto& c : cases) EXPECT_EQ(Arranger::grid(c.n, area), c.cells) << c.n;
}

TEST(Arranger, GridOfNineIsThreeByThreeAndOfTenHasRowsOfFourFourTwo) {
  // Three columns are (1218 - 12) / 3 = 402 wide, four would be (1218 - 18) / 4 = 300, and three
  // rows are (912 - 12) / 3 = 300 high.
  const QRectF area(0, 0, 1218, 912);
  auto nine = Arranger::grid(9, area);
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(nine[0], QRectF(0, 0, 402, 300));
  EXPECT_EQ(nine[4], QRectF(408, 306, 402, 300));
  EXPECT_EQ(nine[8], QRectF(816, 612, 402, 300));
  auto ten = Arranger::grid(10, area);
  ASSERT_EQ(ten.size(), 10u);
  // Cells 3 and 4 lie on either side of the first row break, which shows that the first row holds
  // four. The last two cells then share the full width: (1218 - 6) / 2 = 606.
  EXPECT_EQ(ten[3].top(), 0);
  EXPECT_EQ(ten[4].top(), 306);
  EXPECT_EQ(ten[8], QRectF(0, 612, 606, 300));
  EXPECT_EQ(ten[9], QRectF(612, 612, 606, 300));
}

TEST(Arranger, DisplaysTakeWindowsByAreaAndTheRestGoesToTheLargestLaterOnesFirst) {
  // The big display is twice as wide and twice as high, so it has four times the area. Of three
  // windows its share is 2.4 and the left one's 0.6; whole parts give 2 and 0, and the remaining
  // window goes to the larger display.
  const QRectF left(0, 0, 1012, 612), right(1012, 0, 1012, 612), big(2024, 0, 2024, 1224);
  struct Case {
    const char* what;
    int count;
    std::vector<QRectF> displays;
    std::vector<int> perDisplayLeft;  // how many cells start on each display, in display order
  };
  const Case cases[] = {
      {"equal areas, 3 windows: the later display takes the extra one", 3, {left, right}, {1, 2}},
      {"areas 1 : 4, 3 windows: all on the larger display", 3, {left, big}, {0, 3}},
      {"three equal displays, 7 windows", 7, {left, right, QRectF(2024, 0, 1012, 612)}, {2, 2, 3}},
      {"one display", 2, {left}, {2}},
  };
  for (const auto& c : cases) {
    auto frames = Arranger::frames(c.count, c.displays, std::nullopt);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.count)) << c.what;
    // The index only moves forward, so this count relies on frames coming in display order and on
    // each centre lying on one of the displays. Centres are used because neighbouring displays
    // share an edge, which would count as part of both.
    std::vector<int> counted(c.displays.size(), 0);
    std::size_t display = 0;
    for (const auto& frame : frames) {
      while (!c.displays[display].contains(frame.center())) ++display;  // cells come display by display
      ++counted[display];
    }
    EXPECT_EQ(counted, c.perDisplayLeft) << c.what;
  }
}

TEST(Arranger, FramesOfNothingAreEmpty) {
  EXPECT_TRUE(Arranger::frames(0, {QRectF(0, 0, 100, 100)}, std::nullopt).empty());
  EXPECT_TRUE(Arranger::frames(3, {}, std::nullopt).empty());
  // A display without width has no area to take a share by, so it gets no cells even though two
  // windows are asked for.
  EXPECT_TRUE(Arranger::frames(2, {QRectF(0, 0, 0, 700)}, std::nullopt).empty());
}

TEST(Arranger, ThreeWindowsOnOneDisplayFormOneRowInsideTheInsetVisibleFrame) {
  // The inset leaves 1920 × 988 starting at 6, 36, and three cells with two gaps are (1920 - 12) /
  // 3 = 636 wide. The top offset of 30 is kept.
  auto frames = Arranger::frames(3, {QRectF(0, 30, 1932, 1000)}, std::nullopt);
  EXPECT_EQ(frames, rects({{6, 36, 636, 988}, {648, 36, 636, 988}, {1290, 36, 636, 988}}));
}

TEST(Arranger, CellsKeepClearOfThePanelOnTheSideWithMoreRoom) {
  const QRectF display(0, 0, 1612, 1012);  // inset: 6, 6, 1600 × 1000
  struct Case {
    const char* what;
    QRectF panel;
    QRectF room;  // the one cell of a single window
  };
  // The panel's centre decides the side. In the centred case it is 706 + 100 = 806, exactly half
  // of 1612, and the cells go left, ending at 706 - 6 = 700 and so 694 wide. In the fifth case
  // only 138 would remain on the left, so the minimum of 300 wins and the cell reaches under the
  // panel. In the last one the cell runs from 1506 to 1806, beyond the display.
  const Case cases[] = {
      {"panel on the right half: cells end 6 before it", QRectF(1200, 100, 300, 500), QRectF(6, 6, 1188, 1000)},
      {"panel on the left half: cells start 6 after it", QRectF(100, 100, 300, 500), QRectF(406, 6, 1200, 1000)},
      {"panel centred: counts as the right half", QRectF(706, 0, 200, 300), QRectF(6, 6, 694, 1000)},
      {"panel off the display: nothing changes", QRectF(2000, 0, 300, 500), QRectF(6, 6, 1600, 1000)},
      {"no room beside it: still 300 wide", QRectF(150, 0, 1400, 500), QRectF(6, 6, 300, 1000)},
      {"no room on its right: 300 wide past the edge", QRectF(0, 0, 1500, 500), QRectF(1506, 6, 300, 1000)},
  };
  for (const auto& c : cases) {
    // A single window fills all the room there is, so its frame shows the room directly.
    EXPECT_EQ(Arranger::frames(1, {display}, c.panel), std::vector<QRectF>{c.room}) << c.what;
  }
}

// The edges are rounded, not the size: x = 0.5 with width 1 ends at 1.5 and gives 1 and 2. Below
// zero, -0.5 becomes -1 and -2.5 becomes -3, while the far edges -0.3 and -2.1 go to the nearest
// whole numbers, 0 and -2.
TEST(Arranger, BoundsAreWholeEdgesWithHalvesRoundedAwayFromZero) {
  using B = std::array<int, 4>;
  EXPECT_EQ(Arranger::bounds(QRectF(100, 200, 800, 600)), (B{100, 200, 900, 800}));
  EXPECT_EQ(Arranger::bounds(QRectF(0.5, 1.5, 1, 1)), (B{1, 2, 2, 3}));
  EXPECT_EQ(Arranger::bounds(QRectF(-0.5, -2.5, 0.2, 0.4)), (B{-1, -3, 0, -2}));
}
