// The language chosen in the settings of the real application under Xvfb with a window manager reaches every open
// window at once: the strip and its tooltips, a project's window in the todos mode and one in the mini mode, and
// the flyout beside the strip; widgets are read over the accessibility bus as a screen reader reads them.
#include <QRect>
#include <QSettings>

#include <gtest/gtest.h>

#include "Desk.hpp"
#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

const std::string todosTitle = "dunmerrow Murvo \u2013 busy-b";
const std::string miniTitle = "dunmerrow Murvo \u2013 mini-m";
const std::string flyoutTitle = "Murvo Flyout";

// Name, description (the tooltip) and text of every widget of the window with this title, shown or not.
std::vector<std::string> windowTexts(const Desk& desk, const std::string& title) {
  std::vector<std::string> texts;
  auto window = desk.window(title);
  if (!window) return texts;
  for (const Accessible& widget : window->findAll([](const Accessible& w) { return w.showing(); }))
    for (std::string text : {widget.name(), widget.description(), widget.text()})
      if (!text.empty()) texts.push_back(text);
  return texts;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}
bool holdsStart(const std::vector<std::string>& texts, const std::string& start) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return text.starts_with(start); });
}

// Two projects in windows of their own, a project that waits on nothing (paused), the strip at the right edge;
// the settings open on start, as the integration is not set up.
void prepare(AppWorld& world) {
  world.configureRoots();
  world.session(3990002, "busy-b", LiveState::working, "busy");
  world.session(3990003, "mini-m", LiveState::working, "busy");
  for (const char* todo : {"read the old importer", "sketch the parser"})
    ASSERT_EQ(world.helper({"todo", "add", todo}, "", world.project("busy-b")).status, 0);
  ASSERT_EQ(world.helper({"todo", "done", "2"}, "", world.project("busy-b")).status, 0);
  ASSERT_EQ(world.helper({"job", "start", "Import", "--total", "10"}, "", world.project("mini-m")).status, 0);
  ASSERT_EQ(world.status("resting", {{"title", "Resting"}, {"nextSteps", {"later"}}}).status, 0);
  QSettings preferences(QString::fromStdString(world.preferencesFile().string()), QSettings::IniFormat);
  preferences.setValue("wayfellFrameFix2", true);
  preferences.setValue("panelMode", "narrow");
  preferences.setValue("wayfellWideFrame", QRect(1600 - 520, 80, 500, 700));
  std::vector<DetachedEntry> saved = {{world.project("busy-b"), DetachedMode::todos, 60, 150, false},
                                      {world.project("mini-m"), DetachedMode::mini, 60, 560, false}};
  preferences.setValue("detachedWindows", QByteArray::fromStdString(Detached::encode(saved)));
}

TEST(LanguageSwitchApp, TheStripTheProjectsWindowsAndTheFlyoutFollowTheSettingsAtOnce) {
  AppWorld world({.windowManager = true});
  ASSERT_NO_FATAL_FAILURE(prepare(world));
  AccessibleApp app(world);
  ASSERT_TRUE(app.desk);
  const Desk& desk = *app.desk;
  auto shows = [&](const std::string& title, const std::vector<std::string>& wanted) {
    auto texts = windowTexts(desk, title);
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& text) { return holds(texts, text); });
  };
  const std::vector<std::string> todosEnglish = {"TASKS \u00b7 1/2", "Remove completed"};
  const std::vector<std::string> stripEnglish = {"Paused", "Settings \u2026", "Wide mode"};
  ASSERT_TRUE(eventually([&] { return shows(todosTitle, todosEnglish); }, 90s)) << "the todos window in English";
  ASSERT_TRUE(eventually([&] { return shows(panelTitle, stripEnglish); }, 90s)) << "the strip in English";
  ASSERT_TRUE(eventually([&] { return holdsStart(windowTexts(desk, miniTitle), "working \u00b7 "); }, 90s))
      << "the mini window's header in English";
  ASSERT_TRUE(app.widget("radio button", "Deutsch"));

  ASSERT_TRUE(app.click("radio button", "Deutsch", settingsTitle));
  ASSERT_TRUE(eventually([&] { return desk.window("dunmerrow Murvo \u2013 Einstellungen").has_value(); }, 30s))
      << "the settings window's title is not in German";
  // The same change made the settings' title and every other window's texts: no waiting for them.
  std::vector<std::string> todos = windowTexts(desk, todosTitle);
  for (std::string german : {"AUFGABEN \u00b7 1/2", "Erledigte entfernen"})
    EXPECT_TRUE(holds(todos, german)) << german << " is not in the todos window";
  for (const std::string& english : todosEnglish) EXPECT_FALSE(holds(todos, english)) << english;
  std::vector<std::string> strip = windowTexts(desk, panelTitle);
  for (std::string german : {"Pausiert", "Einstellungen \u2026", "Breiter Modus"})
    EXPECT_TRUE(holds(strip, german)) << german << " is not in the strip";
  for (const std::string& english : stripEnglish) EXPECT_FALSE(holds(strip, english)) << english;
  std::vector<std::string> mini = windowTexts(desk, miniTitle);
  EXPECT_TRUE(holdsStart(mini, "arbeitet \u00b7 ")) << "the mini window's header is not in German";
  EXPECT_FALSE(holdsStart(mini, "working"));
  desk.picture(todosTitle, "language-switch-todos-de");
  desk.picture(miniTitle, "language-switch-mini-de");

  // The paused group beside the strip, in the new language.
  auto tile = desk.find([](const Accessible& w) { return w.description() == "Pausiert" && w.showing(); });
  ASSERT_TRUE(tile);
  auto bounds = tile->bounds();
  ASSERT_TRUE(bounds);
  world.display().run({"xdotool", "mousemove", std::to_string(((*bounds)[0] + (*bounds)[2]) / 2),
                       std::to_string(((*bounds)[1] + (*bounds)[3]) / 2)});
  EXPECT_TRUE(eventually(
      [&] {
        return shows(flyoutTitle, {"Pausiert", "Alle im breiten Modus"});
      },
      30s))
      << "the paused group is not in German";
  EXPECT_FALSE(holds(windowTexts(desk, flyoutTitle), "All in wide mode"));
  desk.picture(flyoutTitle, "language-switch-flyout-de");
  EXPECT_FALSE(app.app->waitExit(0ms)) << "the application ended";
}

}  // namespace
