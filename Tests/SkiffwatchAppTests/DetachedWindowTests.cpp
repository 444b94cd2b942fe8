// A project's own window in the real application under Xvfb: reopened from the preferences at the start, moved
// by dragging its content, switched to another mode from its context menu, and found again where the user
// left it after a restart; its todos mode edits the list that sessions change through the helper, and its full
// mode shows the project's card.
#include <QSettings>

#include <algorithm>

#include <gtest/gtest.h>

#include "Accessibility.hpp"
#include "AppWorld.hpp"
#include "Screenshot.hpp"
#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"
#include "Support/BuildPaths.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

const std::string windowTitle = "dunmerrow Murvo \u2013 busy-b";

// The project's window as the preferences keep it, for the start to open in `mode` at its place.
void keepWindow(const AppWorld& world, DetachedMode mode, double x, double top) {
  QSettings preferences(QString::fromStdString(world.preferencesFile().string()), QSettings::IniFormat);
  preferences.setValue("wayfellFrameFix2", true);
  std::vector<DetachedEntry> saved = {{world.project("busy-b"), mode, x, top, false}};
  preferences.setValue("detachedWindows", QByteArray::fromStdString(Detached::encode(saved)));
}

// A working project whose mini window was kept at (1610, 150), on the right of a 1920 px wide screen.
void keepAMiniWindowOnTheRight(const AppWorld& world) {
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  keepWindow(world, DetachedMode::mini, 1610, 150);
}

// Whether the project's window is on screen with its left edge at `left`; `bounds` is where it is.
bool windowIsAt(VirtualDisplay& display, int left, std::optional<Bounds>& bounds) {
  bounds = display.windowBounds(windowTitle);
  return bounds && (*bounds)[0] == left;
}

std::optional<std::vector<DetachedEntry>> savedWindows(const AppWorld& world) {
  return Detached::decode(world.preference("detachedWindows").toByteArray().toStdString());
}

