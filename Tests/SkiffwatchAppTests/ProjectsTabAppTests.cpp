// The projects tab in the real application under Xvfb: typing a new name into the panel's search offers to create
// that folder, and a click creates it below the project root and starts the stand-in Claude Code there in a tmux
// session of a private server. Under a window manager, with the list read the way a screen reader reads it and the
// state changed through the real helper while the application runs: a long list shows every project, the cards
// hold still under the pointer, and a working ring pulses on the screen with nothing else of its card redrawn.
#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "Accessibility.hpp"
#include "AppWorld.hpp"
#include "Screenshot.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/FakeClaude.hpp"
#include "Support/PrivateTmux.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string numbered(const std::string& prefix, int n) { return prefix + (n < 10 ? "0" : "") + std::to_string(n); }
std::string card(int n) { return numbered("card-", n); }
std::string paused(int n) { return numbered("rest-", n); }

// The project list of the panel as a screen reader has it: the cards (each named by its project, with its place on
// the screen), the paused rows (by their names) and the section captions. The walk does not go into a card.
struct ListReading {
  struct Shown {
    std::string name;
    Bounds bounds;
    Accessible widget;
  };
  std::vector<Shown> cards;
  std::vector<Shown> captions;
  std::vector<Shown> pausedRows;

  // The names of the cards or the captions from the top of the list down.
  static std::vector<std::string> topDown(std::vector<Shown> shown) {
    std::sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.bounds[1] < b.bounds[1]; });
    std::vector<std::string> names;
    for (const Shown& each : shown) names.push_back(each.name);
    return names;
  }
  std::optional<Accessible> cardOf(const std::string& name) const {
    for (const Shown& each : cards)
      if (each.name == name) return each.widget;
    return std::nullopt;
  }
};

void readList(const Accessible& widget, ListReading& reading) {
  for (const Accessible& child : widget.children()) {
    std::string name = child.name();
    bool caption = name.find(" \u00b7 ") != std::string::npos;
    if (name.starts_with("card-")) {
      // A card is named by its project, then its state after a comma.
      const std::string project = name.substr(0, name.find(", "));
      if (auto bounds = child.bounds(); bounds && child.showing()) reading.cards.push_back({project, *bounds, child});
      continue;
    }
    if ((caption || name.starts_with("rest-")) && child.role() == "label" && child.showing()) {
      (caption ? reading.captions : reading.pausedRows).push_back({name, child.bounds().value_or(Bounds{}), child});
    }
    readList(child, reading);
  }
}

// The panel's list; the application's other windows (the settings on a first start) are left out.
ListReading readList(const Accessible& application) {
  ListReading reading;
  for (const Accessible& window : application.children())
    if (window.name() == panelTitle) readList(window, reading);
  return reading;
}

// The first widget inside `widget` that `accept` takes.
std::optional<Accessible> inside(const Accessible& widget, const std::function<bool(const Accessible&)>& accept) {
  return widget.find(accept);
}

// The panel as it is drawn on the screen, kept in the build's snapshot folder for a look.
void keepPicture(AppWorld& world, const std::string& name) {
  auto bounds = world.display().windowBounds(panelTitle);
  if (!bounds) return;
  fs::create_directories(murvo::test::buildFolder() + "/snapshots");
  screenshot(world.display().name(), *bounds)
      .save(QString::fromStdString(murvo::test::buildFolder() + "/snapshots/projects-app-" + name + ".png"));
}

// The pixels of a picture far from its mean grey: the strokes of text on a plain background.
int textPixels(const QImage& picture) {
  int mean = meanGrey(picture), count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) count += std::abs(qGray(picture.pixel(x, y)) - mean) >= 80;
  return count;
}

void clickAt(AppWorld& world, const Bounds& bounds) {
  world.display().run({"xdotool", "mousemove", std::to_string((bounds[0] + bounds[2]) / 2),
                       std::to_string((bounds[1] + bounds[3]) / 2), "click", "1"});
}

