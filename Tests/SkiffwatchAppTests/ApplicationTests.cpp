// The real application under Xvfb: where the panel appears, how it changes mode, what it remembers, a second
// start, and the developer harness's runs.
#include <fcntl.h>

#include <gtest/gtest.h>

#include "AppWorld.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

// The wide panel of a first start on the 1600 × 1000 display: 420 × 660, 16 in from the top right.
const Bounds firstStartWide{1600 - 16 - 420, 16, 1600 - 16, 16 + 660};

// Moves the wide panel as the user does, until the application stored the frame at `left`, `top`: a move made
// while the launch still places the panel may go unrecorded, and moving a window to where it already is tells the
// application nothing, so each try comes from a pixel beside.
QRect moveUntilStored(AppWorld& world, int left, int top) {
  auto move = [&](int x) {
    world.display().run(
        {"xdotool", "search", "--name", "^dunmerrow Murvo$", "windowmove", std::to_string(x), std::to_string(top)});
  };
  QRect stored;
  eventually(
      [&] {
        move(left + 1);
        move(left);
        return eventually(
            [&] { return (stored = world.preference("wayfellWideFrame").toRect()).topLeft() == QPoint(left, top); },
            3s);
      },
      60s);
  return stored;
}

// Xvfb of 1600 × 1000 without a window manager: the whole screen is the visible frame.
TEST(Application, FirstStartShowsTheWidePanelAtTheTopRightAndTheSettings) {
  AppWorld world;
  auto app = world.start();
  // The first-start frame (380 × 500, 16 in from the top right) grows to the wide size from its right edge.
  EXPECT_EQ(world.panelBoundsWhen(firstStartWide), firstStartWide);
  // No project roots yet: the settings open, and the setup assistant half a second later.
  EXPECT_TRUE(eventually([&] { return world.display().windowBounds("dunmerrow Murvo \u2013 Settings").has_value(); }));
  EXPECT_TRUE(eventually([&] { return world.display().windowBounds("Set up dunmerrow Murvo").has_value(); }));
  EXPECT_EQ(world.preference("migratedFromSkiffwatch").toBool(), true);
}

TEST(Application, TheStripKeepsTheTopEdgeAndTheNearerSideOfTheWidePanel) {
  struct Case {
    std::string saved;
    int left;
    int top;
  };
  for (const Case& c : {Case{"100 50 500 700", 100, 50}, Case{"1000 80 500 700", 1500 - 56, 80}}) {
    AppWorld world;
    world.writePreferences("[General]\nwayfellFrameFix2=true\npanelMode=narrow\nwayfellWideFrame=@Rect(" + c.saved +
                           ")\n");
    auto app = world.start();
    auto bounds = world.panelBoundsWhen([&](const Bounds& b) { return b[0] == c.left && b[2] - b[0] == 56; });
    ASSERT_TRUE(bounds) << c.saved;
    EXPECT_EQ((*bounds)[0], c.left) << c.saved;
    EXPECT_EQ((*bounds)[1], c.top) << c.saved;
    EXPECT_EQ((*bounds)[2] - (*bounds)[0], 56) << c.saved;
    EXPECT_GE((*bounds)[3] - (*bounds)[1], 160) << c.saved;
    // The strip is never remembered as the wide panel.
    EXPECT_EQ(world.preference("wayfellWideFrame").toRect(), QRect(c.left == 100 ? 100 : 1000, c.top, 500, 700));
  }
}

bool viewable(AppWorld& world, const std::string& title) {
  return world.display().run({"xwininfo", "-name", title}).find("IsViewable") != std::string::npos;
}

