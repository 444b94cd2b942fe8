#include "Skiffwatch/App/PanelGeometry.hpp"

#include <gtest/gtest.h>

using namespace murvo;
namespace G = murvo::PanelGeometry;

namespace {

ScreenArea area(double x, double y, double width, double height, double topReserve = 0) {
  return {QRectF(x, y, width, height), QRectF(x, y + topReserve, width, height - topReserve)};
}

ScreenLayout layoutOf(std::vector<ScreenArea> screens) {
  ScreenLayout layout{screens, std::nullopt};
  if (!screens.empty()) layout.main = screens.front();
  return layout;
}

TEST(PanelGeometry, FirstStartSizeAndPlaceFollowTheFirstDisplay) {
  struct Case {
    ScreenLayout layout;
    QRectF expected;
  };
  std::vector<Case> cases = {
      // 1600 / 5 = 320 < 380; 1000 / 2 = 500; 16 in from the top right of the visible frame (below a 30 bar).
      {layoutOf({area(0, 0, 1600, 1000, 30)}), QRectF(1600 - 16 - 380, 46, 380, 485)},
      {layoutOf({area(0, 0, 2560, 1440)}), QRectF(2560 - 16 - 512, 16, 512, 720)},
      // No display: the assumed 1440 × 900 frame.
      {layoutOf({}), QRectF(1440 - 16 - 380, 16, 380, 450)},
  };
  for (const Case& c : cases) EXPECT_EQ(G::firstStartFrame(c.layout), c.expected);
}

TEST(PanelGeometry, DockingSideIsTheNearerEdgeOfTheDisplayHoldingTheCentre) {
  ScreenLayout two = layoutOf({area(0, 0, 1000, 800), area(1000, 0, 1000, 800)});
  EXPECT_TRUE(G::nearLeftEdge(QRectF(100, 0, 200, 300), two));
  EXPECT_FALSE(G::nearLeftEdge(QRectF(700, 0, 200, 300), two));
  // Its centre lies on the second display: docked by that display's edges.
  EXPECT_TRUE(G::nearLeftEdge(QRectF(950, 0, 200, 300), two));
  EXPECT_FALSE(G::nearLeftEdge(QRectF(1800, 0, 150, 300), two));
  // Equal gaps count as right.
  EXPECT_FALSE(G::nearLeftEdge(QRectF(400, 0, 200, 300), two));
  EXPECT_FALSE(G::nearLeftEdge(QRectF(10, 10, 50, 50), layoutOf({})));
}

TEST(PanelGeometry, ClampingMovesIntoTheVisibleFrameAndNeverResizes) {
  ScreenLayout one = layoutOf({area(0, 0, 1600, 1000, 30)});
  EXPECT_EQ(G::clamped(QRectF(1500, 900, 300, 300), one), QRectF(1300, 700, 300, 300));
  EXPECT_EQ(G::clamped(QRectF(-50, 0, 300, 300), one), QRectF(0, 30, 300, 300));
  // Larger than the display: the right and the top edge lie on the display's.
  EXPECT_EQ(G::clamped(QRectF(10, 100, 2000, 1200), one), QRectF(1600 - 2000, 30, 2000, 1200));
  EXPECT_EQ(G::clamped(QRectF(5000, 5000, 10, 10), layoutOf({})), QRectF(5000, 5000, 10, 10));
}

// A display of 960 × 540 points is what a 1920 × 1080 monitor shows at twice the scale.
TEST(PanelGeometry, FittingShrinksAFrameToItsDisplayBeforeMovingItThere) {
  ScreenLayout scaled = layoutOf({area(0, 0, 960, 540, 30)});
  struct Case {
    QRectF frame, expected;
  };
  const Case cases[] = {
      {{524, 16, 420, 660}, {524, 30, 420, 510}},    // the wide panel's default height: cut to the display's
      {{800, 16, 420, 400}, {540, 30, 420, 400}},    // a fitting size is kept; only the place changes
      {{-40, 100, 1200, 800}, {0, 30, 960, 510}},    // larger both ways
      {{100, 100, 300, 200}, {100, 100, 300, 200}},  // inside already
  };
  for (const Case& c : cases) EXPECT_EQ(G::fitted(c.frame, scaled), c.expected) << c.frame.x() << "," << c.frame.y();
  EXPECT_EQ(G::fitted(QRectF(5000, 5000, 3000, 3000), layoutOf({})), QRectF(5000, 5000, 3000, 3000));
}

TEST(PanelGeometry, ModesKeepTheTopEdgeAndTheDockedSide) {
  QRectF wide(1000, 50, 420, 660);
  EXPECT_EQ(G::narrowFrame(wide, false, 300), QRectF(1420 - 56, 50, 56, 300));
  EXPECT_EQ(G::narrowFrame(wide, true, 300), QRectF(1000, 50, 56, 300));
  QRectF strip(1364, 50, 56, 300);
  EXPECT_EQ(G::wideFrame(strip, false, QSizeF(500, 700)), QRectF(1420 - 500, 50, 500, 700));
  EXPECT_EQ(G::wideFrame(strip, true, QSizeF(500, 700)), QRectF(1364, 50, 500, 700));
}

TEST(PanelGeometry, WhenDisplaysChangeThePanelGoesOntoTheDisplayHoldingItAtItsDockedEdge) {
  ScreenLayout wide = layoutOf({area(0, 0, 2600, 1000)});
  ScreenLayout split = layoutOf({area(0, 0, 1300, 1000), area(1300, 0, 1300, 1000)});
  ScreenLayout narrowRight = layoutOf({area(0, 0, 2400, 1000), area(2400, 0, 200, 1000)});
  ScreenLayout three = layoutOf({area(0, 0, 1300, 1000), area(1300, 0, 1300, 1000), area(2600, 0, 1300, 1000)});
  ScreenLayout barred = layoutOf({area(0, 0, 1300, 1000, 30), area(1300, 0, 1300, 1000, 30)});
  struct Case {
    std::string name;
    QRectF frame;
    ScreenLayout before, after;
    QRectF expected;
  };
  std::vector<Case> cases = {
      // Docked 16 in from the first display's right edge: after the merge, 16 in from the wide one's, not mid-way.
      {"merged", QRectF(864, 16, 420, 660), split, wide, QRectF(2164, 16, 420, 660)},
      // Its centre lies on the wider part of a split: that display's right edge, whole on it.
      {"straddling", QRectF(2164, 16, 420, 660), wide, narrowRight, QRectF(1964, 16, 420, 660)},
      // Docked left on the second display: its left gap stays.
      {"left", QRectF(1340, 100, 56, 300), split, wide, QRectF(40, 100, 56, 300)},
      // A bar appears at the top: the gap below the top of the free area stays.
      {"bar", QRectF(864, 16, 420, 660), split, barred, QRectF(864, 46, 420, 660)},
      // On a display that went: onto the main one, at the same distance from its right edge.
      {"gone", QRectF(2164, 16, 420, 660), split, layoutOf({area(0, 0, 1300, 1000)}), QRectF(864, 16, 420, 660)},
      // The rightmost of three displays went: onto the middle one, the nearest, at its right edge; a strip docked
      // left on it goes to the nearest one's left edge.
      {"gone of three", QRectF(3824, 16, 56, 300), three, split, QRectF(2524, 16, 56, 300)},
      {"gone of three, left", QRectF(2600, 16, 56, 300), three, split, QRectF(1300, 16, 56, 300)},
      // Unchanged displays leave it where it is.
      {"same", QRectF(500, 200, 420, 660), split, split, QRectF(500, 200, 420, 660)},
      // No display: as it is.
      {"none", QRectF(500, 200, 420, 660), split, layoutOf({}), QRectF(500, 200, 420, 660)},
  };
  for (const Case& c : cases) EXPECT_EQ(G::replacedOnDisplays(c.frame, c.before, c.after), c.expected) << c.name;
}

TEST(PanelGeometry, StripHeightFollowsItsContentWithinBounds) {
  QRectF visible(0, 0, 1600, 1000);
  EXPECT_EQ(G::narrowHeight(90, visible), 160);
  EXPECT_EQ(G::narrowHeight(400, visible), 400);
  EXPECT_EQ(G::narrowHeight(2000, visible), 980);
  EXPECT_EQ(G::narrowHeight(50, std::nullopt), 160);
  EXPECT_EQ(G::narrowHeight(5000, std::nullopt), 980);
}

TEST(PanelGeometry, TheRepairRaisesOnlyTooLowSavedFramesAndKeepsTheirTop) {
  ScreenLayout one = layoutOf({area(0, 0, 1600, 1000)});
  // Half of 1000 is 500; 300 is below 0.8 × 500.
  EXPECT_EQ(G::repairedWideFrame(QRectF(100, 80, 420, 300), one), QRectF(100, 80, 420, 500));
  EXPECT_EQ(G::repairedWideFrame(QRectF(100, 80, 420, 400), one), std::nullopt);
  // A small display still gets at least 420; no display counts as 900 high.
  EXPECT_EQ(G::repairedWideFrame(QRectF(0, 0, 420, 300), layoutOf({area(0, 0, 800, 600)})), QRectF(0, 0, 420, 420));
  EXPECT_EQ(G::repairedWideFrame(QRectF(0, 0, 420, 300), layoutOf({})), QRectF(0, 0, 420, 450));
}

TEST(PanelGeometry, TheFlyoutOpensAwayFromTheDockedEdgeBesideTheHoveredTile) {
  ScreenLayout one = layoutOf({area(0, 0, 1600, 1000)});
  QRectF stripRight(1500, 100, 56, 400);
  EXPECT_EQ(G::flyoutFrame(stripRight, false, 60, QSizeF(300, 120), one), QRectF(1500 - 8 - 300, 154, 300, 120));
  QRectF stripLeft(20, 100, 56, 400);
  EXPECT_EQ(G::flyoutFrame(stripLeft, true, 60, QSizeF(300, 120), one), QRectF(84, 154, 300, 120));
  // Pushed back inside the display at its bottom edge.
  EXPECT_EQ(G::flyoutFrame(QRectF(20, 700, 56, 300), true, 280, QSizeF(300, 120), one), QRectF(84, 880, 300, 120));
  // Taller than the display (a large scale): as high as the display, on it.
  ScreenLayout scaled = layoutOf({area(0, 0, 960, 540)});
  EXPECT_EQ(G::flyoutFrame(QRectF(884, 20, 56, 500), false, 200, QSizeF(300, 700), scaled), QRectF(576, 0, 300, 540));
}

TEST(PanelGeometry, SnapshotSizeNeedsTwoNumbersJoinedByALowerCaseX) {
  struct Case {
    std::optional<std::string> value;
    std::optional<QSizeF> expected;
  };
  std::vector<Case> cases = {
      {"900x700", QSizeF(900, 700)},
      {"480x720", QSizeF(480, 720)},
      {"480.5x720", QSizeF(480.5, 720)},
      {"x480xx720x", QSizeF(480, 720)},  // empty pieces are dropped
      {"480X720", std::nullopt},
      {"480x", std::nullopt},
      {"480x720x1", std::nullopt},
      {"abcx720", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"infx720", std::nullopt},
      {" 480x720", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(G::parseSnapshotSize(c.value), c.expected) << c.value.value_or("(none)");
}

}  // namespace