// A hand resting on a spot: the pointer moves by a pixel and back, a few times a second, until it is let go.
class RestingHand {
 public:
  RestingHand(AppWorld& world, int x, int y)
      : thread_([this, &world, x, y] {
          for (int step = 0; !released_; ++step) {
            world.display().run({"xdotool", "mousemove", std::to_string(x + step % 2), std::to_string(y)});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          }
        }) {}
  ~RestingHand() { release(); }
  void release() {
    released_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> released_ = false;
  std::thread thread_;
};

// The application with its accessibility on and its project list read once it has shown `cards` cards.
struct ListedApp {
  ListedApp(AppWorld& world, std::size_t cards)
      : bus(world.home().path() / "buses"), process(world.start(bus.environment())) {
    if (!eventually([&] { return (application = bus.application(process->pid())).has_value(); }, 90s)) return;
    eventually([&] { return (reading = readList(*application)).cards.size() >= cards; }, 90s);
  }
  ListReading read() const { return readList(*application); }

  AccessibilityBus bus;
  std::unique_ptr<ChildProcess> process;
  std::optional<Accessible> application;
  ListReading reading;
};

}  // namespace

TEST(ProjectsTabApp, EveryProjectOfASixtyProjectHomeIsListedAfterStartWhenAWellOpensAndWhenOneIsAdded) {
  AppWorld world({.windowManager = true});
  world.configureRoots();
  // 60 projects: 30 wait for the user, 20 work, 5 wait for others and 5 are paused.
  for (int i = 1; i <= 50; ++i)
    world.session(4100000 + i, card(i), i <= 30 ? LiveState::waiting : LiveState::working, i <= 30 ? "idle" : "busy");
  for (int i = 51; i <= 55; ++i) ASSERT_EQ(world.status(card(i), {{"waitingFor", "the review"}}).status, 0);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(world.status(paused(i), {{"nextSteps", {"go on"}}}).status, 0);
  ListedApp app(world, 55);
  ASSERT_TRUE(app.application);
  const std::vector<std::string> captions = {"NEEDS YOU \u00b7 30", "WORKING \u00b7 20", "WAITING FOR OTHERS \u00b7 5",
                                             "PAUSED \u00b7 5"};
  EXPECT_EQ(app.reading.cards.size(), 55u);
  EXPECT_EQ(app.reading.pausedRows.size(), 5u);
  EXPECT_EQ(ListReading::topDown(app.reading.captions), captions);
  keepPicture(world, "sixty");

  // The files well of the top card opens; the list around it stays whole.
  auto top = app.reading.cardOf(ListReading::topDown(app.reading.cards).front());
  ASSERT_TRUE(top);
  auto files = inside(*top, [](const Accessible& w) { return w.description() == "Changed files" && w.showing(); });
  ASSERT_TRUE(files && files->bounds());
  clickAt(world, *files->bounds());
  EXPECT_TRUE(eventually(
      [&] {
        return inside(*top,
                      [](const Accessible& w) { return w.name().find("CHANGED") != std::string::npos && w.showing(); })
            .has_value();
      },
      90s))
      << "the files well did not open";
  ListReading reading;
  EXPECT_TRUE(eventually([&] { return (reading = app.read()).cards.size() == 55u; }, 90s)) << reading.cards.size();
  keepPicture(world, "sixty-files-well");
  EXPECT_EQ(reading.pausedRows.size(), 5u);
  EXPECT_EQ(ListReading::topDown(reading.captions), captions);

  // A session reports that it waits for others: the project joins that section.
  ASSERT_EQ(world.status(card(56), {{"waitingFor", "the designer"}}).status, 0);
  EXPECT_TRUE(eventually([&] { return (reading = app.read()).cards.size() == 56u; }, 90s)) << reading.cards.size();
  EXPECT_TRUE(reading.cardOf(card(56)));
  EXPECT_EQ(ListReading::topDown(reading.captions),
            (std::vector<std::string>{captions[0], captions[1], "WAITING FOR OTHERS \u00b7 6", captions[3]}));
}

