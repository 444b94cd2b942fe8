// The real application under Xvfb: where the panel appears, how it changes mode, what it remembers, a second
// start, and the developer harness's runs.
#include <gtest/gtest.h>

#include "AppWorld.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

using Bounds = std::array<int, 4>;

// Xvfb of 1600 × 1000 without a window manager: the whole screen is the visible frame.
TEST(Application, FirstStartShowsTheWidePanelAtTheTopRightAndTheSettings) {
  AppWorld world;
  auto app = world.start();
  // The first-start frame (380 × 500, 16 in from the top right) grows to the wide size from its right edge.
  EXPECT_EQ(world.settledPanelBounds(), (Bounds{1600 - 16 - 420, 16, 1600 - 16, 16 + 660}));
  // No project roots yet: the settings open, and the setup assistant half a second later.
  EXPECT_TRUE(eventually([&] { return world.display().windowBounds("dunmerrow Murvo \u2013 Settings").has_value(); }));
  EXPECT_TRUE(eventually([&] { return world.display().windowBounds("Set up dunmerrow Murvo").has_value(); }));
  EXPECT_EQ(world.preference("migratedFromSkiffwatch").toBool(), true);
}

TEST(Application, TheStripKeepsTheTopEdgeAndTheNearerSideOfTheWidePanel) {
  struct Case { std::string saved; int left; int top; };
  for (const Case& c : {Case{"100 50 500 700", 100, 50}, Case{"1000 80 500 700", 1500 - 56, 80}}) {
    AppWorld world;
    world.writePreferences("[General]\nwayfellFrameFix2=true\npanelMode=narrow\nwayfellWideFrame=@Rect(" + c.saved + ")\n");
    auto app = world.start();
    auto bounds = world.settledPanelBounds();
    ASSERT_TRUE(bounds) << c.saved;
    EXPECT_EQ((*bounds)[0], c.left) << c.saved;
    EXPECT_EQ((*bounds)[1], c.top) << c.saved;
    EXPECT_EQ((*bounds)[2] - (*bounds)[0], 56) << c.saved;
    EXPECT_GE((*bounds)[3] - (*bounds)[1], 160) << c.saved;
    // The strip is never remembered as the wide panel.
    EXPECT_EQ(world.preference("wayfellWideFrame").toRect(), QRect(c.left == 100 ? 100 : 1000, c.top, 500, 700));
  }
}

TEST(Application, MovingTheWidePanelStoresItsFrame) {
  AppWorld world;
  auto app = world.start();
  ASSERT_TRUE(world.settledPanelBounds());
  world.display().run({"xdotool", "search", "--name", "^dunmerrow Murvo$", "windowmove", "300", "200"});
  EXPECT_TRUE(eventually([&] { return world.preference("wayfellWideFrame").toRect() == QRect(300, 200, 420, 660); }))
      << world.preference("wayfellWideFrame").toString().toStdString();
}

TEST(Application, ATooLowSavedFrameIsRepairedOnce) {
  {
    AppWorld world;
    world.writePreferences("[General]\nwayfellWideFrame=@Rect(100 80 420 300)\n");
    auto app = world.start();
    // Half of the 1000-high display is 500; the top edge stays.
    EXPECT_EQ(world.settledPanelBounds(), (Bounds{100, 80, 520, 580}));
    EXPECT_TRUE(world.preference("wayfellFrameFix2").toBool());
  }
  {
    AppWorld world;
    world.writePreferences("[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(100 80 420 300)\n");
    auto app = world.start();
    EXPECT_EQ(world.settledPanelBounds(), (Bounds{100, 80, 520, 380}));
  }
}

TEST(Application, ASecondStartShowsTheFirstInstancesPanelAndEnds) {
  AppWorld world;
  auto first = world.start();
  ASSERT_TRUE(world.settledPanelBounds());
  auto viewable = [&] {
    return world.display().run({"xwininfo", "-name", panelTitle}).find("IsViewable") != std::string::npos;
  };
  world.display().run({"xdotool", "search", "--name", "^dunmerrow Murvo$", "windowunmap", "--sync"});
  ASSERT_TRUE(eventually([&] { return !viewable(); }));
  auto second = world.start();
  EXPECT_EQ(second->waitExit(15s), 0);
  EXPECT_TRUE(eventually(viewable));
  // Still one panel.
  std::string panels = world.display().run({"xdotool", "search", "--name", "^dunmerrow Murvo$"});
  EXPECT_EQ(std::count(panels.begin(), panels.end(), '\n'), 1) << panels;
}

TEST(Application, SnapshotSizeFixesTheWidePanelsSize) {
  AppWorld world;
  auto app = world.start({{"WAYFELL_SNAPSHOT_SIZE", "900x700"}});
  auto bounds = world.settledPanelBounds();
  ASSERT_TRUE(bounds);
  EXPECT_EQ((*bounds)[2] - (*bounds)[0], 900);
  EXPECT_EQ((*bounds)[3] - (*bounds)[1], 700);
}

TEST(Application, TheEndTriggerActsOnlyOnAKnownProjectsWaitingSession) {
  AppWorld world;
  world.configureRoots();
  world.session(3990001, "waiting-one", LiveState::waiting, "idle");
  std::ofstream(world.project("waiting-one") + "/.wayfell-end-now").put('\n');
  std::filesystem::create_directories(world.project("unknown"));
  std::ofstream(world.project("unknown") + "/.wayfell-end-now").put('\n');

  auto unknown = world.start({{"WAYFELL_TEST_END", world.project("unknown")}});
  ASSERT_TRUE(world.settledPanelBounds());
  // Three firings of the 2-second check.
  std::optional<std::string> line;
  while ((line = unknown->readLine(6s)))
    EXPECT_EQ(line->find("Wayfell-Test"), std::string::npos) << *line;
  unknown->stop();

  auto known = world.start({{"WAYFELL_TEST_END", world.project("waiting-one")}});
  bool logged = false;
  while (!logged && (line = known->readLine(90s))) logged = line->find("Wayfell-Test: Beenden für waiting-one") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