TEST(DetachedWindow, MovedAndSwitchedByTheUserItComesBackAfterARestart) {
  AppWorld world;
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  keepWindow(world, DetachedMode::mini, 200, 150);
  VirtualDisplay& display = world.display();
  {
    auto app = world.start();
    std::optional<Bounds> bounds;
    ASSERT_TRUE(eventually([&] { return (bounds = display.windowBounds(windowTitle)).has_value(); }, 90s));
    EXPECT_EQ((*bounds)[0], 200);
    EXPECT_EQ((*bounds)[1], 150);
    EXPECT_EQ((*bounds)[2] - (*bounds)[0], 300);

    // The window follows a drag of its content (its left padding is no control).
    std::string x = std::to_string(200 + 5), y = std::to_string(150 + 8);
    display.run({"xdotool", "mousemove", x, y, "mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
      display.run({"xdotool", "mousemove", std::to_string(205 + step * 40), std::to_string(158 + step * 20)});
    display.run({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(eventually([&] {
      auto moved = display.windowBounds(windowTitle);
      return moved && (*moved)[0] == 400 && (*moved)[1] == 250;
    })) << (display.windowBounds(windowTitle) ? (*display.windowBounds(windowTitle))[0] : -1);

    // The context menu switches it to the full card: 360 wide.
    display.run({"xdotool", "mousemove", "405", "258", "click", "3"});
    ASSERT_TRUE(eventually([&] { return display.menuShown(); }, 30s)) << "the context menu opens";
    display.run({"xdotool", "key", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(eventually([&] {
      auto full = display.windowBounds(windowTitle);
      return full && (*full)[2] - (*full)[0] == 360;
    }));
    EXPECT_TRUE(eventually([&] {
      auto saved = savedWindows(world);
      return saved && saved->size() == 1 && saved->front().mode == DetachedMode::full && saved->front().x == 400 &&
             saved->front().top == 250;
    }));
  }
  // The application ended; the next start reopens the window where it was, in its mode.
  EXPECT_FALSE(display.windowBounds(windowTitle).has_value());
  auto app = world.start();
  std::optional<Bounds> bounds;
  ASSERT_TRUE(eventually([&] { return (bounds = display.windowBounds(windowTitle)).has_value(); }, 90s));
  EXPECT_EQ((*bounds)[0], 400);
  EXPECT_EQ((*bounds)[1], 250);
  EXPECT_EQ((*bounds)[2] - (*bounds)[0], 360);
  std::string info = display.run({"xwininfo", "-name", windowTitle});
  EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
}

// A window near the right edge of a 1920 × 1080 screen while the screen shrinks to 1600 (leaving the window beside
// it), grows back, is split into two monitors and the half holding the window goes: each time the window is put
// back into the monitor that holds it (or the one left), and the place it is shown at once the change is over is
// the place saved. The saved place is the sign that a change is over: the next step is a change of its own.
TEST(DetachedWindow, ItStaysOnAMonitorWhenMonitorsShrinkOrGoAndSavesWhereItIs) {
  struct Step {
    std::string what;
    std::optional<int> screenWidth;  // else the monitors
    std::vector<VirtualDisplay::Monitor> monitors;
    int left;
  };
  const std::vector<Step> steps = {
      {"shrunk", 1600, {}, 1300},
      {"grown back", 1920, {}, 1300},
      {"split", {}, {{"west", 0, 0, 960, 1080}, {"east", 960, 0, 960, 1080}}, 1300},
      {"its half gone", {}, {{"west", 0, 0, 960, 1080}}, 660},
  };
  AppWorld world({.width = 1920, .height = 1080, .windowManager = true});
  keepAMiniWindowOnTheRight(world);
  VirtualDisplay& display = world.display();
  auto app = world.start();
  std::optional<Bounds> bounds;
  ASSERT_TRUE(eventually([&] { return windowIsAt(display, 1610, bounds); }, 90s));
  for (const Step& step : steps) {
    if (step.screenWidth) {
      display.setScreenSize(*step.screenWidth, 1080);
    } else {
      display.setMonitors(step.monitors);
    }
    EXPECT_TRUE(eventually([&] {
      bounds = display.windowBounds(windowTitle);
      auto saved = savedWindows(world);
      return bounds && (*bounds)[0] == step.left && (*bounds)[1] == 150 && saved && saved->size() == 1 &&
             saved->front().x == step.left && saved->front().top == 150;
    })) << step.what
        << ": at " << (bounds ? (*bounds)[0] : -1) << ", saved "
        << world.preference("detachedWindows").toByteArray().toStdString();
  }
}

// One change of the monitors often comes in steps: here the monitor holding the window is replaced by its west half
// first, and its east half comes a moment later. The window, pushed into the west half meanwhile, goes back to its
// place on the east half, as when both came at once; that place stays saved.
TEST(DetachedWindow, ItGoesBackToItsPlaceWhenItsMonitorIsReplacedInSteps) {
  AppWorld world({.width = 1920, .height = 1080, .windowManager = true});
  keepAMiniWindowOnTheRight(world);
  VirtualDisplay& display = world.display();
  auto app = world.start();
  std::optional<Bounds> bounds;
  ASSERT_TRUE(eventually([&] { return windowIsAt(display, 1610, bounds); }, 90s));
  display.setMonitors({{"west", 0, 0, 960, 1080}});
  // Watched closely: the next step belongs to this change only while it comes soon.
  ASSERT_TRUE(eventually([&] { return windowIsAt(display, 660, bounds); }, 30s, 5ms))
      << "pushed into the west half: at " << (bounds ? (*bounds)[0] : -1);
  display.setMonitors({{"west", 0, 0, 960, 1080}, {"east", 960, 0, 960, 1080}});
  EXPECT_TRUE(eventually([&] { return windowIsAt(display, 1610, bounds); })) << "at " << (bounds ? (*bounds)[0] : -1);
  EXPECT_TRUE(eventually([&] {
    auto saved = savedWindows(world);
    return saved && saved->size() == 1 && saved->front().x == 1610 && saved->front().top == 150;
  })) << world.preference("detachedWindows").toByteArray().toStdString();
}

// The hover controls show while the pointer is over the window: a choice in the context menu that shrinks the
// window away from the pointer takes them away, as leaving the window would.
TEST(DetachedWindow, AfterAContextMenuChoiceTheHoverControlsFollowThePointer) {
  AppWorld world;
  AccessibilityBus bus(world.home().path() / "buses");
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  keepWindow(world, DetachedMode::full, 200, 150);
  VirtualDisplay& display = world.display();
  auto app = world.start(bus.environment());
  std::optional<Accessible> murvo;
  ASSERT_TRUE(eventually([&] { return (murvo = bus.application(app->pid())).has_value(); }, 90s));
  std::optional<Bounds> window;
  ASSERT_TRUE(eventually(
      [&] { return (window = display.windowBounds(windowTitle)) && (*window)[2] - (*window)[0] == 360; }, 90s));
  auto controlsShown = [&] {
    return murvo
        ->find([&](const Accessible& w) {
          auto bounds = w.bounds();
          auto now = display.windowBounds(windowTitle);
          return w.description() == "Close" && w.showing() && bounds && now && (*bounds)[0] >= (*now)[0] &&
                 (*bounds)[2] <= (*now)[2];
        })
        .has_value();
  };
  // The pointer rests near the right edge of the full window: its controls show.
  std::string x = std::to_string((*window)[0] + 340), y = std::to_string((*window)[1] + 40);
  display.run({"xdotool", "mousemove", x, y});
  ASSERT_TRUE(eventually(controlsShown, 30s)) << "the hover controls show";
  // The context menu's first item, the mini mode, makes the window 300 wide: the pointer is beside it now.
  display.run({"xdotool", "click", "3"});
  ASSERT_TRUE(eventually([&] { return display.menuShown(); }, 30s)) << "the context menu opens";
  display.run({"xdotool", "key", "Down", "Return"});
  ASSERT_TRUE(eventually([&] {
    auto mini = display.windowBounds(windowTitle);
    return mini && (*mini)[2] - (*mini)[0] == 300;
  }));
  EXPECT_TRUE(eventually([&] { return !controlsShown(); }, 30s)) << "the controls stayed with the pointer gone";
}

TEST(DetachedWindow, TodosModeEditsTheListSessionsChangeAndFullModeShowsTheCard) {
  AppWorld world;
  AccessibilityBus bus(world.home().path() / "buses");
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  ASSERT_EQ(world.helper({"status", "--project", world.project("busy-b")}, R"({"title":"Importer"})").status, 0);
  ASSERT_EQ(world.helper({"todo", "add", "read the old importer"}, "", world.project("busy-b")).status, 0);
  keepWindow(world, DetachedMode::todos, 60, 150);
  VirtualDisplay& display = world.display();
  auto app = world.start(bus.environment());
  std::optional<Accessible> murvo;
  ASSERT_TRUE(eventually([&] { return (murvo = bus.application(app->pid())).has_value(); }, 90s));
  ASSERT_TRUE(eventually([&] { return display.windowBounds(windowTitle).has_value(); }, 90s));
  auto inWindow = [&](const Accessible& widget) {
    auto window = display.windowBounds(windowTitle);
    auto bounds = widget.bounds();
    return window && bounds && (*bounds)[0] >= (*window)[0] && (*bounds)[2] <= (*window)[2] &&
           (*bounds)[1] >= (*window)[1] && (*bounds)[3] <= (*window)[3];
  };
  // The panel's card of the project shows some of the same texts: only the window's count.
  auto shownInWindow = [&](const std::string& role, const std::string& name) {
    return murvo->find(
        [&](const Accessible& w) { return w.role() == role && w.name() == name && w.showing() && inWindow(w); });
  };
  // Pop-up menus are no part of the accessibility tree: one is open when the application shows one window more.
  auto visibleWindows = [&] {
    std::string ids = display.run({"xdotool", "search", "--onlyvisible", "--classname", "DunmerrowMurvo"});
    return std::count(ids.begin(), ids.end(), '\n');
  };

  // The list as the section draws it: numbered, a session's new important item marked.
  ASSERT_TRUE(eventually([&] { return shownInWindow("label", "read the old importer").has_value(); }, 60s));
  EXPECT_TRUE(shownInWindow("label", "1.").has_value());
  ASSERT_EQ(world.helper({"todo", "add", "!fix the date parser"}, "", world.project("busy-b")).status, 0);
  EXPECT_TRUE(eventually([&] { return shownInWindow("label", "fix the date parser").has_value(); }, 30s));
  EXPECT_TRUE(shownInWindow("label", "2.").has_value());
  EXPECT_TRUE(shownInWindow("label", "!").has_value());

  // Typed into its field, a todo reaches the project's list.
  std::optional<Accessible> field;
  ASSERT_TRUE(eventually([&] {
    field = murvo->find([&](const Accessible& w) { return w.role() == "text" && w.showing() && inWindow(w); });
    return field.has_value();
  }));
  auto bounds = field->bounds();
  display.run({"xdotool", "mousemove", std::to_string(((*bounds)[0] + (*bounds)[2]) / 2),
               std::to_string(((*bounds)[1] + (*bounds)[3]) / 2), "click", "1"});
  display.run({"xdotool", "type", "--delay", "30", "ship it"});
  display.run({"xdotool", "key", "Return"});
  EXPECT_TRUE(eventually(
      [&] {
        auto status = StatusStore::load(ProjectRef{"busy-b", world.project("busy-b")});
        return status && status->todos.size() == 3 && status->todos.back().text == "ship it";
      },
      30s));
  EXPECT_TRUE(eventually([&] { return shownInWindow("label", "ship it").has_value(); }, 30s));
  std::filesystem::create_directories(murvo::test::buildFolder() + "/snapshots");
  if (auto window = display.windowBounds(windowTitle))
    screenshot(display.name(), *window)
        .save(QString::fromStdString(murvo::test::buildFolder() + "/snapshots/detached-app-todos.png"));

  // The full mode shows the project's card: its title, and no todo field.
  auto window = display.windowBounds(windowTitle);
  ASSERT_TRUE(window);
  auto windowsBefore = visibleWindows();
  display.run(
      {"xdotool", "mousemove", std::to_string((*window)[0] + 5), std::to_string((*window)[1] + 8), "click", "3"});
  ASSERT_TRUE(eventually([&] { return visibleWindows() > windowsBefore; }));
  display.run({"xdotool", "key", "Down", "Down", "Down", "Return"});
  EXPECT_TRUE(eventually(
      [&] {
        auto full = display.windowBounds(windowTitle);
        return full && (*full)[2] - (*full)[0] == 360 && shownInWindow("label", "Importer").has_value();
      },
      30s));
  EXPECT_FALSE(murvo->find([&](const Accessible& w) { return w.role() == "text" && w.showing() && inWindow(w); }));
  if (auto full = display.windowBounds(windowTitle))
    screenshot(display.name(), *full)
        .save(QString::fromStdString(murvo::test::buildFolder() + "/snapshots/detached-app-full.png"));
}

}  // namespace

// The full card of a project with two sessions: the later one first, the other in the line below. While the pointer
// rests on the window, the other session asks for an approval (it would come first now): the line stays that
// session's and shows its new state, so the buttons under the pointer stay with the session they were shown for.
// Once the pointer has left, the card takes the new order.
TEST(DetachedWindow, TheFullCardKeepsItsSessionsInPlaceUnderThePointer) {
  AppWorld world;
  AccessibilityBus bus(world.home().path() / "buses");
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  world.session(3990003, "busy-b", LiveState::waiting, "idle", std::nullopt, "s-busy-b-2");
  keepWindow(world, DetachedMode::full, 200, 150);
  VirtualDisplay& display = world.display();
  auto app = world.start(bus.environment());
  std::optional<Accessible> murvo;
  ASSERT_TRUE(eventually([&] { return (murvo = bus.application(app->pid())).has_value(); }, 90s));
  // The panel's card of the project shows the same texts: only the window's count.
  auto lineInWindow = [&](const std::string& name) {
    auto window = display.windowBounds(windowTitle);
    return window && murvo
                         ->find([&](const Accessible& w) {
                           auto bounds = w.name() == name && w.showing() ? w.bounds() : std::nullopt;
                           return bounds && (*bounds)[0] >= (*window)[0] && (*bounds)[2] <= (*window)[2] &&
                                  (*bounds)[1] >= (*window)[1] && (*bounds)[3] <= (*window)[3];
                         })
                         .has_value();
  };
  ASSERT_TRUE(eventually([&] { return lineInWindow("working"); }, 90s)) << "the working session's line";
  auto window = display.windowBounds(windowTitle);
  ASSERT_TRUE(window);
  display.run({"xdotool", "mousemove", std::to_string((*window)[0] + 120), std::to_string((*window)[1] + 20)});

  world.session(3990002, "busy-b", LiveState::permission, "idle");
  EXPECT_TRUE(eventually([&] { return lineInWindow("needs approval"); }, 30s))
      << "the line does not show its session's new state where it stands";
  EXPECT_TRUE(throughout([&] { return lineInWindow("needs approval") && !lineInWindow("waiting for you"); }, 4s))
      << "the sessions changed places under the resting pointer";

  display.run({"xdotool", "mousemove", "100", "900"});
  EXPECT_TRUE(eventually([&] { return lineInWindow("waiting for you"); }, 30s)) << "the new order never came";
}
