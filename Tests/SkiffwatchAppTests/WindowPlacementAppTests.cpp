// Where the real application's windows open under a window manager (openbox): every one whole on its screen, also
// at twice the scale; the settings beside the panel, the assistant and the about window beside the settings, none
// over another; and only the panel above other applications' windows. Frames are read as the user sees them,
// with the window manager's title bar and borders.
#include <gtest/gtest.h>

#include <sstream>

#include "Desk.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

const std::string aboutTitle = "About dunmerrow Murvo";

bool viewable(AppWorld& world, const std::string& title) {
  return world.display().run({"xwininfo", "-name", title}).find("IsViewable") != std::string::npos;
}

// The window asked the window manager to keep it above the windows of every application.
bool keptAbove(AppWorld& world, const std::string& title) {
  return world.display().run({"xprop", "-name", title, "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE") !=
         std::string::npos;
}

// The frames of these windows once each is shown and none moved for a few reads (the window manager places a
// new window in a step or two).
std::vector<Bounds> settledFrames(AppWorld& world, const std::vector<std::string>& titles) {
  std::vector<Bounds> frames, last;
  int unchanged = 0;
  eventually(
      [&] {
        frames.clear();
        for (const std::string& title : titles) {
          auto frame = viewable(world, title) ? world.display().frameBounds(title) : std::nullopt;
          if (!frame) return false;
          frames.push_back(*frame);
        }
        unchanged = frames == last ? unchanged + 1 : 0;
        last = frames;
        return unchanged >= 3;
      },
      90s);
  return frames;
}

// The client windows from the bottom of the window manager's stack to its top.
std::vector<std::string> stackingOrder(AppWorld& world) {
  std::string list = world.display().run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  std::vector<std::string> ids;
  std::istringstream words(list.substr(list.find('#') + 1));
  for (std::string word; words >> word;) {
    if (word.back() == ',') word.pop_back();
    ids.push_back(std::to_string(std::stoul(word, nullptr, 16)));
  }
  return ids;
}

std::string windowId(AppWorld& world, const std::string& title) {
  std::string ids = world.display().run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
  return ids.substr(0, ids.find('\n'));
}

}  // namespace

// A monitor of 1920 × 1080 pixels at twice the scale shows 960 × 540 points: the panel's default height (660) and
// the settings' (760) exceed it. On the first start the panel, the settings and the assistant all open whole.
TEST(WindowPlacementApp, EveryWindowFitsItsScreenAtTwiceTheScale) {
  AppWorld world({.width = 1920, .height = 1080, .windowManager = true});
  auto app = world.start({{"QT_SCALE_FACTOR", "2"}});
  const Bounds screen{0, 0, 1920, 1080};
  const std::vector<std::string> titles = {panelTitle, settingsTitle, assistantTitle};
  auto frames = settledFrames(world, titles);
  ASSERT_EQ(frames.size(), titles.size());
  std::filesystem::create_directories(buildFolder() + "/snapshots");
  const char* const pictures[] = {"panel", "settings", "assistant"};
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_TRUE(inside(frames[i], screen)) << titles[i] << " " << text(frames[i]);
    // Only what is on the screen can be read back.
    const Bounds shown{std::max(frames[i][0], 0), std::max(frames[i][1], 0), std::min(frames[i][2], screen[2]),
                       std::min(frames[i][3], screen[3])};
    screenshot(world.display().name(), shown)
        .save(QString::fromStdString(buildFolder() + "/snapshots/scale-2-" + pictures[i] + ".png"));
  }
  screenshot(world.display().name(), screen).save(QString::fromStdString(buildFolder() + "/snapshots/scale-2.png"));
}

// On the first start the settings open beside the panel and the assistant beside the settings; the about window
// opened from the settings goes beside them. None covers another, and another application's window comes in front
// of each but the panel.
TEST(WindowPlacementApp, EachWindowOpensBesideTheOneItCameFromAndOnlyThePanelStaysAbove) {
  AppWorld world({.windowManager = true});
  AccessibleApp app(world);
  ASSERT_TRUE(app.desk);
  // Each whole on the screen, none over another.
  auto expectApart = [](const std::vector<std::string>& titles, const std::vector<Bounds>& frames) {
    ASSERT_EQ(frames.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
      EXPECT_TRUE(inside(frames[i], Bounds{0, 0, 1600, 1000})) << titles[i] << " " << text(frames[i]);
      for (std::size_t j = i + 1; j < titles.size(); ++j)
        EXPECT_FALSE(overlapping(frames[i], frames[j]))
            << titles[i] << " " << text(frames[i]) << " covers " << titles[j] << " " << text(frames[j]);
    }
  };
  const std::vector<std::string> firstStart = {panelTitle, settingsTitle, assistantTitle};
  expectApart(firstStart, settledFrames(world, firstStart));
  if (HasFailure()) return;

  ASSERT_TRUE(app.click("push button", aboutTitle, settingsTitle));
  const std::vector<std::string> all = {panelTitle, settingsTitle, assistantTitle, aboutTitle};
  expectApart(all, settledFrames(world, all));
  std::filesystem::create_directories(buildFolder() + "/snapshots");
  screenshot(world.display().name(), {0, 0, 1600, 1000})
      .save(QString::fromStdString(buildFolder() + "/snapshots/placement-first-start-and-about.png"));

  EXPECT_TRUE(keptAbove(world, panelTitle));
  for (const std::string& title : {settingsTitle, assistantTitle, aboutTitle})
    EXPECT_FALSE(keptAbove(world, title)) << title;
  // Another application's window brought to the front stacks above all of them but the panel.
  const std::string other = "another application";
  ChildProcess xterm({"/usr/bin/xterm", "-T", other, "-geometry", "200x70+0+0"},
                     environmentWith({{"DISPLAY", world.display().name()}}), ChildProcess::Errors::discarded);
  ASSERT_TRUE(eventually([&] { return viewable(world, other); }, 30s));
  world.display().run({"xdotool", "search", "--name", "^" + other + "$", "windowactivate", "--sync"});
  auto position = [&](const std::string& title) {
    auto order = stackingOrder(world);
    return std::find(order.begin(), order.end(), windowId(world, title)) - order.begin();
  };
  EXPECT_TRUE(eventually([&] {
    auto above = position(other);
    return position(settingsTitle) < above && position(assistantTitle) < above && position(aboutTitle) < above &&
           position(panelTitle) > above;
  })) << world.display().run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
}

// The monitors change under the open windows: the half of the screen holding most of them goes. The settings and
// the assistant come back whole onto the half that is left, as the panel does.
TEST(WindowPlacementApp, OpenWindowsGoBackOntoAMonitorWhenTheirsGoes) {
  AppWorld world({.width = 1920, .height = 1080, .windowManager = true});
  auto app = world.start();
  const std::vector<std::string> titles = {panelTitle, settingsTitle, assistantTitle};
  ASSERT_EQ(settledFrames(world, titles).size(), titles.size());
  world.display().setMonitors({{"west", 0, 0, 960, 1080}});
  const Bounds west{0, 0, 960, 1080};
  std::vector<Bounds> frames;
  EXPECT_TRUE(eventually([&] {
    frames = settledFrames(world, titles);
    return std::all_of(frames.begin(), frames.end(), [&](const Bounds& frame) { return inside(frame, west); });
  })) <<
      [&] {
        std::string all;
        for (std::size_t i = 0; i < frames.size(); ++i) all += titles[i] + " " + text(frames[i]) + "\n";
        return all;
      }();
}
