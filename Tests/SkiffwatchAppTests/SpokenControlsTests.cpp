// What a screen reader hears of the real application under Xvfb: every control on the screen has a name and every
// window reads as one; a card says its state; one state change is heard as a handful of events, not as a flood; and
// questions about text beyond a field's end are answered at once, changing only what they should.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "Accessibility.hpp"
#include "AppWorld.hpp"
#include "Desk.hpp"
#include "Support/BuildPaths.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The roles of what a user operates: a screen reader reads its name on landing.
const std::set<std::string> controlRoles = {"push button", "toggle button", "check box",     "radio button",
                                            "combo box",   "text",          "password text", "spin button",
                                            "slider",      "page tab",      "menu item"};

// The shown controls below `node` without a name, each as its role, its description (the tooltip) and the role
// and name of the widget it is in.
void collectUnnamed(const Accessible& node, std::vector<std::string>& unnamed) {
  for (const Accessible& child : node.children()) {
    if (!child.showing()) continue;
    const std::string role = child.role();
    if (controlRoles.contains(role) && child.name().empty())
      unnamed.push_back(role + " \"" + child.description() + "\" in " + node.role() + " \"" + node.name() + "\"");
    collectUnnamed(child, unnamed);
  }
}
std::vector<std::string> unnamedControls(const Accessible& node) {
  std::vector<std::string> unnamed;
  collectUnnamed(node, unnamed);
  return unnamed;
}

// The first widget below `node` on the screen whose name starts with `start`.
std::optional<Accessible> shownNamed(const Accessible& node, const std::string& start) {
  return node.find([&](const Accessible& w) { return w.name().starts_with(start) && w.showing(); });
}

// A home of projects in every state a card shows: waiting for the user, asking for an approval, working, and paused.
void fillHome(AppWorld& world, int working) {
  world.configureRoots();
  world.writePreferences("[General]\nwayfellFrameFix2=true\nwayfellWideFrame=@Rect(40 60 460 1060)\n");
  world.session(4700001, "alpha", LiveState::waiting, "idle");
  world.session(4700002, "bravo", LiveState::permission, "waiting");
  for (int i = 0; i < working; ++i) world.session(4700100 + i, "work-" + std::to_string(i), LiveState::working, "busy");
  world.status("paused-one", {{"nextSteps", {"ship"}}});
}

// The panel of the application once it has joined the accessibility bus and shows it.
std::optional<Accessible> shownPanel(const AccessibleApp& running) {
  std::optional<Accessible> panel;
  if (running.desk) eventually([&] { return (panel = running.desk->window(panelTitle)).has_value(); }, 60s);
  return panel;
}

// Presses the shown button of this name as a screen reader does.
bool press(const Accessible& where, const std::string& name) {
  std::optional<Accessible> button;
  return eventually([&] { return (button = where.findShown("push button", name)).has_value(); }, 30s) &&
         button->act("Press");
}

}  // namespace

