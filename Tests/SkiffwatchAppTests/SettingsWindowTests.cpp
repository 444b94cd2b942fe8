// The real application's settings window and setup assistant under Xvfb: a new user with project folders but
// no finished set-up gets both windows, and walks the assistant with the keyboard to its end, which the
// configuration file and the autostart entry show.
#include <gtest/gtest.h>

#include "AppWorld.hpp"
#include "Desk.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

// Folders, but the assistant never finished (without the key, folders alone would count as set up).
void writeUnfinishedSetUp(AppWorld& world) {
  std::filesystem::create_directories(world.home().path() / "code");
  world.home().write(".murvo/config.json", nlohmann::json{{"language", "en"},
                                                          {"projectRoots", {(world.home().path() / "code").string()}},
                                                          {"onboardingDone", false}}
                                               .dump());
}

nlohmann::json configFile(AppWorld& world) {
  std::ifstream file(world.home().path() / ".murvo/config.json");
  return nlohmann::json::parse(file, nullptr, false);
}

}  // namespace

TEST(SettingsWindow, TheAssistantWalkedWithTheKeyboardMarksTheSetUpAndLaunchesAtLogin) {
  AppWorld world;
  writeUnfinishedSetUp(world);
  auto app = world.start();
  ASSERT_TRUE(eventually([&] { return world.display().windowBounds(settingsTitle).has_value(); }, 90s));
  ASSERT_TRUE(eventually([&] { return world.display().windowBounds(assistantTitle).has_value(); }, 30s));
  auto autostart = world.home().path() / ".config/autostart/dunmerrow-murvo.desktop";
  EXPECT_FALSE(std::filesystem::exists(autostart));
  // Welcome, folders, integration (skipped), permissions, done: Return presses the main button on each page. Each
  // page takes the keyboard to its main button at once, so the keys may come while the application is busy.
  world.display().run({"xdotool", "search", "--name", "^" + assistantTitle + "$", "windowfocus", "--sync"});
  for (int page = 0; page < 5; ++page) world.display().run({"xdotool", "key", "Return"});
  EXPECT_TRUE(eventually([&] { return configFile(world).value("onboardingDone", false); }, 30s));
  EXPECT_TRUE(std::filesystem::exists(autostart));
  EXPECT_TRUE(eventually([&] {
    return world.display().run({"xwininfo", "-name", assistantTitle}).find("IsViewable") == std::string::npos;
  })) << "finishing closes the assistant";
  EXPECT_NE(world.display().run({"xwininfo", "-name", settingsTitle}).find("IsViewable"), std::string::npos);
}

// Openbox offers to minimise every window, whatever its hints ask; the settings and the assistant, which have no
// minimise button, come back at once when the window manager minimises them.
TEST(SettingsWindow, TheSettingsAndTheAssistantNeverStayMinimisedUnderAWindowManager) {
  AppWorld world({.windowManager = true});
  writeUnfinishedSetUp(world);
  auto app = world.start();
  auto viewable = [&](const std::string& title) {
    return world.display().run({"xwininfo", "-name", title}).find("IsViewable") != std::string::npos;
  };
  const std::vector<std::string> titles = {settingsTitle, assistantTitle};
  for (const std::string& title : titles) ASSERT_TRUE(eventually([&] { return viewable(title); }, 90s)) << title;
  for (const std::string& title : titles) {
    // Waits until the window manager took the window off the screen (or gave up waiting, had it come back).
    world.display().run({"xdotool", "search", "--name", "^" + title + "$", "windowminimize", "--sync"});
    EXPECT_TRUE(eventually([&] { return viewable(title); }, 30s)) << title << " stayed minimised";
    EXPECT_EQ(world.display().run({"xprop", "-name", title, "WM_STATE"}).find("Iconic"), std::string::npos) << title;
  }
}
