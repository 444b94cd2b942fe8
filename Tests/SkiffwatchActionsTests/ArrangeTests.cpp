// Arranging the sessions' windows over the chosen displays, automatically after changes, and closing the
// idle windows.
#include "SkiffwatchActionsTests/ActionsFixture.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Placement = TerminalController::Placement;

namespace {

struct ArrangeTest : test::ActionsFixture {
  // Sessions are listed only while their process runs, so the processes live as long as the test.
  // A second call of sessions() uses them again by position, so "s0" keeps its process id and a
  // longer list only adds new ones.
  std::vector<std::unique_ptr<test::NamedProcess>> processes;

  // Projects with sessions on the given devices; each session's process runs.
  void sessions(const std::vector<std::pair<std::string, std::string>>& projectAndTTY) {
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    for (std::size_t i = 0; i < projectAndTTY.size(); ++i) {
      const auto& [name, device] = projectAndTTY[i];
      if (processes.size() <= i) processes.push_back(std::make_unique<test::NamedProcess>(lookalikes, "claude"));
      std::string path = root() + "/" + name;
      std::string id = "s" + std::to_string(i);
      home.write("code/" + name + "/.keep", "");
      registry(processes[i]->pid(), id, path, "idle");
      LiveRecord live(id, path, ProjectRef{name, path}, LiveState::waiting, seconds());
      live.tty = device;
      LiveStore::save(live);
    }
  }
  // The displays and the recording terminal have to be in place before make() builds the model. A
  // test that calls this again gets a new model with the same log.
  void startWith(std::vector<ScreenInfo> displays) {
    screens = std::move(displays);
    terminal = std::make_unique<test::RecordingTerminal>(terminalLog);
    model = make();
  }
  // The height of 1012 leaves exactly 1000 between the margins of 6, so cells run from 6 to 1006.
  static ScreenInfo display(const std::string& id, double x, double width) {
    return {id, id, QRectF(x, 0, width, 1012), false, id};
  }
  // The terminals of the first arrangement in the order they were placed. Without an arrangement,
  // at(0) throws and the test fails.
  std::vector<std::string> arrangedTTYs() const {
    std::vector<std::string> ttys;
    for (const auto& placement : terminalLog.placements.at(0)) ttys.push_back(placement.tty);
    return ttys;
  }
};

}  // namespace

TEST_F(ArrangeTest, WindowsGoInProjectOrderFromTheTopLeftOfTheFirstDisplay) {
  sessions({{"beta", "/dev/pts/1"}, {"Alpha", "/dev/pts/2"}, {"gamma", "/dev/pts/3"}});
  startWith({display("left", 0, 1012), display("right", 1012, 1012)});
  model->arrangement().toggleScreen("left");  // the default is the right one: now both
  model->arrangement().arrange(false);
  settle(*model);
  // The order follows the project names, not the order in which the sessions were set up: Alpha is
  // second in the list but gets the first place.
  EXPECT_EQ(arrangedTTYs(), (std::vector<std::string>{"/dev/pts/2", "/dev/pts/1", "/dev/pts/3"}));
  // Bounds are left, top, right and bottom. The left display takes one window, from 6 to 1006. The
  // right one takes two: of the 1000 between its margins a gap of 6 is taken off, and half of the
  // remaining 994 is 497, so the first cell runs from 1018 to 1515.
  EXPECT_EQ(terminalLog.placements[0][0].bounds, (std::array<int, 4>{6, 6, 1006, 1006}));
  EXPECT_EQ(terminalLog.placements[0][1].bounds, (std::array<int, 4>{1018, 6, 1515, 1006}));
  EXPECT_EQ(model->panel().toast(), "3 terminals arranged");
}

TEST_F(ArrangeTest, TheCellsKeepClearOfThePanel) {
  sessions({{"alpha", "/dev/pts/1"}, {"beta", "/dev/pts/2"}, {"gamma", "/dev/pts/3"}});
  startWith({display("main", 0, 1932)});
  // The panel covers 1500 to 1900. With gaps of 6, the three cells are 492 wide and run from 6 to
  // 498, 504 to 996 and 1002 to 1494.
  model->hooks.panelFrame = [] { return std::optional<Rect>(Rect{1500, 0, 400, 900}); };
  model->arrangement().arrange(false);
  settle(*model);
  // One row of three in the room left of the panel: 6 to 1494.
  EXPECT_EQ(terminalLog.placements.at(0)[2].bounds[2], 1494);
}

