// The settings window in the real application while it runs: a wheel that scrolls the form instead of changing a
// number under the pointer, and a configuration file that could not be read.
#include <gtest/gtest.h>

#include "Desk.hpp"
#include "WayfellCore/Config.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Past the assistant, without project folders: the settings open on start.
void settingsOpenOnStart(AppWorld& world) {
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":true})");
}

}  // namespace

TEST(SettingsApplied, TheWheelOverANumberScrollsTheFormAndLeavesTheNumber) {
  AppWorld world;
  settingsOpenOnStart(world);
  AccessibleApp settings(world);
  ASSERT_TRUE(settings.desk);
  std::optional<Accessible> days;
  ASSERT_TRUE(eventually([&] {
    days = settings.desk->find([](const Accessible& w) { return w.role() == "spin box" && w.showing(); });
    return days.has_value();
  }, 90s));
  auto before = days->bounds();
  ASSERT_TRUE(before);
  EXPECT_EQ(days->text(), "14");
  int x = ((*before)[0] + (*before)[2]) / 2, y = ((*before)[1] + (*before)[3]) / 2;
  world.display().run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  for (int turn = 0; turn < 3; ++turn) world.display().run({"xdotool", "click", "5"});
  EXPECT_TRUE(eventually([&] {
    auto now = days->bounds();
    return now && (*now)[1] < (*before)[1];
  }, 30s)) << "the form scrolled";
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
  ASSERT_TRUE(eventually([&] {
    line = settings.desk->find([](const Accessible& w) { return w.name().starts_with("config.json could not be read"); });
    return line.has_value();
  }, 90s));
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(world.home().path() / ".murvo"))
    if (entry.path().filename().string().starts_with("config.json.bad-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(line->name().find(copies[0].string()), std::string::npos) << line->name();
  EXPECT_EQ(world.home().read(".murvo/" + copies[0].filename().string()), handWritten);
  EXPECT_EQ(settings.desk->findAll([](const Accessible& w) {
              return w.name().starts_with("config.json could not be read");
            }).size(),
            1u)
      << "said once";
}