TEST(ProjectsTabApp, CardsHoldTheirPlacesUnderThePointerAndTakeTheNewOrderWhenItLeaves) {
  AppWorld world({.windowManager = true});
  world.configureRoots();
  // 25 projects: 5 wait for the user, 20 work.
  for (int i = 1; i <= 25; ++i)
    world.session(4200000 + i, card(i), i <= 5 ? LiveState::waiting : LiveState::working, i <= 5 ? "idle" : "busy");
  ListedApp app(world, 25);
  ASSERT_TRUE(app.application);
  const std::vector<std::string> before = ListReading::topDown(app.reading.cards);
  ASSERT_EQ(before.size(), 25u);
  auto panel = world.display().windowBounds(panelTitle);
  ASSERT_TRUE(panel);

  // The pointer rests on the top card while the last working project asks for an approval.
  Bounds resting = app.reading.cardOf(before.front())->bounds().value();
  ASSERT_TRUE(resting[1] > (*panel)[1] && resting[3] < (*panel)[3]) << "the card to rest on is off screen";
  const std::string asking = before.back();
  auto hand = std::make_unique<RestingHand>(world, (resting[0] + resting[2]) / 2, (resting[1] + resting[3]) / 2);
  ASSERT_EQ(world
                .hook(asking, "Notification",
                      {{"notification_type", "permission_prompt"}, {"message", "Claude needs your permission"}})
                .status,
            0);
  // The card shows the approval where it stands; no card moves.
  auto approval = [&](const ListReading& reading) {
    auto shown = reading.cardOf(asking);
    return shown && inside(*shown, [](const Accessible& w) { return w.name().starts_with("Approval"); }).has_value();
  };
  ListReading reading;
  EXPECT_TRUE(eventually([&] { return approval(reading = app.read()); }, 60s)) << "the card did not show the approval";
  EXPECT_EQ(ListReading::topDown(reading.cards), before);
  keepPicture(world, "held-order");

  // The pointer leaves the panel: the approval goes to the top.
  hand.reset();
  int outside = (*panel)[0] >= 40 ? (*panel)[0] - 40 : (*panel)[2] + 40;
  world.display().run(
      {"xdotool", "mousemove", std::to_string(outside), std::to_string(((*panel)[1] + (*panel)[3]) / 2)});
  std::vector<std::string> after;
  EXPECT_TRUE(eventually(
      [&] { return !(after = ListReading::topDown(app.read().cards)).empty() && after.front() == asking; }, 30s))
      << (after.empty() ? "no cards" : after.front());
}

// A hand that rests quite still on a card: no pause, however long, ends the hold, and a project that joins comes
// in all the same; the order changes only once the pointer has left the panel.
TEST(ProjectsTabApp, AStillPointerHoldsTheOrderThroughStateChangesUntilItLeavesWhileNewProjectsComeIn) {
  AppWorld world({.windowManager = true});
  world.configureRoots();
  // 12 projects: 2 wait for the user, 10 work.
  for (int i = 1; i <= 12; ++i)
    world.session(4600000 + i, card(i), i <= 2 ? LiveState::waiting : LiveState::working, i <= 2 ? "idle" : "busy");
  ListedApp app(world, 12);
  ASSERT_TRUE(app.application);
  const std::vector<std::string> before = ListReading::topDown(app.reading.cards);
  ASSERT_EQ(before.size(), 12u);
  auto panel = world.display().windowBounds(panelTitle);
  ASSERT_TRUE(panel);
  Bounds resting = app.reading.cardOf(before.front())->bounds().value();
  world.display().run({"xdotool", "mousemove", std::to_string((resting[0] + resting[2]) / 2),
                       std::to_string((resting[1] + resting[3]) / 2)});

  auto asksApproval = [&](const std::string& name) {
    return world
        .hook(name, "Notification",
              {{"notification_type", "permission_prompt"}, {"message", "Claude needs your permission"}})
        .status;
  };
  auto showsApproval = [&](const ListReading& reading, const std::string& name) {
    auto shown = reading.cardOf(name);
    return shown && inside(*shown, [](const Accessible& w) { return w.name().starts_with("Approval"); }).has_value();
  };
  ListReading reading;
  // Two working projects ask for an approval, one after the other: each card shows it where it stands.
  for (const std::string& asking : {before.back(), before[before.size() - 2]}) {
    ASSERT_EQ(asksApproval(asking), 0);
    EXPECT_TRUE(eventually([&] { return showsApproval(reading = app.read(), asking); }, 60s))
        << asking << " did not show the approval";
    EXPECT_EQ(ListReading::topDown(reading.cards), before);
  }
  // Long past any pause a resting hand makes, no card has moved.
  EXPECT_TRUE(throughout([&] { return ListReading::topDown(app.read().cards) == before; }, 8s))
      << "the cards moved under the still pointer";
  keepPicture(world, "still-pointer");

  // A new project starts to work: its card comes in below the cards shown, which stay where they are.
  world.session(4600013, card(13), LiveState::working, "busy");
  std::vector<std::string> joined = before;
  joined.push_back(card(13));
  std::vector<std::string> shown;
  EXPECT_TRUE(eventually([&] { return (shown = ListReading::topDown(app.read().cards)) == joined; }, 60s))
      << shown.size() << " cards, the last " << (shown.empty() ? "none" : shown.back());

  // The pointer leaves the panel: both approvals go to the top.
  int outside = (*panel)[0] >= 40 ? (*panel)[0] - 40 : (*panel)[2] + 40;
  world.display().run(
      {"xdotool", "mousemove", std::to_string(outside), std::to_string(((*panel)[1] + (*panel)[3]) / 2)});
  std::vector<std::string> after;
  EXPECT_TRUE(eventually(
      [&] {
        after = ListReading::topDown(app.read().cards);
        return after.size() == joined.size() && std::set<std::string>{after[0], after[1]} ==
                                                    std::set<std::string>{before.back(), before[before.size() - 2]};
      },
      30s))
      << (after.empty() ? "no cards" : after.front());
}

