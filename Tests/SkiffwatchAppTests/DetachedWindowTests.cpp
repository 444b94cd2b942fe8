// A project's own window in the real application under Xvfb: reopened from the preferences at the start, moved
// by dragging its content, switched to another mode from its context menu, and found again where the user
// left it after a restart.
#include <QSettings>

#include <gtest/gtest.h>

#include "AppWorld.hpp"
#include "Skiffwatch/Views/DetachedPresenter.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

using Bounds = std::array<int, 4>;

const std::string windowTitle = "dunmerrow Murvo \u2013 busy-b";

std::optional<std::vector<DetachedEntry>> savedWindows(const AppWorld& world) {
  return Detached::decode(world.preference("detachedWindows").toByteArray().toStdString());
}

TEST(DetachedWindow, MovedAndSwitchedByTheUserItComesBackAfterARestart) {
  AppWorld world;
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  {
    QSettings preferences(QString::fromStdString(world.preferencesFile().string()), QSettings::IniFormat);
    preferences.setValue("wayfellFrameFix2", true);
    std::vector<DetachedEntry> saved = {{world.project("busy-b"), DetachedMode::mini, 200, 150, false}};
    preferences.setValue("detachedWindows", QByteArray::fromStdString(Detached::encode(saved)));
  }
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
    std::this_thread::sleep_for(500ms);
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

}  // namespace