// The wide panel with its search open, the settings and the strip: no control on the screen without a name, every
// top-level window reads as a window or a dialog, and a card's name carries its state.
TEST(SpokenControls, EveryShownControlHasANameAndACardSaysItsState) {
  AppWorld world({.width = 1600, .height = 1200, .windowManager = true});
  fillHome(world, 3);
  AccessibleApp running(world);
  std::optional<Accessible> panel = shownPanel(running);
  ASSERT_TRUE(panel);
  std::optional<Accessible> card;
  ASSERT_TRUE(eventually([&] { return (card = shownNamed(*panel, "alpha, ")).has_value(); }, 60s)) << "no card";
  EXPECT_TRUE(card->name().starts_with("alpha, waiting for you, ")) << card->name();
  EXPECT_TRUE(shownNamed(*panel, "bravo, needs approval, ")) << "the card asking for an approval";
  EXPECT_TRUE(shownNamed(*panel, "work-0, working")) << "a working card";
  EXPECT_EQ(unnamedControls(*panel), std::vector<std::string>{}) << "in the wide panel";

  // The toolbar's switches are buttons that say whether they are on.
  auto switchedOn = [&](const std::string& name) {
    auto button = panel->findShown("push button", name);
    return button && button->checked();
  };
  EXPECT_FALSE(switchedOn("Search projects (Ctrl+F)"));
  ASSERT_TRUE(press(*panel, "Search projects (Ctrl+F)"));
  ASSERT_TRUE(eventually([&] { return panel->findShown("text", "Search projects").has_value(); }, 30s))
      << "no search field named for its purpose";
  EXPECT_EQ(unnamedControls(*panel), std::vector<std::string>{}) << "with the search open";
  EXPECT_TRUE(eventually([&] { return switchedOn("Search projects (Ctrl+F)"); })) << "the open search's switch";
  EXPECT_FALSE(switchedOn("Show active only"));

  ASSERT_TRUE(press(*panel, "Settings \u2026"));
  std::optional<Accessible> settings;
  ASSERT_TRUE(eventually([&] { return (settings = running.desk->window(settingsTitle)).has_value(); }, 60s));
  ASSERT_TRUE(eventually([&] { return settings->showing(); }, 30s));
  EXPECT_EQ(unnamedControls(*settings), std::vector<std::string>{}) << "in the settings";

  ASSERT_TRUE(press(*panel, "Narrow mode"));
  ASSERT_TRUE(eventually([&] { return shownNamed(*panel, "alpha, waiting for you").has_value(); }, 60s))
      << "no tile of the strip named with its state";
  EXPECT_EQ(unnamedControls(*panel), std::vector<std::string>{}) << "in the strip";

  const std::set<std::string> windowRoles = {"window", "dialog", "frame"};
  auto application = panel->parent();
  ASSERT_TRUE(application);
  for (const Accessible& window : application->children()) {
    if (!window.showing()) continue;
    EXPECT_TRUE(windowRoles.contains(window.role())) << window.name() << " reads as " << window.role();
  }
  EXPECT_FALSE(running.app->waitExit(0ms)) << "the application ended";
}

// One session starts asking for an approval in a home of 27 projects while a screen reader listens: the card's name
// says so, and the whole change is heard as a few dozen events (each name set anew on every refresh, and every
// widget hidden and shown again, made a thousand and more). Then the toast of an action is heard as it shows.
TEST(SpokenControls, OneStateChangeIsHeardAsAFewEvents) {
  constexpr int bound = 120;
  AppWorld world({.width = 1600, .height = 1200, .windowManager = true});
  fillHome(world, 24);
  DesktopAccessibility desktop(world.home().path() / "desktop", world.display().name());
  auto app = world.start(desktop.environment(world.display().name()));
  std::optional<Accessible> application;
  ASSERT_TRUE(eventually([&] { return (application = desktop.application(app->pid())).has_value(); }, 90s));
  std::optional<Accessible> panel;
  ASSERT_TRUE(eventually(
      [&] {
        return (panel = application->find([](const Accessible& w) { return w.name() == panelTitle; })).has_value();
      },
      60s));
  ASSERT_TRUE(eventually([&] { return shownNamed(*panel, "alpha, waiting for you").has_value(); }, 60s));

  ChildProcess listener(
      {"/usr/bin/python3",
       (fs::path(fixturesFolder()).parent_path() / "SkiffwatchAppTests/hear_accessible_events.py").string(), "240"},
      environmentWith(desktop.environment(world.display().name())));
  auto ready = listener.readLine(60s);
  ASSERT_TRUE(ready && *ready == "ready") << ready.value_or("(nothing)");
  // The panel at rest first: its refreshes send nothing while nothing changes.
  std::vector<std::string> heard;
  auto hearUntilQuiet = [&](std::chrono::milliseconds quiet, std::size_t most) {
    while (heard.size() <= most) {
      auto line = listener.readLine(quiet);
      if (!line) return true;
      heard.push_back(*line);
    }
    return false;
  };
  ASSERT_TRUE(hearUntilQuiet(4s, 400)) << "the panel at rest never fell quiet";
  heard.clear();

  world.session(4700100, "work-0", LiveState::permission, "waiting");
  std::optional<Accessible> asking;
  ASSERT_TRUE(eventually([&] { return (asking = shownNamed(*panel, "work-0, needs approval")).has_value(); }, 60s));
  const bool quiet = hearUntilQuiet(4s, bound);
  std::string all;
  for (const std::string& line : heard) all += line + "\n";
  EXPECT_TRUE(quiet) << "more than " << bound << " events:\n" << all;
  EXPECT_LE(heard.size(), static_cast<std::size_t>(bound)) << all;
  EXPECT_NE(all.find("work-0, needs approval"), std::string::npos) << "the card's new name was not heard:\n" << all;

  // How what the user does went is heard as the toast that tells it shows, a notification; pressed again while the
  // toast still shows, it is heard again.
  const std::string notification = "event object:state-changed:showing 1 notification ";
  auto toastHeard = [&]() -> std::optional<std::string> {
    std::optional<std::string> told;
    eventually(
        [&] {
          auto line = listener.readLine(1s);
          if (line && line->starts_with(notification)) told = line->substr(notification.size());
          return told.has_value();
        },
        60s);
    return told;
  };
  ASSERT_TRUE(press(*asking, "Jump to Terminal"));
  std::optional<std::string> told = toastHeard();
  ASSERT_TRUE(told) << "no toast was heard";
  EXPECT_TRUE(shownNamed(*panel, *told).has_value()) << *told;
  ASSERT_TRUE(press(*asking, "Jump to Terminal"));
  EXPECT_EQ(toastHeard(), told) << "the second press was not heard";
  EXPECT_FALSE(app->waitExit(0ms)) << "the application ended";
}

