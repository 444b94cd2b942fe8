// The settings window in the real application while it runs: a wheel that scrolls the form instead of changing a
// number under the pointer, a configuration file that could not be read, and an appearance or a language chosen
// there that the panel and the settings take on at once.
#include <gtest/gtest.h>

#include "Desk.hpp"
#include "WayfellCore/Config.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Past the assistant, without project folders: the settings open on start.
void settingsOpenOnStart(AppWorld& world, const std::string& appearance = "system") {
  world.home().write(".murvo/config.json",
                     nlohmann::json{{"language", "en"}, {"onboardingDone", true}, {"appearance", appearance}}.dump());
}

// The mean grey of the window with this title as the screen shows it; -1 while it is not shown.
int greyOf(AppWorld& world, const std::string& title) {
  auto bounds = world.display().windowBounds(title);
  return bounds ? meanGrey(screenshot(world.display().name(), *bounds)) : -1;
}

bool dark(int grey) { return grey >= 0 && grey < 100; }
bool light(int grey) { return grey > 160; }

// Both the panel and the settings window are drawn in the scheme `drawn` accepts.
bool bothDrawn(AppWorld& world, bool (*drawn)(int), std::string& seen) {
  int panel = greyOf(world, panelTitle), settings = greyOf(world, settingsTitle);
  seen = "panel " + std::to_string(panel) + ", settings " + std::to_string(settings);
  return drawn(panel) && drawn(settings);
}

}  // namespace

TEST(SettingsApplied, TheWheelOverANumberScrollsTheFormAndLeavesTheNumber) {
  AppWorld world;
  settingsOpenOnStart(world);
  AccessibleApp settings(world);
  ASSERT_TRUE(settings.desk);
  std::optional<Accessible> days;
  ASSERT_TRUE(eventually(
      [&] {
        days = settings.desk->find([](const Accessible& w) { return w.role() == "spin box" && w.showing(); });
        return days.has_value();
      },
      90s));
  auto before = days->bounds();
  ASSERT_TRUE(before);
  EXPECT_EQ(days->text(), "14");
  int x = ((*before)[0] + (*before)[2]) / 2, y = ((*before)[1] + (*before)[3]) / 2;
  world.display().run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  for (int turn = 0; turn < 3; ++turn) world.display().run({"xdotool", "click", "5"});
  EXPECT_TRUE(eventually(
      [&] {
        auto now = days->bounds();
        return now && (*now)[1] < (*before)[1];
      },
      30s))
      << "the form scrolled";
  EXPECT_EQ(days->text(), "14");
  EXPECT_EQ(WayfellConfig::load().pausedDays, 14);
}

TEST(SettingsApplied, AnUnreadableConfigurationIsKeptAsideAndTheSettingsNameTheCopy) {
  AppWorld world;
  const std::string handWritten = R"({"language":"en","projectRoots":["/home/ada/code"],"pausedDays":"many"})";
  world.home().write(".murvo/config.json", handWritten);
  AccessibleApp settings(world, {{"LANGUAGE", "en"}});
  ASSERT_TRUE(settings.desk);
  std::optional<Accessible> line;
  ASSERT_TRUE(eventually(
      [&] {
        line = settings.desk->find(
            [](const Accessible& w) { return w.name().starts_with("config.json could not be read"); });
        return line.has_value();
      },
      90s));
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(world.home().path() / ".murvo"))
    if (entry.path().filename().string().starts_with("config.json.bad-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(line->name().find(copies[0].string()), std::string::npos) << line->name();
  EXPECT_EQ(world.home().read(".murvo/" + copies[0].filename().string()), handWritten);
  EXPECT_EQ(
      settings.desk->findAll([](const Accessible& w) { return w.name().starts_with("config.json could not be read"); })
          .size(),
      1u)
      << "said once";
}

// A stray comma in the settings: the program runs on the defaults, whose language (German here) is not the one the
// skills were written in, and leaves every skill file as it was, at that start and at the next.
TEST(SettingsApplied, AnUnreadableConfigurationRewritesNoSkillFile) {
  AppWorld world;
  ASSERT_EQ(world.helper({"install"}).status, 0);
  auto skills = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(world.home().path() / ".claude/skills"))
      if (entry.is_regular_file()) files[entry.path().string()] = world.home().read(entry.path());
    return files;
  };
  const auto written = skills();
  ASSERT_EQ(written.size(), 3u);
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":true,})");
  for (const char* start : {"with the file kept aside", "with the file missing"}) {
    SCOPED_TRACE(start);
    auto app = world.start({{"LANGUAGE", "de"}});
    ASSERT_TRUE(world.panelBounds());
    EXPECT_EQ(skills(), written);
    app->stop();
  }
}