// The list at its very top, the pointer resting on the second card: the card above it shrinks (its long texts
// went), and the list cannot scroll above its top to make up for it. The pointed card stays where it is, with room
// above the first card; once the pointer leaves, the room goes.
TEST(ProjectsTabApp, ACardAboveThePointerThatShrinksAtTheListsTopLeavesThePointedCardInPlace) {
  AppWorld world({.windowManager = true});
  world.configureRoots();
  const nlohmann::json longTexts = {
      {"title", "Release of the importer"},
      {"nextSteps", {"Ship the importer"}},
      {"waitingFor", "the review of the whole release plan by the design team, the legal department and the board"},
      {"userAction", "Read the release notes, check every link in them and approve the wording of the announcement"}};
  for (int i = 1; i <= 2; ++i) {
    world.session(4700000 + i, card(i), LiveState::waiting, "idle");
    ASSERT_EQ(world.status(card(i), longTexts).status, 0);
  }
  for (int i = 3; i <= 6; ++i) world.session(4700000 + i, card(i), LiveState::working, "busy");
  ListedApp app(world, 6);
  ASSERT_TRUE(app.application);
  const std::vector<std::string> before = ListReading::topDown(app.reading.cards);
  ASSERT_EQ(before.size(), 6u);
  Bounds above = app.reading.cardOf(before[0])->bounds().value();
  Bounds pointed = app.reading.cardOf(before[1])->bounds().value();
  world.display().run(
      {"xdotool", "mousemove", std::to_string((pointed[0] + pointed[2]) / 2), std::to_string(pointed[1] + 10)});

  ASSERT_EQ(world.status(before[0], {{"waitingFor", nullptr}, {"userAction", nullptr}}).status, 0);
  auto heightOf = [](const Bounds& b) { return b[3] - b[1]; };
  std::optional<Bounds> shrunk;
  ASSERT_TRUE(eventually(
      [&] {
        auto shown = app.read().cardOf(before[0]);
        shrunk = shown ? shown->bounds() : std::nullopt;
        return shrunk && heightOf(*shrunk) < heightOf(above);
      },
      60s))
      << "the first card did not shrink";
  EXPECT_TRUE(throughout([&] { return app.read().cardOf(before[1])->bounds() == pointed; }, 3s))
      << "the card under the pointer moved";
  EXPECT_EQ((*shrunk)[3], above[3]) << "the room freed lies above the shrunk card";
  keepPicture(world, "room-at-top");

  // The pointer leaves the panel: the list starts at its top again.
  auto panel = world.display().windowBounds(panelTitle);
  ASSERT_TRUE(panel);
  int outside = (*panel)[0] >= 40 ? (*panel)[0] - 40 : (*panel)[2] + 40;
  world.display().run({"xdotool", "mousemove", std::to_string(outside), "5"});
  EXPECT_TRUE(eventually(
      [&] {
        ListReading reading = app.read();
        return !reading.cards.empty() &&
               std::min_element(reading.cards.begin(), reading.cards.end(), [](const auto& a, const auto& b) {
                 return a.bounds[1] < b.bounds[1];
               })->bounds[1] == above[1];
      },
      30s))
      << "the room above the first card stayed";
}