// A client asks a text field for the extents of every offset up to 2^31 and inserts text far beyond its end with a
// length far beyond the text's: both are answered at once, the text lands at the field's end, as long as it is,
// and the application answers on.
TEST(SpokenControls, TextQuestionsBeyondAFieldsEndAreAnsweredAtOnce) {
  AppWorld world({.width = 1600, .height = 1200, .windowManager = true});
  fillHome(world, 1);
  AccessibleApp running(world);
  std::optional<Accessible> panel = shownPanel(running);
  ASSERT_TRUE(panel);
  ASSERT_TRUE(press(*panel, "Search projects (Ctrl+F)"));
  std::optional<Accessible> field;
  ASSERT_TRUE(eventually(
      [&] {
        return (field = panel->find([](const Accessible& w) { return w.role() == "text" && w.showing(); })).has_value();
      },
      30s));
  QDBusMessage inserted = field->ask("org.a11y.atspi.EditableText", "InsertText", {0, QStringLiteral("al"), 2});
  ASSERT_EQ(inserted.type(), QDBusMessage::ReplyMessage) << inserted.errorMessage().toStdString();
  ASSERT_TRUE(eventually([&] { return field->text() == "al"; }, 10s)) << field->text();

  const auto asked = std::chrono::steady_clock::now();
  QDBusMessage extents = field->ask("org.a11y.atspi.Text", "GetRangeExtents", {0, INT_MAX, 0u}, 30s);
  EXPECT_EQ(extents.type(), QDBusMessage::ReplyMessage) << extents.errorMessage().toStdString();
  inserted = field->ask("org.a11y.atspi.EditableText", "InsertText", {INT_MAX, QStringLiteral("ph"), INT_MAX}, 30s);
  EXPECT_EQ(inserted.type(), QDBusMessage::ReplyMessage) << inserted.errorMessage().toStdString();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s) << "the answers took their time";
  EXPECT_TRUE(eventually([&] { return field->text() == "alph"; }, 10s)) << field->text();

  QDBusMessage before = field->ask("org.a11y.atspi.Text", "GetRangeExtents", {-5, 1, 0u});
  EXPECT_EQ(before.type(), QDBusMessage::ReplyMessage) << "a start before the text";
  EXPECT_EQ(field->name(), "Search projects") << "the application answers on";
  EXPECT_FALSE(running.app->waitExit(0ms)) << "the application ended";
}
