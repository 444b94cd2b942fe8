// The terminals tab over the real terminal backend: sessions in tmux with their xterm windows on an X server of
// the test's own split into two monitors, read back into the display map and the cards; an idle tmux window closed
// by the idle-window button's two clicks. Also the tab's pictures in light and dark, English and German.
#include <gtest/gtest.h>
#include <QTest>

#include "ModelFixture.hpp"
#include "Platform/TmuxTerminal.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Sheets/TerminalCards.hpp"
#include "Skiffwatch/Views/Sheets/TerminalsSheet.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"
#include "Support/ViewSnapshot.hpp"
#include "Support/VirtualDisplay.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

Instant realNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

struct TerminalsTab : test::ModelFixture, ::testing::Test {
  test::VirtualDisplay display{{2560, 1024, {{"left", 0, 0, 1280, 1024}, {"right", 1280, 0, 1280, 1024}}}};
  test::TerminalWorld world{home, display.name()};
  test::ScopedLanguage language{"en"};
  std::unique_ptr<AppModel> model;

  void SetUp() override {
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    screens = {{"left", "Left", QRectF(0, 0, 1280, 1024), true, "left"},
               {"right", "Right", QRectF(1280, 0, 1280, 1024), false, "right"}};
    clock = realNow();
    terminal = std::make_unique<TmuxTerminal>(TmuxTerminal::Options{{"xterm"}});
    model = make();
  }
  // Starts a session in a new project folder and waits until the model lists it with its terminal and its
  // window shows.
  void start(const std::string& name) {
    ASSERT_TRUE(model->sessionControl().newSession(world.folder("code/" + name)));
    waitListed(name);
    ASSERT_TRUE(test::waitUntil([&] { return display.windowBounds("murvo-" + name).has_value(); }, 30s)) << name;
  }
  void waitListed(const std::string& name) {
    bool listed = test::waitUntil(
        [&] {
          clock = realNow();
          model->refreshFast();
          settle(*model);
          for (const ProjectItem& item : model->projects().items())
            if (item.name == name && !item.sessions.empty() && item.sessions[0].tty) return true;
          return false;
        },
        30s);
    ASSERT_TRUE(listed) << name;
  }
  void readDetails() {
    model->sessionControl().refreshTerminalDetails();
    settle(*model);
  }
  static std::vector<std::string> tileNames(const std::vector<TerminalTile*>& tiles) {
    std::vector<std::string> names;
    for (TerminalTile* tile : tiles) names.push_back(tile->running().item.name);
    return names;
  }
};

