// The pair-a-phone sheet of the real application under Xvfb with a window manager, open beside the settings while
// the assistant changes the language: it takes the new language at once, its buttons and Escape still close it,
// and opening it again shows one sheet.
#include <gtest/gtest.h>

#include "Desk.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

const std::string germanSettingsTitle = "dunmerrow Murvo \u2013 Einstellungen";

// The shown top-level windows with this title.
std::size_t shownWindows(AppWorld& world, const std::string& title) {
  std::string ids = world.display().run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
  return static_cast<std::size_t>(std::count(ids.begin(), ids.end(), '\n'));
}

// The names of the push buttons of the window with this title that are on the screen.
std::vector<std::string> sheetButtons(const Desk& desk, const std::string& title) {
  std::vector<std::string> names;
  if (auto window = desk.window(title))
    for (const Accessible& button :
         window->findAll([](const Accessible& w) { return w.role() == "push button" && w.showing(); }))
      names.push_back(button.name());
  return names;
}

bool namesHold(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(PairSheetApp, FollowsALanguageSwitchAndStillClosesWithItsButtonAndEscape) {
  AppWorld world({.windowManager = true});
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":false})");
  AccessibleApp app(world);
  ASSERT_TRUE(app.desk);
  const Desk& desk = *app.desk;
  std::optional<Accessible> assistant;
  ASSERT_TRUE(eventually([&] { return (assistant = desk.window(assistantTitle)).has_value(); }, 90s));
  // The assistant opens beside the settings, off their form, which the wheel scrolls to the pairing button.
  ASSERT_TRUE(eventually([&] {
    auto assistantFrame = world.display().frameBounds(assistantTitle);
    auto settingsFrame = world.display().frameBounds(settingsTitle);
    return assistantFrame && settingsFrame && (*assistantFrame)[2] <= (*settingsFrame)[0];
  }));

  ASSERT_TRUE(app.click("push button", "Pair a phone \u2026", settingsTitle));
  ASSERT_TRUE(eventually([&] { return namesHold(sheetButtons(desk, "Pair a phone"), "Cancel"); }, 30s))
      << "the sheet with its Cancel button";
  // It opens beside the settings, which stay readable behind it.
  auto sheet = world.display().frameBounds("Pair a phone"), settings = world.display().frameBounds(settingsTitle);
  ASSERT_TRUE(sheet && settings);
  EXPECT_TRUE(std::max((*sheet)[0], (*settings)[0]) >= std::min((*sheet)[2], (*settings)[2]) ||
              std::max((*sheet)[1], (*settings)[1]) >= std::min((*sheet)[3], (*settings)[3]))
      << "the sheet covers the settings";

  // The assistant is no part of the settings: the sheet over them leaves it free to change the language.
  auto german = assistant->find([](const Accessible& w) { return named(w, "radio button", "Deutsch"); });
  ASSERT_TRUE(german);
  desk.focusWindow(assistantTitle);
  ASSERT_TRUE(desk.click(*german, assistantTitle));
  ASSERT_TRUE(eventually([&] { return desk.window(germanSettingsTitle).has_value(); }, 30s));
  EXPECT_TRUE(eventually([&] { return namesHold(sheetButtons(desk, "Handy koppeln"), "Abbrechen"); }, 30s))
      << "the sheet is not in German";
  EXPECT_FALSE(desk.window("Pair a phone")) << "the sheet kept its English title";
  desk.picture("Handy koppeln", "pair-sheet-after-switch-de");

  // Its button closes it.
  auto cancel = desk.window("Handy koppeln")->find([](const Accessible& w) {
    return named(w, "push button", "Abbrechen") && w.showing();
  });
  ASSERT_TRUE(cancel);
  ASSERT_TRUE(desk.click(*cancel, "Handy koppeln"));
  ASSERT_TRUE(eventually([&] { return shownWindows(world, "Handy koppeln") == 0; }, 30s)) << "Abbrechen did not close";

  // Opened again, one sheet shows, and Escape closes it.
  ASSERT_TRUE(app.click("push button", "Handy koppeln \u2026", germanSettingsTitle));
  ASSERT_TRUE(eventually([&] { return shownWindows(world, "Handy koppeln") == 1; }, 30s));
  ASSERT_TRUE(eventually([&] { return namesHold(sheetButtons(desk, "Handy koppeln"), "Abbrechen"); }, 30s));
  desk.focusWindow("Handy koppeln");
  desk.key("Escape");
  EXPECT_TRUE(eventually([&] { return shownWindows(world, "Handy koppeln") == 0; }, 30s)) << "Escape did not close";
  EXPECT_FALSE(app.app->waitExit(0ms)) << "the application ended";
}

}  // namespace
