// The narrow strip and its flyout in the real application under Xvfb with a window manager (openbox), while the
// helper adds and removes projects: the flyout shows each card whole at the height it needs (and scrolls on a
// display too short for it), the strip grows and shrinks with its tiles and keeps its toolbar whole on a full screen
// (marking tiles below its edge), a failed action of a tile shows its message beside it, a start in the narrow mode
// docks the strip where the wide panel stood, and at twice the scale on a short display the detached window, the
// file browser and the toolbar's popovers lie whole on it. Widgets are found and measured over the accessibility bus,
// windows through xwininfo, and the pointer moves and clicks through xdotool.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <set>

#include <QSettings>

#include "Accessibility.hpp"
#include "AppWorld.hpp"
#include "Base/Subprocess.hpp"
#include "Desk.hpp"
#include "Screenshot.hpp"
#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"
#include "Support/BuildPaths.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string flyoutTitle = "Murvo Flyout";
constexpr int flyoutPadding = 14;

// The toolbar of the strip, by the buttons' help texts.
const std::vector<std::string> stripToolbar = {
    "Search projects (Ctrl+F)", "Arrange terminals \u2026", "Start new terminal / project \u2026",
    "Show active only",         "Settings \u2026",          "Wide mode"};

// The application with a strip docked at the right edge of a display with a window manager, its widgets read
// over the accessibility bus, and the helper run in its home as a session would run it.
class StripRun {
 public:
  explicit StripRun(VirtualDisplay::Options display) : world_(display) {
    world_.configureRoots();
    world_.writePreferences("[General]\nwayfellFrameFix2=true\npanelMode=narrow\nwayfellWideFrame=@Rect(" +
                            std::to_string(display.width - 520) + " 80 500 700)\n");
  }

  AppWorld& world() { return world_; }
  VirtualDisplay& display() { return world_.display(); }

  // Starts the application (with `extra` in its environment) and waits until it shows the strip and publishes its
  // widgets.
  void start(const std::map<std::string, std::optional<std::string>>& extra = {}) {
    auto environment = accessibility_.environment();
    environment.insert(extra.begin(), extra.end());
    app_ = world_.start(environment);
    ASSERT_TRUE(eventually([&] { return (application_ = accessibility_.application(app_->pid())).has_value(); }, 90s));
    auto scale = extra.find("QT_SCALE_FACTOR");
    scale_ = scale != extra.end() && scale->second ? std::stoi(*scale->second) : 1;
    const int stripWidth = 56 * scale_;
    ASSERT_TRUE(eventually([&] { return strip() && (*strip())[2] - (*strip())[0] == stripWidth; }, 90s));
  }

  void stop() {
    app_.reset();
    application_.reset();
  }

  std::optional<Bounds> strip() { return world_.display().windowBounds(panelTitle); }
  std::optional<Bounds> flyout() {
    if (display().run({"xwininfo", "-name", flyoutTitle}).find("IsViewable") == std::string::npos) return std::nullopt;
    return display().windowBounds(flyoutTitle);
  }
  const Accessible& application() const { return *application_; }

  // A widget shown on the screen whose help text (or, with `byName`, whose name) is `label`.
  std::optional<Accessible> widget(const std::string& label, bool byName = false) {
    return application_->find(
        [&](const Accessible& w) { return (byName ? w.name() : w.description()) == label && w.showing(); });
  }
  std::optional<Bounds> boundsOf(const std::string& label, bool byName = false) {
    auto found = widget(label, byName);
    return found ? found->bounds() : std::nullopt;
  }
  // The same in the display's pixels: the accessibility bus speaks in points, which the scale factor enlarges.
  std::optional<Bounds> pixelBoundsOf(const std::string& label, bool byName = false) {
    auto points = boundsOf(label, byName);
    if (!points) return std::nullopt;
    return Bounds{scale_ * (*points)[0], scale_ * (*points)[1], scale_ * (*points)[2], scale_ * (*points)[3]};
  }

