// The real application's panel under a window manager (openbox): it stays on every desktop and out of the
// taskbar, only a drag of its header moves it and a click never leaves it glued to the pointer, a card dragged
// out of it opens the project's own window where it is dropped, and Return in a freshly opened arrange popover
// arranges. Clicks and drags go through xdotool with the button held as a hand holds it; widgets are found over
// the accessibility bus.
#include <gtest/gtest.h>

#include <sstream>

#include "Accessibility.hpp"
#include "AppWorld.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

// The wide panel at a known place, clear of the middle where the settings and the setup assistant open.
const std::string widePanelAt1090x80 = "[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(1090 80 500 700)\n";
const Bounds wideBounds{1090, 80, 1590, 780};
// A spot on the wide panel's header, on its title.
constexpr int headerX = 1120, headerY = 100;

class PanelUnderWindowManager : public ::testing::Test {
 protected:
  PanelUnderWindowManager() : world({.windowManager = true}) {}

  std::string run(const std::vector<std::string>& argv) { return world.display().run(argv); }
  void pointTo(int x, int y) { run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }
  // Press, a walk in small steps with the button held, release: the way a hand drags.
  void drag(int fromX, int fromY, int toX, int toY) {
    pointTo(fromX, fromY);
    run({"xdotool", "mousedown", "1"});
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step) {
      pointTo(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
      std::this_thread::sleep_for(20ms);  // the pace of a hand's motion, not a wait for the application
    }
    run({"xdotool", "mouseup", "1"});
  }
  void click(const Accessible& widget) {
    auto bounds = widget.bounds();
    ASSERT_TRUE(bounds);
    pointTo(((*bounds)[0] + (*bounds)[2]) / 2, ((*bounds)[1] + (*bounds)[3]) / 2);
    run({"xdotool", "click", "1"});
  }