void pointAt(AppWorld& world, int x, int y) {
  world.display().run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

void clickAt(AppWorld& world, int x, int y) {
  world.display().run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

// The wide panel's bar floats 10 in from its bottom-right corner, 3 of padding around 26 × 24 buttons set 1
// apart; its mode button is the second from the right, before quit.
std::pair<int, int> narrowModeButton(const Bounds& wide) {
  return {wide[2] - 10 - 3 - 26 - 1 - 13, wide[3] - 10 - 3 - 12};
}
// The strip's column ends 8 above its bottom with the mode button.
std::pair<int, int> wideModeButton(const Bounds& strip) { return {strip[0] + 28, strip[3] - 8 - 12}; }

TEST(Application, TheModeButtonsSwitchBetweenPanelAndStripAtTheNearerEdge) {
  // Away from the middle of the screen, where the settings and the setup assistant open on a first start.
  struct Case {
    std::string saved;
    Bounds wide;
    int stripLeft;
  };
  for (const Case& c :
       {Case{"1000 80 500 700", {1000, 80, 1500, 780}, 1500 - 56}, Case{"20 50 480 700", {20, 50, 500, 750}, 20}}) {
    AppWorld world;
    world.writePreferences("[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(" + c.saved + ")\n");
    auto app = world.start();
    ASSERT_EQ(world.panelBoundsWhen(c.wide), c.wide) << c.saved;
    auto [narrowX, narrowY] = narrowModeButton(c.wide);
    clickAt(world, narrowX, narrowY);
    // The strip is 56 wide only once the change has been animated; its height then fits its content.
    ASSERT_TRUE(world.panelBoundsWhen([](const Bounds& b) { return b[2] - b[0] == 56; })) << c.saved;
    auto strip = world.settledPanelBounds();
    ASSERT_TRUE(strip);
    EXPECT_EQ((*strip)[0], c.stripLeft) << c.saved;
    EXPECT_EQ((*strip)[1], c.wide[1]) << c.saved;
    EXPECT_TRUE(eventually([&] { return world.preference("panelMode").toString() == "narrow"; }))
        << c.saved << "\n"
        << world.preferencesText();

    auto [wideX, wideY] = wideModeButton(*strip);
    clickAt(world, wideX, wideY);
    // Back to the remembered size, grown from the strip's edge.
    EXPECT_TRUE(eventually([&] { return world.display().windowBounds(panelTitle) == c.wide; })) << c.saved;
    EXPECT_TRUE(eventually([&] { return world.preference("panelMode").toString() == "wide"; }))
        << c.saved << "\n"
        << world.preferencesText();
  }
}

TEST(Application, TheFlyoutStaysBesideTheStripWhileThePointerRestsOnATileOrOnIt) {
  AppWorld world;
  world.configureRoots();
  world.session(3990001, "ask-a", LiveState::permission, "idle");
  world.writePreferences(
      "[General]\nwayfellFrameFix2=true\npanelMode=narrow\nwayfellWideFrame=@Rect(1000 80 500 700)\n");
  auto app = world.start();
  auto strip = world.panelBoundsWhen([](const Bounds& b) { return b == Bounds{1500 - 56, 80, 1500, b[3]}; });
  ASSERT_TRUE(strip);
  // The first tile lies below the strip's counter (10 + 40), a divider and its gaps.
  int tileX = (*strip)[0] + 28, tileY = (*strip)[1] + 87;
  const std::string flyoutTitle = "Murvo Flyout";
  EXPECT_TRUE(eventually(
      [&] {
        pointAt(world, 200, 950);
        pointAt(world, tileX, tileY);
        return viewable(world, flyoutTitle);
      },
      60s));
  auto flyout = world.display().windowBounds(flyoutTitle);
  ASSERT_TRUE(flyout);
  // Docked right: 8 to the left of the strip, its top near the tile's.
  EXPECT_EQ((*flyout)[2], (*strip)[0] - 8);
  EXPECT_GT((*flyout)[1], (*strip)[1]);
  EXPECT_LT((*flyout)[1], tileY);

  // Past the quarter second after which the flyout goes once the pointer left the tile and is not on it.
  pointAt(world, ((*flyout)[0] + (*flyout)[2]) / 2, (*flyout)[1] + 20);
  EXPECT_TRUE(throughout([&] { return viewable(world, flyoutTitle); }, 1s));
  pointAt(world, 200, 950);
  EXPECT_TRUE(eventually([&] { return !viewable(world, flyoutTitle); }));
}

// The tests read what the application stored while it runs: a change of the same length and time as the last
// read (two writes within one tick of the file system's clock) is seen all the same.
TEST(Application, TheTestsReadEveryStoredPreferenceAfresh) {
  AppWorld world;
  world.writePreferences("[General]\npanelMode=narrow\n");
  struct stat first {};
  ASSERT_EQ(stat(world.preferencesFile().c_str(), &first), 0);
  ASSERT_EQ(world.preference("panelMode").toString().toStdString(), "narrow");
  world.writePreferences("[General]\npanelMode=wider!\n");
  const timespec sameTimes[2] = {first.st_atim, first.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, world.preferencesFile().c_str(), sameTimes, 0), 0);
  EXPECT_EQ(world.preference("panelMode").toString().toStdString(), "wider!");
}

TEST(Application, MovingTheWidePanelStoresItsFrame) {
  AppWorld world;
  auto app = world.start();
  ASSERT_EQ(world.panelBoundsWhen(firstStartWide), firstStartWide);
  QRect stored = moveUntilStored(world, 300, 200);
  EXPECT_EQ(stored, QRect(300, 200, 420, 660))
      << stored.x() << "," << stored.y() << " " << stored.width() << "x" << stored.height();
}

// The preferences name the user's project folders: private like the records, whether the application makes the
// file or finds one that others may read, and still so after it saved into it.
TEST(Application, ThePreferencesFileIsPrivate) {
  for (bool existing : {false, true}) {
    AppWorld world;
    if (existing) {
      world.writePreferences("[General]\nwayfellFrameFix2=true\n");
      ASSERT_EQ(chmod(world.preferencesFile().c_str(), 0644), 0);
    }
    auto app = world.start();
    ASSERT_EQ(world.panelBoundsWhen(firstStartWide), firstStartWide);
    ASSERT_EQ(moveUntilStored(world, 300, 200).topLeft(), QPoint(300, 200));
    struct stat info {};
    ASSERT_EQ(stat(world.preferencesFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << (existing ? "a file found" : "a new file");
  }
}

// A named pipe where the usage record belongs (no writer of ours leaves one): the application reads past it.
TEST(Application, ANamedPipeInARecordsPlaceHoldsNoStart) {
  AppWorld world;
  ASSERT_EQ(mkfifo((world.home().dataDir() / "usage.json").c_str(), 0600), 0);
  auto app = world.start();
  EXPECT_TRUE(world.panelBounds());
}

TEST(Application, ATooLowSavedFrameIsRepairedOnce) {
  {
    AppWorld world;
    world.writePreferences("[General]\nwayfellWideFrame=@Rect(100 80 420 300)\n");
    auto app = world.start();
    // Half of the 1000-high display is 500; the top edge stays.
    EXPECT_EQ(world.panelBoundsWhen(Bounds{100, 80, 520, 580}), (Bounds{100, 80, 520, 580}));
    // The preferences reach their file when the application's event loop gets to it.
    EXPECT_TRUE(eventually([&] { return world.preference("wayfellFrameFix2").toBool(); }));
  }
  {
    AppWorld world;
    world.writePreferences("[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(100 80 420 300)\n");
    auto app = world.start();
    EXPECT_EQ(world.panelBoundsWhen(Bounds{100, 80, 520, 380}), (Bounds{100, 80, 520, 380}));
  }
}

TEST(Application, ASecondStartShowsTheFirstInstancesPanelAndEnds) {
  AppWorld world;
  auto first = world.start();
  ASSERT_EQ(world.panelBoundsWhen(firstStartWide), firstStartWide);
  auto shown = [&] { return viewable(world, panelTitle); };
  world.display().run({"xdotool", "search", "--name", "^dunmerrow Murvo$", "windowunmap", "--sync"});
  ASSERT_TRUE(eventually([&] { return !shown(); }));
  auto second = world.start();
  EXPECT_EQ(second->waitExit(60s), 0);
  EXPECT_TRUE(eventually(shown));
  // Still one panel.
  std::string panels = world.display().run({"xdotool", "search", "--name", "^dunmerrow Murvo$"});
  EXPECT_EQ(std::count(panels.begin(), panels.end(), '\n'), 1) << panels;
}

TEST(Application, SnapshotSizeFixesTheWidePanelsSize) {
  AppWorld world;
  auto app = world.start({{"WAYFELL_SNAPSHOT_SIZE", "900x700"}});
  auto bounds = world.panelBoundsWhen([](const Bounds& b) { return b[2] - b[0] == 900 && b[3] - b[1] == 700; });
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
  ASSERT_TRUE(world.panelBounds());
  // Three firings of the 2-second check.
  std::optional<std::string> line;
  while ((line = unknown->readLine(6s))) EXPECT_EQ(line->find("Wayfell-Test"), std::string::npos) << *line;
  unknown->stop();

  auto known = world.start({{"WAYFELL_TEST_END", world.project("waiting-one")}});
  bool logged = false;
  while (!logged && (line = known->readLine(90s)))
    logged = line->find("Wayfell-Test: Beenden für waiting-one") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
