// The displays as Qt reads them, also while they change, and sessions' windows spread over two monitors of one
// display: the arrangement's frames, and the windows read back from the X server.
#include <gtest/gtest.h>

#include <optional>

#include "Platform/Arranger.hpp"
#include "Platform/QtScreens.hpp"
#include "Platform/ScreenList.hpp"
#include "Platform/TmuxTerminal.hpp"
#include "PlatformTests/OwnDisplay.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TerminalWorld.hpp"
#include "Support/VirtualDisplay.hpp"

using namespace murvo;
using test::Bounds;
namespace {

// Two monitors side by side on one display, as the system would list them.
struct TwoMonitors final : Screens {
  // The two rectangles touch at x = 1280 and together cover 2560 × 1024, the size of the virtual
  // display in the arrangement test. Both rectangles of an entry are the same, so nothing is taken
  // off a monitor before the arranger sees it.
  std::vector<ScreenList::Display> displays{
      {"left", "Left", QRectF(0, 0, 1280, 1024), QRectF(0, 0, 1280, 1024)},
      {"right", "Right", QRectF(1280, 0, 1280, 1024), QRectF(1280, 0, 1280, 1024)}};
  std::vector<KeyedScreen> keyed() const override { return ScreenList::keyed(displays); }
  std::vector<ScreenInfo> all() const override { return ScreenList::all(displays); }
  std::set<std::string> defaultSelection() const override { return ScreenList::defaultSelection(displays); }
};

}  // namespace

// A lone display is called "Display" rather than after a side, and it is both the main one and the
// default choice.
TEST(QtScreens, TheDisplaysScreenIsOneDisplayChosenByDefault) {
  test::OnOwnDisplay gui;
  QtScreens screens;
  auto all = screens.all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].position, "Display");
  EXPECT_EQ(all[0].frame, QRectF(0, 0, 1600, 1000));
  EXPECT_TRUE(all[0].isMain);
  EXPECT_EQ(screens.defaultSelection(), std::set<std::string>{all[0].id});
  // A key that matches no display is dropped without failing the call, so two keys give one
  // screen.
  ASSERT_EQ(screens.withKeys({all[0].id, "gone"}).size(), 1u);
  EXPECT_EQ(screens.withKeys({all[0].id})[0].visibleFrame, QRectF(0, 0, 1600, 1000));
}

// The same QtScreens object has to notice the change, so it is created while there is still one
// monitor.
TEST(QtScreens, MonitorsThatAppearWhileTheProgramRunsAreReportedAndListed) {
  test::OnOwnDisplay gui;
  QtScreens screens;
  int changes = 0;
  screens.setChangeHandler([&] { ++changes; });
  ASSERT_EQ(screens.all().size(), 1u);
  gui.display.setMonitors({{"west", 0, 0, 800, 1000}, {"east", 800, 0, 800, 1000}});
  // One change of monitors may be reported in several steps, so the wait asks for at least one
  // report and for both displays in the list, not for an exact number of calls.
  ASSERT_TRUE(test::runEventsUntil([&] { return changes > 0 && screens.all().size() == 2; }, std::chrono::seconds(20)))
      << changes << " changes, " << screens.all().size() << " displays";
  auto all = screens.all();
  EXPECT_EQ(all[0].position, "left");
  EXPECT_EQ(all[0].frame, QRectF(0, 0, 800, 1000));
  EXPECT_EQ(all[1].position, "right");
  EXPECT_EQ(all[1].frame, QRectF(800, 0, 800, 1000));
  // With two displays the default is the right one alone, not both.
  EXPECT_EQ(screens.defaultSelection(), std::set<std::string>{all[1].id});
}

TEST(Arrangement, ThreeSessionsGoOneLeftAndTwoRightWhereTheWindowsAreReadBack) {
  test::VirtualDisplay display{{.width = 2560, .height = 1024}};
  test::TempHome home;
  test::TerminalWorld world{home, display.name()};
  TmuxTerminal terminal{TmuxTerminal::Options{{"xterm"}}};
  std::vector<std::string> ttys;
  for (const std::string name : {"alpha", "beta", "gamma"}) {
    auto opened = terminal.open("true", world.folder("code/" + name), name);
    ASSERT_TRUE(opened.ok()) << opened.error->detail;
    ttys.push_back(opened.value);
    // The window has to exist before it can be placed, and a started terminal shows it only after
    // a while.
    ASSERT_TRUE(test::eventually([&] { return display.windowBounds("murvo-" + name).has_value(); }));
  }
  std::vector<QRectF> areas;
  for (const auto& screen : TwoMonitors().withKeys({"left", "right"})) areas.push_back(screen.visibleFrame);
  // The areas are equal, so three windows give each monitor one, and the one left over goes to the
  // later monitor, the right one.
  auto frames = Arranger::frames(3, areas, std::nullopt);
  ASSERT_EQ(frames.size(), 3u);
  std::vector<TerminalController::Placement> placements;
  // Terminals and frames are paired by index, so the order of opening decides the places: alpha
  // gets the left monitor, beta and gamma the right one.
  for (std::size_t i = 0; i < 3; ++i) placements.push_back({ttys[i], Arranger::bounds(frames[i])});
  auto moved = terminal.setBounds(placements);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value, 3);

  // Each monitor inset by 6; the left one's single cell, the right one's row of two.
  EXPECT_EQ(display.windowBounds("murvo-alpha"), (Bounds{6, 6, 1274, 1018}));
  // The right monitor inset by 6 runs from 1286 to 2554, which is 1268 wide. Less the gap of 6
  // that leaves two cells of 631, so beta ends at 1917 and gamma starts at 1923. The four numbers
  // are edges, not a position and a size.
  EXPECT_EQ(display.windowBounds("murvo-beta"), (Bounds{1286, 6, 1917, 1018}));
  EXPECT_EQ(display.windowBounds("murvo-gamma"), (Bounds{1923, 6, 2554, 1018}));
}