// The working ring's pulse goes to the X server frame by frame, past the window's backing store: on the screen the
// ring takes one step after another while nothing else of its card changes.
TEST(ProjectsTabApp, AWorkingRingPulsesOnTheScreenWhileTheRestOfItsCardStaysStill) {
  AppWorld world({.windowManager = true});
  world.configureRoots();
  world.session(4500001, card(1), LiveState::waiting, "idle");
  world.session(4500002, card(2), LiveState::working, "busy");
  ListedApp app(world, 2);
  ASSERT_TRUE(app.application);
  auto working = app.reading.cardOf(card(2));
  ASSERT_TRUE(working && working->bounds());
  Bounds cardBounds = *working->bounds();
  // The pointer away from the panel: a card under it would change its background.
  auto panel = world.display().windowBounds(panelTitle);
  ASSERT_TRUE(panel);
  int outside = (*panel)[0] >= 40 ? (*panel)[0] - 40 : (*panel)[2] + 40;
  world.display().run({"xdotool", "mousemove", std::to_string(outside), "5"});

  // Four pictures of the card, and the rectangle of all that differed from the first. The card's age ("working ·
  // 2 min.") may turn over once while they are taken: a second look starts afresh.
  struct Look {
    std::size_t pictures = 0;
    QRect changed;
  };
  auto look = [&] {
    QImage first = screenshot(world.display().name(), cardBounds);
    std::set<QByteArray> pictures;
    QRect changed;
    eventually(
        [&] {
          QImage now = screenshot(world.display().name(), cardBounds);
          for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
              if (now.pixel(x, y) != first.pixel(x, y)) changed |= QRect(x, y, 1, 1);
          pictures.insert(QByteArray(reinterpret_cast<const char*>(now.constBits()), now.sizeInBytes()));
          return pictures.size() >= 4;
        },
        60s);
    return Look{pictures.size(), changed};
  };
  auto onlyTheRing = [](const Look& seen) { return seen.changed.width() <= 12 && seen.changed.height() <= 12; };
  Look seen = look();
  if (!onlyTheRing(seen)) seen = look();
  EXPECT_GE(seen.pictures, 4u) << "the ring's steps on the screen";
  EXPECT_TRUE(onlyTheRing(seen)) << "changed: " << seen.changed.width() << " × " << seen.changed.height()
                                 << ", more than the ring's 12 × 12";
}

// A card or a paused row can be dragged out into a window of its own; the wheel over it still scrolls the list.
TEST(ProjectsTabApp, TheWheelOverACardOrAPausedRowScrollsTheList) {
  struct Case {
    std::string kind;
    bool running;
  };
  for (const Case& c : {Case{"card", true}, Case{"paused row", false}}) {
    AppWorld world({.windowManager = true});
    world.configureRoots();
    // 30 rows of the kind, more than the panel shows at once.
    for (int i = 1; i <= 30; ++i) {
      if (c.running) world.session(4300000 + i, card(i), LiveState::working, "busy");
      else ASSERT_EQ(world.status(paused(i), {{"nextSteps", {"go on"}}}).status, 0);
    }
    ListedApp app(world, c.running ? 30 : 0);
    ASSERT_TRUE(app.application) << c.kind;
    auto rows = [&](const ListReading& reading) -> const std::vector<ListReading::Shown>& {
      return c.running ? reading.cards : reading.pausedRows;
    };
    ListReading reading;
    ASSERT_TRUE(eventually([&] { return rows(reading = app.read()).size() == 30u; }, 90s)) << c.kind;
    auto panel = world.display().windowBounds(panelTitle);
    ASSERT_TRUE(panel);
    const ListReading::Shown top = *std::min_element(
        rows(reading).begin(), rows(reading).end(),
        [](const ListReading::Shown& a, const ListReading::Shown& b) { return a.bounds[1] < b.bounds[1]; });
    ASSERT_TRUE(top.bounds[1] > (*panel)[1] && top.bounds[3] < (*panel)[3]) << c.kind << " is off screen";

    // The pointer on the top row, the wheel turned down a notch at a time: the row goes up with the list.
    std::string x = std::to_string((top.bounds[0] + top.bounds[2]) / 2);
    std::string y = std::to_string((top.bounds[1] + top.bounds[3]) / 2);
    world.display().run({"xdotool", "mousemove", x, y});
    std::optional<Bounds> now;
    EXPECT_TRUE(eventually(
        [&] {
          world.display().run({"xdotool", "mousemove", x, y, "click", "5"});
          ListReading moved = app.read();
          for (const ListReading::Shown& row : rows(moved))
            if (row.name == top.name) now = row.bounds;
          return now && (*now)[1] < top.bounds[1];
        },
        60s))
        << c.kind << " stayed at " << (now ? (*now)[1] : -1) << " from " << top.bounds[1];
  }
}