TEST_F(TerminalsTab, ShowsEachSessionOnTheDisplayThatHoldsItsWindowAndClosesTheIdleWindow) {
  for (const std::string name : {"gamma", "alpha", "beta"}) start(name);
  model->arrangement().toggleScreen("left");  // with the default right one: both
  model->arrangement().arrange(false);
  settle(*model);
  ASSERT_EQ(model->panel().toast(), "3 terminals arranged");
  world.tmux.run({"new-session", "-d", "-s", "spare"});  // a window with nothing but its shell
  readDetails();

  TerminalsSheet sheet(model->parts());
  sheet.resize(440, 900);
  sheet.show();
  settle(*model);
  EXPECT_EQ(sheet.header()->text(), "3 TERMINALS · 2 DISPLAYS");
  // The first project alone on the left display, the other two on the right one.
  ASSERT_EQ(sheet.map()->tiles().size(), 2u);
  EXPECT_EQ(tileNames(sheet.map()->tiles()[0]), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(tileNames(sheet.map()->tiles()[1]), (std::vector<std::string>{"beta", "gamma"}));
  for (const auto& tiles : sheet.map()->tiles())
    for (TerminalTile* tile : tiles)
      EXPECT_TRUE(tile->parentWidget()->rect().contains(tile->geometry())) << "inside its display";

  std::vector<TerminalCard*> cards = sheet.cards();
  ASSERT_EQ(cards.size(), 3u);
  const SessionItem& alpha = cards[0]->running().session;
  ASSERT_TRUE(alpha.tty);
  EXPECT_EQ(cards[0]->where()->text().toStdString(), "Terminal · Display left · " + alpha.tty->substr(5));
  EXPECT_TRUE(cards[2]->where()->text().startsWith("Terminal · Display right · pts/"));
  EXPECT_TRUE(cards[0]->uptime()->fullText().endsWith(" min")) << "started a moment ago";

  IdleWindowsButton* idle = sheet.idleButton();
  ASSERT_TRUE(idle->isVisibleTo(&sheet));
  EXPECT_EQ(idle->text()->text(), "Close 1 empty Terminal window");
  QTest::mouseClick(idle, Qt::LeftButton);
  EXPECT_TRUE(world.tmux.hasSession("spare")) << "the first click only asks";
  // Another window turns idle while the question stands; the next reading of the terminals lists it.
  world.tmux.run({"new-session", "-d", "-s", "late"});
  ASSERT_TRUE(test::waitUntil([&] {
    readDetails();
    return model->arrangement().idleWindows().size() == 2;
  }));
  EXPECT_EQ(idle->text()->text(), "Really close 1 window?");
  EXPECT_EQ(idle->sessions()->fullText(), "Closes the tmux sessions: spare");
  QTest::mouseClick(idle, Qt::LeftButton);
  settle(*model);
  EXPECT_FALSE(world.tmux.hasSession("spare"));
  EXPECT_TRUE(world.tmux.hasSession("late")) << "the question did not name it";
  EXPECT_TRUE(world.tmux.hasSession("murvo-alpha")) << "sessions' windows stay";
  EXPECT_EQ(model->panel().toast(), "1 empty window closed");
  EXPECT_FALSE(idle->isVisibleTo(&sheet));
  world.tmux.run({"kill-session", "-t", "=late"});

  // With the status line's report for one session, whose context is nearly full.
  SessionMetrics metrics;
  metrics.sessionId = cards[2]->running().session.id;
  metrics.contextPercent = 86.4;
  metrics.model = "Opus 4.6";
  metrics.totalTokens = 1'480'000;
  MetricsStore::save(metrics, seconds());
  tick(*model, 2);
  auto path = test::gallery("terminals-sheet", [&](const test::Variant&) {
    auto view = std::make_unique<TerminalsSheet>(model->parts());
    view->setFixedSize(420, 640);
    return view;
  });
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(TerminalsTab, ATabCountIsShownAndASessionWithoutAWindowStandsBelowTheDisplays) {
  start("solo");
  TerminalsSheet sheet(model->parts());
  sheet.resize(440, 700);
  sheet.show();
  settle(*model);
  world.tmux.run({"new-window", "-d", "-t", "murvo-solo:"});  // a second tab in the session's window
  readDetails();
  ASSERT_EQ(sheet.cards().size(), 1u);
  EXPECT_TRUE(sheet.cards()[0]->where()->text().startsWith("Terminal · Tab 1 of 2 · Display "))
      << sheet.cards()[0]->where()->text().toStdString();
  std::size_t placed = sheet.map()->tiles()[0].size() + sheet.map()->tiles()[1].size();
  EXPECT_EQ(placed, 1u);
  EXPECT_TRUE(sheet.map()->unplacedTiles().empty());

  // A session in tmux that no terminal window shows: nothing to read its position from.
  world.tmux.run({"new-session", "-d", "-s", "headless", "-c", world.folder("code/headless"), "claude"});
  waitListed("headless");
  readDetails();
  EXPECT_EQ(tileNames(sheet.map()->unplacedTiles()), (std::vector<std::string>{"headless"}));
  EXPECT_GT(sheet.map()->height(), 108);
  placed = sheet.map()->tiles()[0].size() + sheet.map()->tiles()[1].size();
  EXPECT_EQ(placed, 1u);

  auto path = test::gallery("terminals-sheet-unplaced", [&](const test::Variant&) {
    auto view = std::make_unique<TerminalsSheet>(model->parts());
    view->setFixedSize(420, 420);
    return view;
  });
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