TEST_F(ArrangeTest, WithoutTerminalsOrDisplaysNothingMovesAndOnlyTheLoudArrangementSaysSo) {
  sessions({});
  startWith({display("main", 0, 1000)});
  // The argument asks for a quiet run: with true nothing is said when there is nothing to arrange,
  // with false the panel gives the reason.
  model->arrangement().arrange(true);
  EXPECT_EQ(model->panel().toast(), std::nullopt);
  model->arrangement().arrange(false);
  EXPECT_EQ(model->panel().toast(), "No Claude terminals found");

  sessions({{"alpha", "/dev/pts/1"}});
  startWith({display("main", 0, 1000)});
  // The only display is chosen by default, so toggling it leaves none.
  model->arrangement().toggleScreen("main");
  model->arrangement().arrange(true);
  EXPECT_EQ(model->panel().toast(), std::nullopt);
  model->arrangement().arrange(false);
  EXPECT_EQ(model->panel().toast(), "No display selected");
  EXPECT_TRUE(terminalLog.placements.empty());
}

TEST_F(ArrangeTest, AFailedMoveIsReportedEvenByTheQuietArrangement) {
  sessions({{"alpha", "/dev/pts/1"}});
  startWith({display("main", 0, 1000)});
  // The quiet run keeps back the messages about success and about having nothing to do, but not an
  // error of the terminal.
  terminalLog.boundsError = TerminalError{TerminalError::Kind::timedOut, "tmux set-option", ""};
  model->arrangement().arrange(true);
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Terminal error: tmux set-option does not answer");
}

TEST_F(ArrangeTest, NewTerminalsAreArrangedOnceTwoSecondsAfterTheLastChange) {
  sessions({{"alpha", "/dev/pts/1"}});
  configure([](WayfellConfig& c) { c.autoArrange = true; });
  startWith({display("main", 0, 1000)});
  tick(*model);
  // Waiting 2.5 seconds goes beyond the delay of two seconds, so an arrangement that was going to
  // come would have been seen by then.
  EXPECT_FALSE(test::waitUntil([&] { return !terminalLog.placements.empty(); }, 2500ms))
      << "the terminals open at launch stay where they are";

  sessions({{"alpha", "/dev/pts/1"}, {"beta", "/dev/pts/2"}});
  tick(*model);
  // This second change falls into the delay of the first and starts it anew, so the one
  // arrangement that follows already contains all three windows.
  sessions({{"alpha", "/dev/pts/1"}, {"beta", "/dev/pts/2"}, {"gamma", "/dev/pts/3"}});
  tick(*model);
  EXPECT_TRUE(test::waitUntil([&] { return !terminalLog.placements.empty(); }));
  // Keeps watching after the first arrangement, for longer than the delay, so that a second one
  // still pending from the earlier change would show up.
  EXPECT_TRUE(test::runEventsThroughout([&] { return terminalLog.placements.size() == 1; }, 2500ms))
      << "one arrangement for the burst";
  ASSERT_EQ(terminalLog.placements.size(), 1u);
  EXPECT_EQ(terminalLog.placements[0].size(), 3u);
  EXPECT_EQ(model->panel().toast(), std::nullopt) << "the automatic arrangement is quiet";
}

TEST_F(ArrangeTest, UnderTheSnapshotHarnessNothingIsArrangedOnItsOwn) {
  sessions({{"alpha", "/dev/pts/1"}});
  configure([](WayfellConfig& c) { c.autoArrange = true; });
  // Apart from this variable, the steps are those that lead to an arrangement in the test above:
  // automatic arranging is on and a terminal is added after launch.
  env.set("WAYFELL_SNAPSHOT", "1");
  startWith({display("main", 0, 1000)});
  tick(*model);
  sessions({{"alpha", "/dev/pts/1"}, {"beta", "/dev/pts/2"}});
  tick(*model);
  EXPECT_FALSE(test::waitUntil([&] { return !terminalLog.placements.empty(); }, 2500ms));
}

TEST_F(ArrangeTest, OnlyWindowsThatAreStillIdleAndHoldNoSessionAreClosed) {
  sessions({{"alpha", "/dev/pts/1"}});
  // Window 6 is reported as idle, but its terminal belongs to the session of alpha, so it must not
  // be offered for closing. Window 7 has two terminals and counts as one window.
  terminalLog.idle = {{5, {"/dev/pts/50"}}, {6, {"/dev/pts/1"}}, {7, {"/dev/pts/70", "/dev/pts/71"}}};
  startWith({display("main", 0, 1000)});
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  ASSERT_EQ(model->arrangement().idleWindows(),
            (std::vector<TerminalController::IdleWindow>{terminalLog.idle[0], terminalLog.idle[2]}));

  terminalLog.idle = {{5, {"/dev/pts/50"}}, {6, {"/dev/pts/1"}}};  // something started in window 7 meanwhile
  // The list handed over is the older one and still names windows 5 and 7. Closing asks the
  // terminal again and takes only what is idle in both, so 7 stays open and the message counts one
  // window.
  model->arrangement().closeIdleWindows(model->arrangement().idleWindows());
  settle(*model);
  EXPECT_EQ(terminalLog.closedWindows, std::vector<std::vector<int>>{{5}});
  EXPECT_TRUE(model->arrangement().idleWindows().empty());
  EXPECT_EQ(model->panel().toast(), "1 empty window closed");
}