TEST(SettingsApplied, TheAppearanceChosenInTheSettingsRecoloursThePanelAndTheSettingsAtOnce) {
  AppWorld world({.windowManager = true});
  settingsOpenOnStart(world, "dark");
  AccessibleApp app(world);
  ASSERT_TRUE(app.desk);
  std::string seen;
  ASSERT_TRUE(eventually([&] { return bothDrawn(world, dark, seen); }, 90s)) << seen;
  // Light, then Dark again, each clicked in the settings window of the same process.
  struct Step {
    const char* segment;
    bool (*drawn)(int);
    const char* name;
  };
  for (auto [segment, drawn, name] : {Step{"Light", light, "light"}, Step{"Dark", dark, "dark"}}) {
    ASSERT_TRUE(app.click("radio button", segment, settingsTitle)) << segment;
    EXPECT_TRUE(eventually([&] { return bothDrawn(world, drawn, seen); }, 30s)) << segment << ": " << seen;
    EXPECT_EQ(WayfellConfig::load().appearance, name);
    app.desk->picture(panelTitle, std::string("appearance-switch-panel-") + name);
    app.desk->picture(settingsTitle, std::string("appearance-switch-settings-") + name);
  }
  EXPECT_FALSE(app.app->waitExit(0ms)) << "the application ended";
}

TEST(SettingsApplied, TheLanguageChosenInTheSettingsRetranslatesThePanelAtOnceAndRewritesTheSkills) {
  AppWorld world({.windowManager = true});
  settingsOpenOnStart(world);
  // The integration is set up, so its skills are written in the configured language.
  ASSERT_EQ(world.helper({"install"}).status, 0);
  const std::string skill = ".claude/skills/murvo/SKILL.md";
  ASSERT_NE(world.home().read(skill).find("# Murvo status"), std::string::npos) << world.home().read(skill);
  AccessibleApp app(world);
  ASSERT_TRUE(app.desk);
  auto panelTab = [&](const std::string& name) {
    auto panel = app.desk->window(panelTitle);
    return panel && panel->findShown("push button", name).has_value();
  };
  ASSERT_TRUE(eventually([&] { return panelTab("Projects"); }, 90s));

  ASSERT_TRUE(app.click("radio button", "Deutsch", settingsTitle));
  EXPECT_TRUE(eventually([&] { return panelTab("Projekte") && panelTab("Verbrauch"); }, 30s))
      << "the panel's tabs are not in German";
  EXPECT_TRUE(eventually([&] { return app.desk->window("dunmerrow Murvo \u2013 Einstellungen").has_value(); }, 30s))
      << "the settings window's title is not in German";
  EXPECT_TRUE(eventually([&] { return world.home().read(skill).find("# Murvo-Status") != std::string::npos; }, 30s))
      << "the skill was not rewritten in German";
  EXPECT_EQ(WayfellConfig::load().language, "de");
  app.desk->picture(panelTitle, "language-switch-panel-de");
  EXPECT_FALSE(app.app->waitExit(0ms)) << "the application ended";
}

// A screen reader switches the segments with their own action, without pointer or keyboard: each reads as a radio
// button named by its text inside a group named by its row, and its action changes the setting as a click does.
TEST(SettingsApplied, TheAppearanceAndLanguageSegmentsSwitchThroughTheScreenReadersAction) {
  AppWorld world({.windowManager = true});
  settingsOpenOnStart(world, "dark");
  AccessibleApp app(world);
  ASSERT_TRUE(app.desk);
  auto segment = [&](const std::string& name) { return app.widget("radio button", name); };

  auto lightSegment = segment("Light");
  ASSERT_TRUE(lightSegment) << "no radio button Light";
  ASSERT_TRUE(lightSegment->parent());
  EXPECT_EQ(lightSegment->parent()->name(), "Appearance");
  ASSERT_TRUE(lightSegment->act("Toggle")) << "actions: " << testing::PrintToString(lightSegment->actions());
  EXPECT_TRUE(eventually([] { return WayfellConfig::load().appearance == "light"; }, 30s));
  std::string seen;
  EXPECT_TRUE(eventually([&] { return bothDrawn(world, light, seen); }, 30s)) << seen;

  auto german = segment("Deutsch");
  ASSERT_TRUE(german);
  EXPECT_EQ(german->parent()->name(), "Language");
  ASSERT_TRUE(german->act("Toggle"));
  EXPECT_TRUE(eventually([] { return WayfellConfig::load().language == "de"; }, 30s));
  EXPECT_TRUE(eventually([&] { return app.desk->window("dunmerrow Murvo \u2013 Einstellungen").has_value(); }, 30s))
      << "the settings window's title is not in German";
  EXPECT_FALSE(app.app->waitExit(0ms)) << "the application ended";
}