  // Rests the pointer on the middle of `bounds`, coming from the desktop beside the strip.
  void pointAt(const Bounds& bounds) {
    display().run({"xdotool", "mousemove", std::to_string((bounds[0] + bounds[2]) / 2),
                   std::to_string((bounds[1] + bounds[3]) / 2)});
  }
  // A click of the left button held for a tenth of a second, as a hand clicks.
  void clickAt(const Bounds& bounds) {
    pointAt(bounds);
    display().run({"xdotool", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
  }

  // ---- The helper, as sessions run it ----
  std::string project(const std::string& name) {
    fs::create_directories(world_.project(name));
    return world_.project(name);
  }
  void helper(const std::vector<std::string>& args, const std::string& input = "") {
    Subprocess::Options options;
    options.input = input;
    options.timeout = 60s;
    options.setEnv = {{"HOME", world_.home().path().string()}, {"WAYFELL_HOME", world_.home().path().string()}};
    std::vector<std::string> argv{murvo::test::helperBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = Subprocess::run(argv, options);
    ASSERT_TRUE(result.ok()) << result.out << result.err;
  }
  // A project whose status says it waits for someone else: a tile of its own in the strip.
  void waitsOnOthers(const std::string& name) {
    helper({"status", "--project", project(name)}, nlohmann::json{{"title", "Release of " + name},
                                                                  {"nextSteps", {"ship " + name}},
                                                                  {"waitingFor", "the review of " + name}}
                                                       .dump());
  }
  // The same project no longer waiting: with its open step it joins the paused ones.
  void stopsWaiting(const std::string& name) {
    helper({"status", "--project", project(name)}, R"({"waitingFor": null})");
  }

  // The window's picture in the build's snapshot folder, to look at.
  void picture(const Bounds& bounds, const std::string& name) {
    fs::create_directories(murvo::test::buildFolder() + "/snapshots");
    screenshot(display().name(), bounds)
        .save(QString::fromStdString(murvo::test::buildFolder() + "/snapshots/strip-app-" + name + ".png"));
  }

 private:
  AppWorld world_;
  AccessibilityBus accessibility_{world_.home().path() / "buses"};
  std::unique_ptr<ChildProcess> app_;
  std::optional<Accessible> application_;
  int scale_ = 1;
};

// The flyout beside the strip once the pointer rests on the tile of `tileHelp`, and the last widget of its card:
// the card is whole when that widget ends exactly one padding above the flyout's bottom edge.
struct Shown {
  Bounds flyout;
  Bounds last;
};
std::optional<Shown> hover(StripRun& run, const std::string& tileHelp, const std::string& lastLabel, bool byName) {
  auto tile = run.boundsOf(tileHelp);
  if (!tile) return std::nullopt;
  run.pointAt(*tile);
  std::optional<Shown> shown;
  eventually(
      [&] {
        auto flyout = run.flyout();
        auto last = run.boundsOf(lastLabel, byName);
        if (!flyout || !last || !inside(*last, *flyout) || (*flyout)[3] - (*last)[3] != flyoutPadding) return false;
        shown = Shown{*flyout, *last};
        return true;
      },
      30s);
  return shown;
}

TEST(StripApp, TheFlyoutShowsTheWholeCardAtTheHeightEachContentNeeds) {
  StripRun run({.width = 1600, .height = 1000, .windowManager = true});
  std::string rich = run.project("release-notes");
  run.waitsOnOthers("release-notes");
  run.helper({"status", "--project", rich},
             R"({"nextSteps": ["Read [the guide](https://example.org/guide) first"],
                 "userAction": "Run `make check` and approve the wording"})");
  run.helper({"todo", "add", "Write the changelog entry", "--project", rich});
  run.helper({"job", "start", "Import", "--total", "10", "--project", rich});
  run.helper({"report", "Weekly summary", "--project", rich}, "# Week\n\nAll done.\n");
  run.waitsOnOthers("short");
  run.project("resting");
  run.helper({"status", "--project", run.project("resting")}, R"({"title": "Resting", "nextSteps": ["later"]})");
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_TRUE(
      eventually([&] { return run.widget("release-notes") && run.widget("short") && run.widget("Paused"); }, 60s));

  // Tall, short, the paused group, and the tall one again: each time the flyout ends one padding below the last
  // widget of its content, and everything of the rich card is in it.
  auto rich1 = hover(run, "release-notes", "Details", false);
  ASSERT_TRUE(rich1) << "the card of release-notes is cut or has room to spare";
  // The todo line, the report line and the chip of the command the user should run.
  for (std::string part : {"Write the changelog entry", "Weekly summary", "Click copies: make check"}) {
    EXPECT_TRUE(eventually([&] {
      auto label = run.application().find([&](const Accessible& w) {
        return w.showing() && (w.name() + "\n" + w.description()).find(part) != std::string::npos;
      });
      auto bounds = label ? label->bounds() : std::nullopt;
      return bounds && inside(*bounds, rich1->flyout);
    })) << part;
  }
  run.picture(rich1->flyout, "flyout-card");
  auto short1 = hover(run, "short", "Details", false);
  ASSERT_TRUE(short1) << "the card of short keeps the last card's height";
  EXPECT_LT((*short1).flyout[3] - (*short1).flyout[1], rich1->flyout[3] - rich1->flyout[1]);
  auto paused = hover(run, "Paused", "All in wide mode", true);
  ASSERT_TRUE(paused) << "the paused group is cut";
  run.picture(paused->flyout, "flyout-paused");
  auto rich2 = hover(run, "release-notes", "Details", false);
  ASSERT_TRUE(rich2);
  EXPECT_EQ(rich2->flyout[3] - rich2->flyout[1], rich1->flyout[3] - rich1->flyout[1]);
}

// 22 projects waiting on others, added and removed by the helper while the strip is shown on a 1080-high screen.
TEST(StripApp, TheStripGrowsWithItsTilesAndKeepsItsToolbarWholeWhenTheyOutgrowTheScreen) {
  StripRun run({.width = 1920, .height = 1080, .windowManager = true});
  for (std::string name : {"p01", "p02", "p03"}) run.waitsOnOthers(name);
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_TRUE(eventually([&] { return run.widget("p03").has_value(); }, 60s));

  // The toolbar is whole: its six buttons inside the strip, on the screen, none on another.
  auto toolbarWhole = [&](std::string& why) {
    auto strip = run.strip();
    if (!strip) return why = "no strip", false;
    std::vector<Bounds> buttons;
    for (const std::string& help : stripToolbar) {
      auto bounds = run.boundsOf(help);
      if (!bounds) return why = "no button " + help, false;
      if (!inside(*bounds, *strip) || (*bounds)[3] > 1080)
        return why = help + " at " + text(*bounds) + " outside " + text(*strip), false;
      for (const Bounds& other : buttons)
        if (overlapping(*bounds, other)) return why = help + " lies on another button", false;
      buttons.push_back(*bounds);
    }
    return true;
  };
  // The strip once it is as tall as its tiles (the last tile above the toolbar's first button).
  auto fitted = [&](const std::string& lastTile) {
    std::optional<Bounds> strip;
    std::string why;
    bool ok = eventually(
        [&] {
          auto tile = run.boundsOf(lastTile);
          auto search = run.boundsOf(stripToolbar.front());
          strip = run.strip();
          return tile && search && strip && (*tile)[3] < (*search)[1] && toolbarWhole(why);
        },
        30s);
    EXPECT_TRUE(ok) << lastTile << ": " << why;
    return strip;
  };
  auto three = fitted("p03");
  ASSERT_TRUE(three);
  run.picture(*three, "strip-3");
  const std::string moreBelow = "More tiles below";
  // Qt reports a hidden label as showing, without extents: a mark on the screen has them.
  auto mark = [&]() -> std::optional<Bounds> {
    auto bounds = run.boundsOf(moreBelow, true);
    if (!bounds || (*bounds)[2] <= (*bounds)[0]) return std::nullopt;
    return bounds;
  };
  EXPECT_FALSE(mark()) << "a mark though every tile shows";

  run.waitsOnOthers("p04");
  auto four = fitted("p04");
  ASSERT_TRUE(four);
  EXPECT_GT((*four)[3] - (*four)[1], (*three)[3] - (*three)[1]) << "the strip grows with a new tile";

  for (int i = 5; i <= 25; ++i) run.waitsOnOthers(fmt::format("p{:02}", i));
  std::optional<Bounds> full;
  std::string why;
  // Taller than the screen holds: the strip ends 20 short of the screen's height and the toolbar stays whole.
  EXPECT_TRUE(eventually(
      [&] {
        full = run.strip();
        return run.widget("p25") && full && (*full)[3] - (*full)[1] == 1080 - 20 && toolbarWhole(why);
      },
      60s))
      << why << " " << (full ? text(*full) : "");
  ASSERT_TRUE(full);
  run.picture(*full, "strip-25");
  // Tiles lie below the strip's lower edge: a quiet mark there says so, above the toolbar.
  std::optional<Bounds> shownMark;
  EXPECT_TRUE(eventually([&] { return (shownMark = mark()).has_value(); }, 30s)) << "no mark";
  if (shownMark) {
    auto search = run.boundsOf(stripToolbar.front());
    EXPECT_TRUE(inside(*shownMark, *full) && search && (*shownMark)[3] <= (*search)[1]) << text(*shownMark);
  }
  // The tiles scroll under the toolbar: the wheel brings the lowest one up, whole, above the toolbar.
  std::string lowest;
  std::optional<Bounds> before;
  for (int i = 1; i <= 25; ++i) {
    auto bounds = run.boundsOf(fmt::format("p{:02}", i));
    if (bounds && (!before || (*bounds)[1] > (*before)[1])) {
      before = bounds;
      lowest = fmt::format("p{:02}", i);
    }
  }
  ASSERT_TRUE(before);
  run.pointAt({(*full)[0], (*full)[1] + 100, (*full)[2], (*full)[1] + 100});
  for (int turn = 0; turn < 30; ++turn) run.display().run({"xdotool", "click", "5"});
  EXPECT_TRUE(eventually([&] {
    auto moved = run.boundsOf(lowest);
    auto search = run.boundsOf(stripToolbar.front());
    return moved && search && (*moved)[1] < (*before)[1] && (*moved)[3] < (*search)[1];
  })) << lowest
      << " stays below the toolbar";
  EXPECT_TRUE(eventually([&] { return !mark(); })) << "the mark stays at the last tile";

  // The helper takes 22 of them off the list of waiting projects: the strip shrinks to its tiles again.
  for (int i = 4; i <= 25; ++i) run.stopsWaiting(fmt::format("p{:02}", i));
  std::optional<Bounds> again;
  EXPECT_TRUE(eventually(
      [&] {
        again = run.strip();
        return !run.widget("p25") && run.widget("Paused") && again && (*again)[3] - (*again)[1] < 700;
      },
      60s))
      << (again ? text(*again) : "");
  // Three tiles and the paused tile: taller than the three tiles alone.
  again = fitted("Paused");
  ASSERT_TRUE(again);
  EXPECT_GT((*again)[3] - (*again)[1], (*three)[3] - (*three)[1]) << text(*again) << " " << text(*three);

  // The toolbar works: its wide-mode button opens the wide panel.
  auto wide = run.boundsOf("Wide mode");
  ASSERT_TRUE(wide);
  run.clickAt(*wide);
  EXPECT_TRUE(eventually(
      [&] {
        auto panel = run.strip();
        return panel && (*panel)[2] - (*panel)[0] > 300;
      },
      30s));
}

// The tiles of `names` from the strip's top down; those not shown are left out.
std::vector<std::string> tilesTopDown(StripRun& run, const std::vector<std::string>& names) {
  std::vector<std::pair<int, std::string>> shown;
  for (const std::string& name : names)
    if (auto bounds = run.boundsOf(name)) shown.emplace_back((*bounds)[1], name);
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> order;
  for (const auto& [top, name] : shown) order.push_back(name);
  return order;
}

// Three sessions wait. The pointer rests on the third tile, its flyout open, while the first project starts to work
// and a fourth session begins: the tiles stay where they stand (the working one drawn as working), the new one comes
// in at the end of the waiting group, and the tile under the pointer stays the one its flyout shows. Once the
// pointer has left the strip and the flyout, the tiles take the model's order.
TEST(StripApp, TilesHoldTheirPlacesUnderThePointerAndTakeTheNewOrderWhenItLeaves) {
  StripRun run({.width = 1920, .height = 1080, .windowManager = true});
  const std::vector<std::string> names = {"aardvark", "alpha", "bravo", "charlie"};
  for (int i = 1; i <= 3; ++i) run.world().session(4300000 + i, names[i], LiveState::waiting, "idle");
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_TRUE(eventually([&] { return tilesTopDown(run, names).size() == 3; }, 60s));
  ASSERT_EQ(tilesTopDown(run, names), (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  auto resting = run.boundsOf("charlie");
  ASSERT_TRUE(resting);
  auto alphaTile = run.boundsOf("alpha");
  ASSERT_TRUE(alphaTile);
  int waitingGrey = meanGrey(screenshot(run.display().name(), *alphaTile));
  run.pointAt(*resting);
  // The flyout shows charlie's card.
  auto flyoutShows = [&](const std::string& name) {
    auto flyout = run.flyout();
    return flyout && run.application()
                         .find([&](const Accessible& w) {
                           auto bounds = w.name() == name && w.showing() ? w.bounds() : std::nullopt;
                           return bounds && inside(*bounds, *flyout);
                         })
                         .has_value();
  };
  ASSERT_TRUE(eventually([&] { return flyoutShows("charlie"); }, 30s));

  run.world().session(4300001, "alpha", LiveState::working, "busy");
  run.world().session(4300004, "aardvark", LiveState::waiting, "idle");
  const std::vector<std::string> held = {"alpha", "bravo", "charlie", "aardvark"};
  std::vector<std::string> order;
  EXPECT_TRUE(eventually([&] { return (order = tilesTopDown(run, names)) == held; }, 60s))
      << fmt::format("{}", fmt::join(order, ", "));
  // alpha's tile turns from the filled waiting look to the working one where it stands.
  EXPECT_TRUE(eventually(
      [&] {
        auto tile = run.boundsOf("alpha");
        return tile == alphaTile && std::abs(meanGrey(screenshot(run.display().name(), *tile)) - waitingGrey) > 40;
      },
      30s))
      << "alpha was not drawn as working where it stands";
  EXPECT_TRUE(throughout(
      [&] { return tilesTopDown(run, names) == held && run.boundsOf("charlie") == resting && flyoutShows("charlie"); },
      4s))
      << "the tiles moved under the resting pointer";
  run.picture(*run.strip(), "held-order");

  // Away to the desktop: the flyout closes and the working project goes below the waiting ones.
  run.pointAt({200, 500, 200, 500});
  const std::vector<std::string> sorted = {"aardvark", "bravo", "charlie", "alpha"};
  EXPECT_TRUE(eventually([&] { return (order = tilesTopDown(run, names)) == sorted; }, 30s))
      << fmt::format("{}", fmt::join(order, ", "));
}

// The rows of the flyout's paused group among `names`, top down; an empty list while no flyout is shown.
std::vector<std::string> flyoutRowsTopDown(StripRun& run, const std::vector<std::string>& names) {
  auto flyout = run.flyout();
  if (!flyout) return {};
  std::vector<std::pair<int, std::string>> shown;
  for (const std::string& name : names)
    if (auto bounds = run.boundsOf(name, true); bounds && inside(*bounds, *flyout))
      shown.emplace_back((*bounds)[1], name);
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> order;
  for (const auto& [top, name] : shown) order.push_back(name);
  return order;
}

// Three paused projects in the flyout of the paused tile. While the pointer rests on the flyout's first row, the
// last project reports again (it would go to the top) and a fourth one joins: the rows stay where they are and the
// new one comes in at the end. Back on the paused tile the flyout shows the model's order.
TEST(StripApp, TheFlyoutsPausedRowsHoldTheirPlacesUnderThePointer) {
  StripRun run({.width = 1920, .height = 1080, .windowManager = true});
  const std::vector<std::string> names = {"alpha", "bravo", "charlie", "delta"};
  auto paused = [&](const std::string& name) {
    run.helper({"status", "--project", run.project(name)},
               nlohmann::json{{"title", "Plan of " + name}, {"nextSteps", {"continue " + name}}}.dump());
  };
  for (int i = 0; i < 3; ++i) paused(names[i]);
  auto written = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_TRUE(eventually([&] { return run.widget("Paused").has_value(); }, 60s));
  run.pointAt(*run.boundsOf("Paused"));
  std::vector<std::string> before;
  ASSERT_TRUE(eventually([&] { return (before = flyoutRowsTopDown(run, names)).size() == 3; }, 30s));
  run.pointAt(*run.boundsOf(before.front(), true));

  // A report of the same second would not change the order: the next one comes a second later.
  ASSERT_TRUE(eventually([&] { return std::chrono::system_clock::now() >= written + 1s; }, 5s));
  run.helper({"status", "--project", run.project(before.back())}, R"({"nextSteps": ["finish it"]})");
  paused("delta");
  std::vector<std::string> held = before;
  held.push_back("delta");
  std::vector<std::string> rows;
  EXPECT_TRUE(eventually([&] { return (rows = flyoutRowsTopDown(run, names)) == held; }, 30s))
      << fmt::format("{}", fmt::join(rows, ", "));
  EXPECT_TRUE(throughout([&] { return flyoutRowsTopDown(run, names) == held; }, 4s))
      << "the rows moved under the resting pointer";

  run.pointAt(*run.boundsOf("Paused"));
  auto reordered = [&] {
    rows = flyoutRowsTopDown(run, names);
    return rows.size() == 4 &&
           std::set<std::string>(rows.begin(), rows.begin() + 2) == std::set<std::string>{before.back(), "delta"} &&
           std::vector<std::string>(rows.begin() + 2, rows.end()) ==
               std::vector<std::string>(before.begin(), before.begin() + 2);
  };
  EXPECT_TRUE(eventually(reordered, 30s)) << fmt::format("{}", fmt::join(rows, ", "));
}

// The panel never takes the focus, and yet the help texts of its tiles, its header and its toolbar show when the
// pointer rests on them.
TEST(StripApp, HelpTextsShowOnHoverThoughThePanelNeverHadTheFocus) {
  StripRun run({.width = 1600, .height = 1000, .windowManager = true});
  run.waitsOnOthers("alpha");
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_TRUE(eventually([&] { return run.widget("alpha").has_value(); }, 60s));
  ASSERT_NE(run.display().frontWindowTitle(), std::optional<std::string>(panelTitle));
  for (const std::string& help : {std::string("Settings \u2026"), std::string("alpha")}) {
    auto bounds = run.boundsOf(help);
    ASSERT_TRUE(bounds) << help;
    run.pointAt(*bounds);
    std::optional<Bounds> tooltip;
    EXPECT_TRUE(eventually([&] { return (tooltip = run.display().tooltipBounds()).has_value(); }, 20s))
        << "no help text for " << help;
    if (tooltip) run.picture(*tooltip, "tooltip");
    // Away to the desktop: the help text goes before the next one is asked for.
    run.pointAt({100, 500, 100, 500});
    EXPECT_TRUE(eventually([&] { return !run.display().tooltipBounds(); }, 20s));
  }
  EXPECT_NE(run.display().frontWindowTitle(), std::optional<std::string>(panelTitle));
}

// A click on a tile is refused in the demonstration home (the tests' own) as the same action in the wide panel is:
// the strip is too narrow for the message, which shows beside it, away from the screen's edge, until its time is up.
TEST(StripApp, AFailedTileActionShowsItsMessageBesideTheStrip) {
  StripRun run({.width = 1600, .height = 1000, .windowManager = true});
  run.world().session(4400001, "alpha", LiveState::waiting, "idle");
  ASSERT_NO_FATAL_FAILURE(run.start());
  std::optional<Bounds> tile;
  ASSERT_TRUE(eventually([&] { return (tile = run.boundsOf("alpha")).has_value(); }, 60s));
  run.clickAt(*tile);
  const std::string toastTitle = "Murvo Toast";
  std::optional<Bounds> toast, message, strip;
  // The message shows for a few seconds: each poll asks the display first and reads only the toast's own widgets,
  // so that a loaded machine still sees it while it is there.
  EXPECT_TRUE(eventually(
      [&] {
        if (run.display().run({"xwininfo", "-name", toastTitle}).find("IsViewable") == std::string::npos) return false;
        toast = run.display().windowBounds(toastTitle);
        auto window = Desk(run.world(), run.application()).window(toastTitle);
        auto shown = window ? window->find([](const Accessible& w) {
          return w.name() == "Demo mode: no terminal actions" && w.showing();
        })
                            : std::nullopt;
        message = shown ? shown->bounds() : std::nullopt;
        strip = run.strip();
        return toast && message && strip && inside(*message, *toast);
      },
      30s, 20ms))
      << "no message beside the strip";
  ASSERT_TRUE(toast && strip);
  EXPECT_FALSE(overlapping(*toast, *strip)) << text(*toast) << " over the strip " << text(*strip);
  EXPECT_LT((*toast)[2], (*strip)[0]) << "the strip is docked right: its message shows on its left";
  EXPECT_TRUE(inside(*toast, Bounds{0, 0, 1600, 1000})) << text(*toast);
  run.picture(*toast, "toast");
  EXPECT_TRUE(eventually(
      [&] {
        return run.display().run({"xwininfo", "-name", toastTitle}).find("IsViewable") == std::string::npos;
      },
      30s))
      << "the message stays";
}

// Under a window manager the strip of a start in the narrow mode lies where the wide panel stood, start after
// start: at its right edge for a panel nearer the screen's right edge.
TEST(StripApp, EveryStartInTheNarrowModeDocksTheStripWhereTheWidePanelStood) {
  StripRun run({.width = 1600, .height = 1000, .windowManager = true});
  for (int launch = 1; launch <= 6; ++launch) {
    ASSERT_NO_FATAL_FAILURE(run.start()) << "launch " << launch;
    auto strip = run.world().settledPanelBounds();
    ASSERT_TRUE(strip) << "launch " << launch;
    EXPECT_EQ((*strip)[0], 1600 - 520 + 500 - 56) << "launch " << launch << ": " << text(*strip);
    EXPECT_EQ((*strip)[1], 80) << "launch " << launch << ": " << text(*strip);
    run.stop();
  }
}

// A display of 1920 × 400 pixels at twice the scale shows 960 × 200 points, less than a card with a status, a todo
// and a job needs: its project's detached window is cut to the screen and lies whole on it.
TEST(StripApp, AtTwiceTheScaleADetachedWindowFitsTheScreen) {
  StripRun run({.width = 1920, .height = 400, .windowManager = true});
  std::string tall = run.project("tall");
  run.helper({"status", "--project", tall}, nlohmann::json{{"title", "Importer rewrite"},
                                                           {"nextSteps", {"Read the guide first"}},
                                                           {"waitingFor", "the review"},
                                                           {"userAction", "Approve the wording"}}
                                                .dump());
  run.helper({"todo", "add", "Write the changelog entry", "--project", tall});
  run.helper({"job", "start", "Import", "--total", "10", "--project", tall});
  {
    QSettings preferences(QString::fromStdString(run.world().preferencesFile().string()), QSettings::IniFormat);
    std::vector<DetachedEntry> kept = {{tall, DetachedMode::full, 100, 20, false}};
    preferences.setValue("detachedWindows", QByteArray::fromStdString(Detached::encode(kept)));
  }
  ASSERT_NO_FATAL_FAILURE(run.start({{"QT_SCALE_FACTOR", "2"}}));
  const Bounds screen{0, 0, 1920, 400};
  std::optional<Bounds> detached;
  EXPECT_TRUE(eventually([&] {
    detached = run.display().windowBounds("dunmerrow Murvo \u2013 tall");
    return detached && (*detached)[3] - (*detached)[1] >= 300 && inside(*detached, screen);
  })) << "the detached window lies at "
      << (detached ? text(*detached) : "none");
  run.picture(screen, "scale-2-detached");
}

// A display of 1920 × 900 pixels at twice the scale shows 960 × 450 points, less than the card of a project with a
// long request, a todo and eight jobs needs: its flyout lies whole on the screen, and the wheel over it brings the
// card's last button into it, where a click on it works.
TEST(StripApp, AtTwiceTheScaleATallFlyoutFitsTheScreenAndScrollsToItsLastButton) {
  StripRun run({.width = 1920, .height = 900, .windowManager = true});
  std::string tall = run.project("tall");
  run.waitsOnOthers("tall");
  std::string request = "Check each of these before the release:";
  for (int i = 1; i <= 12; ++i) request += fmt::format(" step {} of the checklist is done;", i);
  run.helper({"status", "--project", tall}, nlohmann::json{{"userAction", request}}.dump());
  run.helper({"todo", "add", "Write the changelog entry", "--project", tall});
  for (int i = 1; i <= 8; ++i)
    run.helper({"job", "start", fmt::format("Import {}", i), "--total", "10", "--project", tall});
  ASSERT_NO_FATAL_FAILURE(run.start({{"QT_SCALE_FACTOR", "2"}}));
  const Bounds screen{0, 0, 1920, 900};
  std::optional<Bounds> tile;
  ASSERT_TRUE(eventually([&] { return (tile = run.pixelBoundsOf("tall")).has_value(); }, 60s));
  run.pointAt(*tile);
  std::optional<Bounds> flyout, last;
  ASSERT_TRUE(eventually(
      [&] {
        flyout = run.flyout();
        last = run.pixelBoundsOf("Details");
        return flyout && last && (*flyout)[3] - (*flyout)[1] > 600;
      },
      30s))
      << "no tall flyout: " << (flyout ? text(*flyout) : "none");
  ASSERT_TRUE(inside(*flyout, screen)) << "the flyout lies at " << text(*flyout);
  run.picture(*flyout, "scale-2-flyout-top");
  EXPECT_GT((*last)[3], (*flyout)[3]) << "the card fits: it needs no scrolling to show " << text(*last);

  run.pointAt(*flyout);
  for (int turn = 0; turn < 20; ++turn) run.display().run({"xdotool", "click", "5"});
  EXPECT_TRUE(eventually([&] {
    flyout = run.flyout();
    last = run.pixelBoundsOf("Details");
    return flyout && last && inside(*last, *flyout);
  })) << "the last button stays at "
      << (last ? text(*last) : "none") << " outside the flyout at " << (flyout ? text(*flyout) : "none");
  ASSERT_TRUE(flyout && last);
  run.picture(*flyout, "scale-2-flyout-bottom");
  run.clickAt(*last);
  EXPECT_TRUE(eventually([&] {
    auto panel = run.strip();
    return panel && (*panel)[2] - (*panel)[0] > 2 * 300;
  })) << "the button does nothing";
}

// The same short display at twice the scale: the file browser of a project with many files, opened from its card
// in the wide panel, and the popovers of the toolbar's buttons each lie whole on the screen.
TEST(StripApp, AtTwiceTheScaleTheFileBrowserAndTheToolbarsPopoversFitTheScreen) {
  StripRun run({.width = 1920, .height = 900, .windowManager = true});
  std::string many = run.project("many");
  run.waitsOnOthers("many");
  for (int i = 1; i <= 40; ++i) std::ofstream(fs::path(many) / fmt::format("file-{:02}.txt", i)) << i << "\n";
  ASSERT_NO_FATAL_FAILURE(run.start({{"QT_SCALE_FACTOR", "2"}}));
  const Bounds screen{0, 0, 1920, 900};
  // The pop-up lies whole on the screen (one that does not counts as none) and is more than a sliver.
  auto popUpFits = [&](const std::string& what) {
    std::optional<Bounds> popUp;
    EXPECT_TRUE(eventually([&] {
      popUp = run.display().menuBounds();
      return popUp && (*popUp)[3] - (*popUp)[1] > 200;
    })) << what
        << ": no pop-up lies whole on the screen";
    if (!popUp) return;
    EXPECT_TRUE(inside(*popUp, screen)) << what << " at " << text(*popUp);
    run.picture(*popUp, "scale-2-" + what);
    run.display().run({"xdotool", "key", "Escape"});
    if (run.display().menuShown()) run.clickAt({10, 890, 10, 890});
    EXPECT_TRUE(eventually([&] { return !run.display().menuShown(); })) << what << " stays open";
  };

  // From the flyout's button to the project's changed files in the wide panel, and on to all its files.
  std::optional<Bounds> tile, files;
  ASSERT_TRUE(eventually([&] { return (tile = run.pixelBoundsOf("many")).has_value(); }, 60s));
  run.pointAt(*tile);
  ASSERT_TRUE(eventually([&] { return run.flyout() && (files = run.pixelBoundsOf("Changed files")); }, 30s));
  run.clickAt(*files);
  std::optional<Bounds> all, panel;
  ASSERT_TRUE(eventually([&] { return (all = run.pixelBoundsOf("All files \u2026", true)).has_value(); }, 30s))
      << "the wide panel shows no files of the project";
  // Below the panel's lower edge, the list scrolls it up under the wheel.
  ASSERT_TRUE(eventually([&] {
    panel = run.strip();
    all = run.pixelBoundsOf("All files \u2026", true);
    if (!panel || !all) return false;
    if ((*all)[3] < (*panel)[3] - 20) return true;
    run.pointAt({(*panel)[0] + 40, (*panel)[1] + 400, (*panel)[0] + 40, (*panel)[1] + 400});
    run.display().run({"xdotool", "click", "5"});
    return false;
  })) << "the button stays below the panel's edge";
  run.clickAt(*all);
  popUpFits("file-browser");

  for (std::string help : {"Arrange terminals \u2026", "Start new terminal / project \u2026"}) {
    std::optional<Bounds> button;
    ASSERT_TRUE(eventually([&] { return (button = run.pixelBoundsOf(help)).has_value(); })) << help;
    ASSERT_TRUE(inside(*button, screen)) << help << " at " << text(*button);
    run.clickAt(*button);
    popUpFits(help.substr(0, help.find(' ')));
  }
}

}  // namespace