// A card being dragged out whose project leaves the list meanwhile (its session ended) goes while Qt's drag loop
// runs: the drag ends all the same when the button is let go, and the application goes on.
TEST(ProjectsTabApp, ACardWhoseProjectLeavesTheListWhileItIsDraggedEndsItsDragCleanly) {
  AppWorld world({.windowManager = true});
  world.configureRoots();
  constexpr int leavingPid = 4700001;
  world.session(leavingPid, card(1), LiveState::working, "busy");
  world.session(4700002, card(2), LiveState::working, "busy");
  ListedApp app(world, 2);
  ASSERT_TRUE(app.application);
  auto leaving = app.reading.cardOf(card(1));
  ASSERT_TRUE(leaving && leaving->bounds());
  const Bounds shown = *leaving->bounds();

  // Pressed on the card's edge, away from its buttons, and moved far enough to start the drag.
  std::string x = std::to_string(shown[0] + 4), y = std::to_string((shown[1] + shown[3]) / 2);
  world.display().run({"xdotool", "mousemove", x, y, "mousedown", "1"});
  for (int step = 1; step <= 4; ++step)
    world.display().run({"xdotool", "mousemove", std::to_string(shown[0] + 4 + 10 * step), y});
  std::filesystem::remove(world.home().path() / ".claude/sessions" / (std::to_string(leavingPid) + ".json"));
  std::filesystem::remove(LiveStore::url("s-" + card(1)));
  EXPECT_TRUE(eventually([&] { return !app.read().cardOf(card(1)); }, 60s)) << "the project did not leave the list";
  world.display().run({"xdotool", "mouseup", "1"});

  std::optional<int> ended;
  bool answers = eventually(
      [&] { return (ended = app.process->waitExit(0ms)).has_value() || app.read().cardOf(card(2)).has_value(); }, 60s);
  if (answers && !ended) return;
  std::string said;
  while (auto line = app.process->readLine(500ms)) said += *line + "\n";
  ADD_FAILURE() << "the application " << (ended ? "ended" : "no longer answers") << "; it said:\n" << said;
}

TEST(ProjectsTabApp, TheContextMenuOfACardOrAPausedRowShowsItsTextInEitherScheme) {
  struct Case {
    std::string kind;
    bool running;
    std::string appearance;
  };
  for (const Case& c : {Case{"card", true, "light"}, Case{"paused row", false, "dark"}}) {
    AppWorld world({.windowManager = true});
    world.home().write(".murvo/config.json", nlohmann::json{{"language", "en"},
                                                            {"appearance", c.appearance},
                                                            {"projectRoots", {(world.home().path() / "code").string()}}}
                                                 .dump());
    if (c.running) world.session(4400001, card(1), LiveState::working, "busy");
    else ASSERT_EQ(world.status(paused(1), {{"nextSteps", {"go on"}}}).status, 0);
    ListedApp app(world, c.running ? 1 : 0);
    ASSERT_TRUE(app.application) << c.kind;
    ListReading reading;
    auto rows = [&] { return c.running ? reading.cards : reading.pausedRows; };
    ASSERT_TRUE(eventually([&] { return (reading = app.read(), rows().size() == 1u); }, 90s)) << c.kind;

    // A right click on the row's edge, away from its buttons.
    const Bounds row = rows().front().bounds;
    world.display().run(
        {"xdotool", "mousemove", std::to_string(row[0] + 4), std::to_string((row[1] + row[3]) / 2), "click", "3"});
    std::optional<Bounds> menu;
    ASSERT_TRUE(eventually([&] { return (menu = world.display().menuBounds()).has_value(); }, 30s))
        << c.kind << ": the context menu opens";
    // Its item drawn: text stands out from the background, no box of one colour.
    QImage picture;
    EXPECT_TRUE(eventually(
        [&] {
          picture = screenshot(world.display().name(), *menu);
          return textPixels(picture) >= 20;
        },
        30s))
        << c.kind << " in " << c.appearance << ": the menu shows " << textPixels(picture) << " text pixels, grey "
        << meanGrey(picture);
    keepPicture(world, "context-menu-" + c.appearance);  // the menu lies over the panel
    world.display().run({"xdotool", "key", "Escape"});
  }
}

