#include "Skiffwatch/Model/SettingsState.hpp"

#include <gtest/gtest.h>

#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;

namespace {

using Events = std::vector<std::string>;

// The settings on their own: what they announce and what they hand on, in the order it happens, each with the
// interface language in force at that moment.
struct SettingsWorld {
  test::TempHome home;
  test::ScopedLanguage english{"en"};
  ModelContext context;
  Events events;
  std::vector<std::string> logged;
  std::optional<std::string> chosenFolder;
  SettingsState settings{context, hands()};

  SettingsWorld() {
    context.log = [this](const std::string& line) { logged.push_back(line); };
    context.toast = [this](std::string text) { events.push_back("toast:" + text); };
    QObject::connect(&context, &ModelContext::changed, [this](ModelValue value) {
      if (value == ModelValue::config) events.push_back("config:" + L10n::setting());
      if (value == ModelValue::language) events.push_back("language:" + L10n::setting());
    });
    settings.load();
  }

  SettingsState::Hands hands() {
    SettingsState::Hands hands;
    hands.languageChanged = [this] { events.push_back("screens:" + L10n::setting()); };
    hands.applyAppearance = [this](const std::string& appearance) { events.push_back("appearance:" + appearance); };
    // What follows a save sees the saved file.
    hands.saved = [this] {
      events.push_back(WayfellConfig::load() == settings.config() ? "saved:on file" : "saved:not on file");
    };
    hands.chooseFolder = [this] { return chosenFolder; };
    return hands;
  }
};

TEST(SettingsState, ANewLanguageIsInForceWhenTheConfigurationIsAnnouncedAndAnnouncedOnceTheDisplaysFollowed) {
  SettingsWorld world;
  WayfellConfig german = world.settings.config();
  german.language = "de";
  world.settings.setConfig(german);
  EXPECT_EQ(world.events, (Events{"config:de", "screens:de", "language:de"}));

  world.events.clear();
  WayfellConfig longer = world.settings.config();
  longer.pausedDays = 9;
  world.settings.setConfig(longer);
  EXPECT_EQ(world.events, Events{"config:de"}) << "the same language is not announced again";
  EXPECT_EQ(WayfellConfig::load(), WayfellConfig()) << "an assignment saves nothing";
}

// Changes the settings window makes in passing are saved quietly; the others are saved with what follows a save.
TEST(SettingsState, EachChangeIsSavedAndOnlyAFullSaveAppliesWhatFollows) {
  const std::string appearance = WayfellConfig().appearance;
  const Events full{"config:en", "appearance:" + appearance, "saved:on file"};
  struct Case {
    std::string name;
    std::function<void(SettingsState&)> change;
    std::function<bool(const WayfellConfig&)> stored;
    Events events;
  };
  const std::vector<Case> cases{
      {"a hidden usage limit", [](SettingsState& s) { s.setUsageLimit("five_hour", false); },
       [](const WayfellConfig& c) { return c.hiddenUsageLimits == std::vector<std::string>{"five_hour"}; },
       Events{"config:en"}},
      {"the arranged displays",
       [](SettingsState& s) {
         s.setArrangeScreens({"B", "A"});
       },
       [](const WayfellConfig& c) {
         return c.arrangeScreens == std::vector<std::string>{"B", "A"};
       },
       Events{"config:en"}},
      {"a project's profile", [](SettingsState& s) { s.setProjectProfile("fast", "/p"); },
       [](const WayfellConfig& c) { return c.projectProfiles.at("/p") == "fast"; }, full},
      {"a root chosen in the panel", [](SettingsState& s) { s.addRootViaPanel(); },
       [](const WayfellConfig& c) { return c.projectRoots == std::vector<std::string>{"/home/ada/code"}; }, full},
  };
  for (const Case& each : cases) {
    SettingsWorld world;
    world.chosenFolder = "/home/ada/code/";
    each.change(world.settings);
    EXPECT_EQ(world.events, each.events) << each.name;
    EXPECT_TRUE(each.stored(WayfellConfig::load())) << each.name << ": saved";
    EXPECT_EQ(world.settings.configSaveProblem(), std::nullopt) << each.name;
  }

  SettingsWorld cancelled;
  cancelled.settings.addRootViaPanel();
  EXPECT_EQ(cancelled.events, Events{}) << "no folder chosen, nothing changes";
}

// `murvo install --language de --root …` in a terminal rewrites the file while the application runs: its next save
// keeps what the terminal wrote.
TEST(SettingsState, AFileChangedByAnotherProgramIsTakenOverAndKeptByTheNextSave) {
  SettingsWorld world;
  auto followFile = [&] { world.settings.followConfigFile(fileStamp(Paths::config())); };
  world.settings.setUsageLimit("five_hour", false);
  world.events.clear();
  followFile();
  EXPECT_EQ(world.events, Events{}) << "its own save is not taken over again";

  WayfellConfig written = WayfellConfig::load();
  written.language = "de";
  written.projectRoots = {"/home/ada/code"};
  written.save();
  followFile();
  EXPECT_EQ(world.events, (Events{"config:de", "screens:de", "language:de"}));
  // Said in the language that was in force.
  EXPECT_EQ(world.logged, std::vector<std::string>{"dunmerrow Murvo \u2013 settings changed outside, taken over"});
  // An appearance written there is shown at once.
  world.events.clear();
  written.appearance = "dark";
  written.save();
  followFile();
  EXPECT_EQ(world.events, (Events{"config:de", "appearance:dark"}));
  world.settings.setArrangeScreens({"A"});
  WayfellConfig saved = WayfellConfig::load();
  EXPECT_EQ(saved.language, "de");
  EXPECT_EQ(saved.projectRoots, std::vector<std::string>{"/home/ada/code"});
  EXPECT_EQ(saved.hiddenUsageLimits, std::vector<std::string>{"five_hour"});
  EXPECT_EQ(saved.arrangeScreens, std::vector<std::string>{"A"});

  // Half written by an editor, then gone: the settings in use stay, and the file is left where it is.
  world.events.clear();
  world.home.write(".murvo/config.json", "{\"language\": \"e");
  followFile();
  world.settings.followConfigFile(std::nullopt);
  EXPECT_EQ(world.events, Events{});
  EXPECT_EQ(world.settings.config(), saved);
  EXPECT_EQ(world.home.read(".murvo/config.json"), "{\"language\": \"e");
}

}  // namespace