  std::string panelProperties() { return run({"xprop", "-name", panelTitle, "_NET_WM_DESKTOP", "_NET_WM_STATE"}); }
  bool onEveryDesktopOutOfTaskbarAndPager() {
    std::string properties = panelProperties();
    // Openbox keeps "every desktop" as the desktop number alone, with no sticky state of its own.
    for (const char* wanted :
         {"_NET_WM_DESKTOP(CARDINAL) = 4294967295", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
      if (properties.find(wanted) == std::string::npos) return false;
    return true;
  }
  bool viewable(const std::string& title) {
    return run({"xwininfo", "-name", title}).find("IsViewable") != std::string::npos;
  }
  // The arrange popover, a pop-up window 340 wide (pop-ups are no part of the accessibility tree), on the screen.
  bool arrangePopoverShown() {
    std::istringstream windows(run({"xdotool", "search", "--onlyvisible", "--classname", "DunmerrowMurvo"}));
    for (std::string id; std::getline(windows, id);) {
      std::string info = run({"xwininfo", "-id", id});
      if (info.find("Width: 340\n") != std::string::npos && info.find("IsViewable") != std::string::npos) return true;
    }
    return false;
  }
  bool onDesktop(int desktop) { return run({"xdotool", "get_desktop"}) == std::to_string(desktop) + "\n"; }

  // The application over the accessibility bus, once it has joined it.
  Accessible application(const ChildProcess& app) {
    std::optional<Accessible> found;
    EXPECT_TRUE(eventually([&] { return (found = bus->application(app.pid())).has_value(); }, 90s));
    if (!found) throw std::runtime_error("the application never joined the accessibility bus");
    return *found;
  }
  // The first button shown on the screen with this tooltip.
  std::optional<Accessible> buttonWithHelp(const Accessible& application, const std::string& help) {
    return application.find([&](const Accessible& widget) {
      return widget.role() == "push button" && widget.description() == help && widget.showing();
    });
  }

  AppWorld world;
  std::unique_ptr<AccessibilityBus> bus;
};

// Monitors change while the panel is shown: it goes to the docked edge of the monitor that now holds it, rather
// than staying in the middle of a merged one or across two.
TEST(PanelOnChangingMonitors, ThePanelIsPlacedOnItsMonitorAgainAtItsDockedEdge) {
  AppWorld world({.width = 2600, .height = 1000, .windowManager = true});
  world.display().setMonitors({{"west", 0, 0, 1300, 1000}, {"east", 1300, 0, 1300, 1000}});
  // 16 in from the right edge of the west monitor.
  world.writePreferences("[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(864 16 420 660)\n");
  auto app = world.start();
  ASSERT_EQ(world.panelBoundsWhen(Bounds{864, 16, 1284, 676}), (Bounds{864, 16, 1284, 676}));

  struct Step {
    std::string what;
    std::vector<VirtualDisplay::Monitor> monitors;
    Bounds expected;
  };
  const std::vector<Step> steps = {
      {"merged into one", {{"whole", 0, 0, 2600, 1000}}, {2164, 16, 2584, 676}},
      {"split under it", {{"west", 0, 0, 2400, 1000}, {"east", 2400, 0, 200, 1000}}, {1964, 16, 2384, 676}},
  };
  for (const Step& step : steps) {
    world.display().setMonitors(step.monitors);
    auto bounds = world.panelBoundsWhen(step.expected);
    ASSERT_TRUE(bounds) << step.what;
    EXPECT_EQ(*bounds, step.expected) << step.what << ": at " << (*bounds)[0] << ", " << (*bounds)[1];
  }
}

// The strip and the wide panel, 20 in from the right edge of a 1920 × 1080 screen, while the screen shrinks to 1600,
// grows back, is split into monitors and the one holding the panel goes: each time the panel goes to the right edge
// of the monitor that holds it (the nearest one when its own went), 20 in, wherever the window manager pushed it
// meanwhile; the wide panel saves that place.
TEST(PanelOnChangingMonitors, EitherFormStaysAtItsDockedEdgeWhenItsMonitorShrinksGrowsOrGoes) {
  struct Step {
    std::string what;
    std::optional<int> screenWidth;  // else the monitors
    std::vector<VirtualDisplay::Monitor> monitors;
    int right;
  };
  const std::vector<Step> steps = {
      {"shrunk", 1600, {}, 1580},
      {"grown back", 1920, {}, 1900},
      // A monitor beside it, then the rest split off as another: the panel's own stays.
      {"another beside", {}, {{"whole", 0, 0, 1920, 1080}, {"east", 960, 0, 960, 1080}}, 1900},
      {"split", {}, {{"west", 0, 0, 960, 1080}, {"east", 960, 0, 960, 1080}}, 1900},
      {"its monitor gone", {}, {{"west", 0, 0, 960, 1080}}, 940},
  };
  for (std::string mode : {"narrow", "wide"}) {
    AppWorld world({.width = 1920, .height = 1080, .windowManager = true});
    world.writePreferences("[General]\nwayfellFrameFix2=true\npanelMode=" + mode +
                           "\nwayfellWideFrame=@Rect(1400 80 500 700)\n");
    auto app = world.start();
    int width = mode == "narrow" ? 56 : 500;
    auto atRight = [&](int right) {
      return world.panelBoundsWhen(
          [&](const Bounds& b) { return b[0] == right - width && b[1] == 80 && b[2] == right; });
    };
    auto placed = atRight(1900);
    ASSERT_TRUE(placed && (*placed)[2] == 1900) << mode;
    for (const Step& step : steps) {
      if (step.screenWidth) {
        world.display().setScreenSize(*step.screenWidth, 1080);
      } else {
        world.display().setMonitors(step.monitors);
      }
      placed = atRight(step.right);
      ASSERT_TRUE(placed) << mode << ", " << step.what;
      EXPECT_EQ((*placed)[2], step.right) << mode << ", " << step.what << ": at " << text(*placed);
    }
    if (mode == "wide") {
      EXPECT_TRUE(eventually([&] { return world.preference("wayfellWideFrame").toRect() == QRect(440, 80, 500, 700); }))
          << world.preferencesText();
    }
  }
}

// The monitor holding the wide panel is replaced in steps, as one change of the monitors often comes: its west half
// first, where the panel is pushed to, and its east half a moment later. The panel goes back to the right edge of the
// east half, where it was, and that frame stays the one saved. The steps belong to one change while the displays
// stand still no longer than a while between them; on a loaded machine the test's steps come further apart than a
// display's, so the while is made longer here.
TEST(PanelOnChangingMonitors, ItGoesBackToItsEdgeWhenItsMonitorIsReplacedInSteps) {
  AppWorld world({.width = 1920, .height = 1080, .windowManager = true});
  world.writePreferences("[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(1400 80 500 700)\n");
  const auto stillness = 5s;
  auto app = world.start({{"WAYFELL_TEST_DISPLAY_STILLNESS_MS", std::to_string(stillness / 1ms)}});
  ASSERT_EQ(world.panelBoundsWhen(Bounds{1400, 80, 1900, 780}), (Bounds{1400, 80, 1900, 780}));
  world.display().setMonitors({{"west", 0, 0, 960, 1080}});
  std::optional<Bounds> bounds;
  ASSERT_TRUE(
      eventually([&] { return (bounds = world.display().windowBounds(panelTitle)) && (*bounds)[2] == 940; }, 30s, 5ms))
      << "pushed into the west half: " << (bounds ? text(*bounds) : "none");
  world.display().setMonitors({{"west", 0, 0, 960, 1080}, {"east", 960, 0, 960, 1080}});
  const auto secondStep = std::chrono::steady_clock::now();
  EXPECT_EQ(world.panelBoundsWhen(Bounds{1400, 80, 1900, 780}), (Bounds{1400, 80, 1900, 780}));
  // Once the change has ended, the frame it leaves is the one saved.
  EXPECT_TRUE(eventually([&] {
    return std::chrono::steady_clock::now() - secondStep > stillness &&
           world.preference("wayfellWideFrame").toRect() == QRect(1400, 80, 500, 700);
  })) << world.preferencesText();
}

TEST_F(PanelUnderWindowManager, StaysOnEveryDesktopAndOutOfTheTaskbarAlsoWhenShownAgain) {
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start();
  ASSERT_TRUE(world.settledPanelBounds());
  EXPECT_TRUE(eventually([&] { return onEveryDesktopOutOfTaskbarAndPager(); })) << panelProperties();
  run({"xdotool", "set_desktop", "1"});
  ASSERT_TRUE(eventually([&] { return onDesktop(1); }));
  EXPECT_TRUE(viewable(panelTitle));

  // Hidden from outside and shown again by a second start: the manager forgot the wish and is asked again.
  run({"xdotool", "search", "--name", "^dunmerrow Murvo$", "windowunmap", "--sync"});
  ASSERT_TRUE(eventually([&] { return !viewable(panelTitle); }));
  auto second = world.start();
  EXPECT_EQ(second->waitExit(60s), 0);
  EXPECT_TRUE(eventually([&] { return viewable(panelTitle); }, 60s));
  EXPECT_TRUE(eventually([&] { return onEveryDesktopOutOfTaskbarAndPager(); })) << panelProperties();
  run({"xdotool", "set_desktop", "2"});
  ASSERT_TRUE(eventually([&] { return onDesktop(2); }));
  EXPECT_TRUE(viewable(panelTitle));
}

// Minimised from outside (a window manager's key), the panel comes back from a later start as it was: shown,
// above other windows and with the keyboard.
TEST_F(PanelUnderWindowManager, AMinimisedPanelComesBackAboveOthersFromALaterStart) {
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start();
  ASSERT_TRUE(world.settledPanelBounds());
  auto above = [&] { return panelProperties().find("_NET_WM_STATE_ABOVE") != std::string::npos; };
  ASSERT_TRUE(eventually(above)) << panelProperties();
  run({"xdotool", "search", "--name", "^dunmerrow Murvo$", "windowminimize", "--sync"});
  ASSERT_TRUE(eventually([&] { return !viewable(panelTitle); }));

  auto later = world.start();
  EXPECT_EQ(later->waitExit(60s), 0);
  EXPECT_TRUE(eventually([&] { return viewable(panelTitle); }, 60s)) << "the minimised panel stayed away";
  EXPECT_TRUE(eventually(above)) << panelProperties();
  EXPECT_TRUE(eventually([&] { return world.display().frontWindowTitle() == panelTitle; }));
}

TEST_F(PanelUnderWindowManager, AClickOnTheHeaderNeverGluesThePanelToThePointer) {
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start();
  ASSERT_EQ(world.settledPanelBounds(), wideBounds);
  // An instant click, as a tap on a touchpad or a remote desktop gives it, on the header...
  run({"xdotool", "mousemove", std::to_string(headerX), std::to_string(headerY), "click", "1"});
  // ...then a click on the mode button (second from the right of the bar that floats 10 in from the corner). A
  // move started by the first click would carry the panel along with the pointer, and the window manager would
  // take this click for the end of that move.
  run({"xdotool", "mousemove", std::to_string(wideBounds[2] - 10 - 3 - 26 - 1 - 13),
       std::to_string(wideBounds[3] - 10 - 3 - 12), "click", "1"});
  EXPECT_TRUE(eventually(
      [&] {
        auto strip = world.display().windowBounds(panelTitle);
        return strip && (*strip)[2] - (*strip)[0] == 56;
      },
      60s));
  // The pointer wanders off; the strip stays where the switch put it (where that is, the docking decides).
  auto placed = world.settledPanelBounds();
  ASSERT_TRUE(placed);
  for (auto [x, y] : {std::pair{800, 500}, {400, 900}, {100, 100}}) pointTo(x, y);
  EXPECT_EQ(world.settledPanelBounds(), placed);
}

TEST_F(PanelUnderWindowManager, ADragOfTheHeaderMovesThePanelOnlyOnceThePointerWentAFewPixels) {
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start();
  ASSERT_EQ(world.settledPanelBounds(), wideBounds);
  // A press that wobbles by two pixels is a click: the panel stays, and the next drag starts from its place.
  drag(headerX, headerY, headerX + 2, headerY + 1);
  drag(headerX, headerY, headerX - 300, headerY + 60);
  EXPECT_TRUE(eventually([&] {
    return world.display().windowBounds(panelTitle) == Bounds{790, 140, 1290, 840};
  })) << (*world.display().windowBounds(panelTitle))[0];
  EXPECT_TRUE(eventually([&] { return world.preference("wayfellWideFrame").toRect() == QRect(790, 140, 500, 700); }));
}

// The header dragged past the screen's edges, as far as the pointer goes: the panel stops at the edges, whole,
// and is remembered there.
TEST_F(PanelUnderWindowManager, ADragOfTheHeaderKeepsThePanelOnTheScreen) {
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start();
  ASSERT_EQ(world.settledPanelBounds(), wideBounds);
  struct Case {
    int toX, toY;
    Bounds expected;
  };
  const Case cases[] = {
      {1599, 999, {1100, 300, 1600, 1000}},  // past the bottom-right corner
      {0, 0, {0, 0, 500, 700}},              // from there past the top-left one
  };
  for (const Case& c : cases) {
    auto from = world.settledPanelBounds();
    ASSERT_TRUE(from);
    drag((*from)[0] + 30, (*from)[1] + 20, c.toX, c.toY);
    EXPECT_TRUE(eventually([&] { return world.display().windowBounds(panelTitle) == c.expected; }))
        << text(world.display().windowBounds(panelTitle).value_or(Bounds{}));
    QRect saved(c.expected[0], c.expected[1], c.expected[2] - c.expected[0], c.expected[3] - c.expected[1]);
    EXPECT_TRUE(eventually([&] { return world.preference("wayfellWideFrame").toRect() == saved; }))
        << world.preferencesText();
  }
}

// The grip in the wide panel's bottom-right corner dragged to the screen's corner, past where the panel fits: the
// panel ends at the screen's right and bottom edges, whole, and that size is remembered.
TEST_F(PanelUnderWindowManager, TheResizeGripStopsThePanelAtTheScreensEdge) {
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start();
  ASSERT_EQ(world.settledPanelBounds(), wideBounds);
  // Inside the panel's rounded corner, where the grip's lines are drawn.
  drag(wideBounds[2] - 10, wideBounds[3] - 10, 1599, 999);
  const Bounds grown{1090, 80, 1600, 1000};
  EXPECT_TRUE(eventually([&] { return world.display().windowBounds(panelTitle) == grown; }))
      << text(world.display().windowBounds(panelTitle).value_or(Bounds{}));
  EXPECT_TRUE(eventually([&] { return world.preference("wayfellWideFrame").toRect() == QRect(1090, 80, 510, 920); }))
      << world.preferencesText();
}

// Without a tray the application's menu sits in the panel. Its about window, once minimised, comes back from the
// menu's "About" in front, as it does when it was only behind other windows.
TEST_F(PanelUnderWindowManager, TheAboutWindowComesBackFromTheMenuAfterItWasMinimised) {
  bus = std::make_unique<AccessibilityBus>(world.home().path() / "buses");
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start(bus->environment());
  ASSERT_EQ(world.settledPanelBounds(), wideBounds);
  Accessible murvo = application(*app);
  const std::string aboutTitle = "About dunmerrow Murvo";
  auto chooseAbout = [&] {
    std::optional<Accessible> menuButton;
    ASSERT_TRUE(eventually([&] { return (menuButton = buttonWithHelp(murvo, "Menu \u2026")).has_value(); }, 60s));
    click(*menuButton);
    std::optional<Bounds> menu;
    ASSERT_TRUE(eventually([&] { return (menu = world.display().menuBounds()).has_value(); }, 30s));
    // "About" is the menu's first item.
    pointTo(((*menu)[0] + (*menu)[2]) / 2, (*menu)[1] + 14);
    run({"xdotool", "click", "1"});
  };
  ASSERT_NO_FATAL_FAILURE(chooseAbout());
  ASSERT_TRUE(eventually([&] { return viewable(aboutTitle); }, 30s));
  run({"xdotool", "search", "--name", "^" + aboutTitle + "$", "windowminimize", "--sync"});
  ASSERT_TRUE(eventually([&] { return !viewable(aboutTitle); }));
  ASSERT_NO_FATAL_FAILURE(chooseAbout());
  EXPECT_TRUE(eventually([&] { return viewable(aboutTitle); }, 30s)) << "the minimised about window stayed away";
  EXPECT_TRUE(eventually([&] { return world.display().frontWindowTitle() == aboutTitle; }));
}

TEST_F(PanelUnderWindowManager, ACardDraggedOutOfThePanelOpensItsWindowWhereItIsDropped) {
  bus = std::make_unique<AccessibilityBus>(world.home().path() / "buses");
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start(bus->environment());
  ASSERT_EQ(world.settledPanelBounds(), wideBounds);
  Accessible murvo = application(*app);

  // A project that a session reports through the helper while the application runs.
  std::filesystem::create_directories(world.project("new-c"));
  ASSERT_EQ(
      world.helper({"status", "--project", world.project("new-c")}, R"({"title":"Importer","nextSteps":["ship it"]})")
          .status,
      0);
  std::optional<Accessible> name;
  ASSERT_TRUE(eventually([&] { return (name = murvo.findShown("label", "new-c")).has_value(); }, 60s));
  auto bounds = name->bounds();
  ASSERT_TRUE(bounds);

  // Dropped beside the panel, it opens its window with the top-left corner 30 left of and 12 above the drop point.
  int x = ((*bounds)[0] + (*bounds)[2]) / 2, y = ((*bounds)[1] + (*bounds)[3]) / 2;
  const std::string windowTitle = "dunmerrow Murvo \u2013 new-c";
  drag(x, y, 300, 500);
  std::optional<Bounds> window;
  EXPECT_TRUE(eventually([&] { return (window = world.display().windowBounds(windowTitle)).has_value(); }, 60s));
  if (window) {
    EXPECT_EQ((*window)[0], 270);
    EXPECT_EQ((*window)[1], 488);
  }
  // The panel stayed where it was.
  EXPECT_EQ(world.display().windowBounds(panelTitle), wideBounds);
}

TEST_F(PanelUnderWindowManager, ReturnInAFreshlyOpenedArrangePopoverArrangesAtOnce) {
  bus = std::make_unique<AccessibilityBus>(world.home().path() / "buses");
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy", "/dev/pts/77");
  world.writePreferences(widePanelAt1090x80);
  auto app = world.start(bus->environment());
  ASSERT_EQ(world.settledPanelBounds(), wideBounds);
  Accessible murvo = application(*app);
  std::optional<Accessible> toolButton;
  ASSERT_TRUE(
      eventually([&] { return (toolButton = buttonWithHelp(murvo, "Arrange terminals \u2026")).has_value(); }, 60s));
  click(*toolButton);
  ASSERT_TRUE(eventually([&] { return arrangePopoverShown(); }, 30s));
  // One Claude terminal and the display chosen: Return arranges and closes the popover at once.
  run({"xdotool", "key", "Return"});
  EXPECT_TRUE(eventually([&] { return !arrangePopoverShown(); }, 30s));
}

}  // namespace