TEST(ProjectsTabApp, ANameTypedIntoTheSearchBecomesAFolderWithASessionInIt) {
  AppWorld world;
  world.configureRoots();
  fs::create_directories(world.project("existing"));
  auto bin = world.home().path() / "bin";
  world.home().write("bin/claude", fakeClaude);
  fs::permissions(bin / "claude", fs::perms::owner_all);
  world.home().write(".profile", "PATH=\"" + bin.string() + ":$PATH\"; export PATH\n");
  PrivateTmux tmux(world.home().path().string());
  std::map<std::string, std::optional<std::string>> env = tmux.environment();
  env["WAYFELL_DEMO"] = std::nullopt;  // starting sessions is no demo
  env["PATH"] = bin.string() + ":/usr/local/bin:/usr/bin:/bin";
  env["SHELL"] = "/bin/sh";
  // The widgets are found the way a screen reader finds them.
  AccessibilityBus accessibility(world.home().path() / "buses");
  for (const auto& [name, value] : accessibility.environment()) env[name] = value;
  auto app = world.start(env);
  std::optional<Accessible> application;
  ASSERT_TRUE(eventually([&] { return (application = accessibility.application(app->pid())).has_value(); }, 90s));
  // Grown to the wide panel's size, which the launch animates.
  auto panel =
      world.panelBoundsWhen([](const std::array<int, 4>& b) { return b[2] - b[0] == 420 && b[3] - b[1] == 660; });
  ASSERT_TRUE(panel);

  world.display().run(
      {"xdotool", "mousemove", std::to_string((*panel)[0] + 60), std::to_string((*panel)[1] + 12), "click", "1"});
  world.display().run({"xdotool", "search", "--name", "^" + panelTitle + "$", "windowfocus", "--sync"});
  world.display().run({"xdotool", "key", "ctrl+f"});
  std::optional<Accessible> field;
  ASSERT_TRUE(eventually(
      [&] {
        field = application->find([](const Accessible& w) { return w.role() == "text" && w.showing(); });
        return field && field->focused();
      },
      30s))
      << "the search field shows and takes the keyboard";
  world.display().run({"xdotool", "type", "--delay", "40", "fresh-one"});
  EXPECT_TRUE(eventually([&] { return field->text() == "fresh-one"; }, 30s)) << field->text();
  // Nothing matches the name: the results offer to create the folder.
  std::optional<Accessible> offer;
  ASSERT_TRUE(eventually(
      [&] {
        offer = application->find([](const Accessible& w) {
          return w.role() == "label" && w.name().find("fresh-one") != std::string::npos && w.showing();
        });
        return offer && offer->bounds();
      },
      30s));
  clickAt(world, *offer->bounds());

  std::string folder = world.project("fresh-one");
  EXPECT_TRUE(eventually([&] { return fs::is_directory(folder); }, 30s));
  // The stand-in runs in the new folder in a tmux session of the private server.
  auto paneIn = [&] {
    std::istringstream panes(tmux.run({"list-panes", "-a", "-F", "#{pane_id} #{pane_current_path}"}).out);
    for (std::string line; std::getline(panes, line);)
      if (line.ends_with(" " + folder)) return line.substr(0, line.find(' '));
    return std::string();
  };
  std::string pane;
  EXPECT_TRUE(eventually([&] { return !(pane = paneIn()).empty(); }, 30s));
  std::string shown;
  EXPECT_TRUE(eventually(
      [&] {
        shown = tmux.capturePane(pane);
        return shown.find("cwd: " + folder) != std::string::npos;
      },
      30s))
      << shown;
  EXPECT_FALSE(fs::exists(world.project("existing") + "/fresh-one"));
}
