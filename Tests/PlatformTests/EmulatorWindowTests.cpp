// The terminal's emulator windows on a display of the test's own (Xvfb), with xterm as the emulator: shown,
// raised, moved and read back, without and with a window manager.
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/TmuxTerminal.hpp"
#include "Support/TerminalWorld.hpp"
#include "Support/VirtualDisplay.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

struct EmulatorTest {
  test::VirtualDisplay display;
  test::TempHome home;
  test::TerminalWorld world{home, display.name()};
  TmuxTerminal terminal{TmuxTerminal::Options{{"xterm", "-geometry", "80x24+0+0"}}};

  explicit EmulatorTest(bool windowManager) : display({.windowManager = windowManager}) {}

  std::string open(const std::string& command, const std::string& name) {
    auto opened = terminal.open(command, world.folder("code/" + name), name);
    EXPECT_TRUE(opened.ok()) << opened.error->detail;
    EXPECT_TRUE(test::eventually([&] { return display.windowBounds("murvo-" + name).has_value(); }))
        << "an emulator window shows the session under its name";
    return opened.value;
  }
  std::string activeWindowIndex(const std::string& session) {
    return test::firstLine(world.tmux.run({"display-message", "-p", "-t", session, "#{window_index}"}).out);
  }
};

struct EmulatorWithoutWindowManager : EmulatorTest, ::testing::Test {
  EmulatorWithoutWindowManager() : EmulatorTest(false) {}
};
struct EmulatorWithWindowManager : EmulatorTest, ::testing::Test {
  EmulatorWithWindowManager() : EmulatorTest(true) {}
};

}  // namespace

TEST_F(EmulatorWithoutWindowManager, FocusSelectsTheTabAndRaisesItsWindowAndShowsAgainAClosedOne) {
  auto first = open("true", "one");
  auto other = open("true", "two");
  auto second =
      test::firstLine(world.tmux.run({"new-window", "-d", "-P", "-F", "#{pane_tty}", "-t", "murvo-one:"}).out);
  ASSERT_FALSE(terminal.focus(other));
  ASSERT_EQ(display.frontWindowTitle(), "murvo-two");
  ASSERT_EQ(activeWindowIndex("murvo-one"), "0");

  ASSERT_FALSE(terminal.focus(second));
  EXPECT_EQ(activeWindowIndex("murvo-one"), "1");
  EXPECT_EQ(display.frontWindowTitle(), "murvo-one");

  // The user closed the emulator window: the session lives on, and focusing shows it again.
  world.tmux.run({"detach-client", "-s", "=murvo-two"});
  ASSERT_TRUE(test::eventually([&] { return !display.windowBounds("murvo-two"); }));
  ASSERT_FALSE(terminal.focus(other));
  EXPECT_TRUE(test::eventually([&] { return display.windowBounds("murvo-two").has_value(); }));
  (void)first;
}

TEST_F(EmulatorWithoutWindowManager, BoundsMoveTheWindowExactlyAndTheLayoutReadsWhereItIs) {
  auto tty = open("true", "moved");
  auto moved = terminal.setBounds({{tty, {100, 50, 700, 450}}});
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value, 1);
  EXPECT_EQ(display.windowBounds("murvo-moved"), (std::array<int, 4>{100, 50, 700, 450}));

  // A second tab in that window: the window is placed once, by its first entry, and counts once.
  std::string tab =
      test::firstLine(world.tmux.run({"new-window", "-P", "-F", "#{pane_tty}", "-t", "=murvo-moved:"}).out);
  auto again = terminal.setBounds({{tty, {100, 50, 700, 450}}, {tab, {700, 50, 1300, 450}}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value, 1);
  EXPECT_EQ(display.windowBounds("murvo-moved"), (std::array<int, 4>{100, 50, 700, 450}));
  world.tmux.run({"kill-pane", "-t", world.paneOn(tab)});

  // Moved by the user afterwards: the layout follows the window, not the bounds kept with the session.
  display.run({"xdotool", "search", "--name", "^murvo-moved$", "windowmove", "300", "200"});
  auto layout = terminal.readWindowLayout();
  ASSERT_TRUE(layout.ok());
  ASSERT_EQ(layout.value.size(), 1u);
  EXPECT_EQ(layout.value[0].bounds, (std::array<double, 4>{300, 200, 900, 600}));
}

TEST_F(EmulatorWithoutWindowManager, ASessionOutsideTmuxIsRaisedButNotTypedInto) {
  auto tmuxTty = open("true", "inside");
  test::ChildProcess plain(
      {"/usr/bin/xterm", "-T", "plain", "-e", (world.home.path() / "bin/claude").string(), "--session-id", "plain"},
      test::environmentWith({}));
  std::optional<std::string> tty;
  ASSERT_TRUE(test::eventually([&] {
    for (const auto& session : ClaudeSessionReader::running()) {
      if (session.sessionId == "plain") tty = ProcessUtil::tty(session.pid);
    }
    return tty.has_value() && display.windowBounds("plain").has_value();
  }));
  ASSERT_FALSE(terminal.focus(tmuxTty));
  ASSERT_EQ(display.frontWindowTitle(), "murvo-inside");

  EXPECT_FALSE(terminal.focus(*tty));
  EXPECT_EQ(display.frontWindowTitle(), "plain");
  EXPECT_EQ(terminal.type(*tty, "hello")->kind, TerminalError::Kind::notInTmux);
}

TEST_F(EmulatorWithWindowManager, TheWindowManagerMovesTheFrameToTheBoundsAndActivatesIt) {
  auto tty = open("true", "managed");
  open("true", "front");
  ASSERT_FALSE(terminal.setBounds({{tty, {200, 100, 900, 600}}}).error);
  EXPECT_TRUE(test::eventually([&] { return display.frontWindowTitle() == "murvo-managed"; }));
  std::optional<std::array<double, 4>> frame;
  ASSERT_TRUE(test::eventually([&] {
    auto layout = terminal.readWindowLayout().value;
    for (const auto& tab : layout) {
      if (tab.tty == tty) frame = tab.bounds;
    }
    return frame && (*frame)[0] == 200 && (*frame)[1] == 100;
  })) << "the frame's top-left corner goes to the bounds";
  // xterm sizes itself in whole character cells: the frame ends within one cell of the bounds.
  EXPECT_NEAR((*frame)[2], 900, 20);
  EXPECT_NEAR((*frame)[3], 600, 30);
}

// A tmux session the user started and attached in a terminal of their own: focusing and arranging find its window
// through its client, and its options stay as the user set them.
TEST_F(EmulatorWithoutWindowManager, TheUsersOwnSessionIsFoundThroughItsClientAndKeepsItsOptions) {
  open("true", "front");
  world.tmux.run({"new-session", "-d", "-s", "mine"});
  std::string tty = test::firstLine(world.tmux.run({"display-message", "-p", "-t", "=mine:", "#{pane_tty}"}).out);
  test::ChildProcess client({"/usr/bin/xterm", "-T", "users-own", "-e", "tmux", "attach-session", "-t", "=mine"},
                            test::environmentWith({}));
  ASSERT_TRUE(test::eventually([&] {
    return display.windowBounds("users-own") &&
           test::firstLine(world.tmux.run({"display-message", "-p", "-t", "=mine:", "#{session_attached}"}).out) == "1";
  }));
  ASSERT_FALSE(terminal.focus(tty));
  EXPECT_EQ(display.frontWindowTitle(), "users-own");
  auto moved = terminal.setBounds({{tty, {100, 50, 700, 450}}});
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value, 1);
  EXPECT_EQ(display.windowBounds("users-own"), (std::array<int, 4>{100, 50, 700, 450}));
  EXPECT_EQ(world.tmux.run({"show-options", "-t", "=mine", "set-titles"}).out, "")
      << "no option of the user's session was set";
}

// Another program's window with the session's title (the client of another tmux server whose session has the same
// name writes the same title): focusing and arranging take the window of the session's own client and leave that
// one where it is, though it lies first among the windows.
TEST_F(EmulatorWithoutWindowManager, AnotherWindowOfTheSameTitleIsNeitherRaisedNorMoved) {
  test::ChildProcess lookalike(
      {"/usr/bin/xterm", "-T", "murvo-twin", "-geometry", "80x24+600+400", "-e", "sleep", "600"},
      test::environmentWith({}));
  std::string lookalikeWindow;
  ASSERT_TRUE(test::eventually([&] {
    lookalikeWindow = test::firstLine(display.run({"xdotool", "search", "--pid", std::to_string(lookalike.pid())}));
    return !lookalikeWindow.empty();
  }));
  auto geometryOf = [&](const std::string& window) { return display.run({"xdotool", "getwindowgeometry", window}); };
  std::string lookalikeWhere = geometryOf(lookalikeWindow);
  auto tty = open("true", "twin");
  ASSERT_TRUE(test::eventually([&] {
    auto titled = display.run({"xdotool", "search", "--onlyvisible", "--name", "^murvo-twin$"});
    return std::count(titled.begin(), titled.end(), '\n') == 2;
  })) << "the session's own window shows the same title";

  auto moved = terminal.setBounds({{tty, {100, 50, 700, 450}}});
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(geometryOf(lookalikeWindow), lookalikeWhere) << "the other program's window was moved";

  ASSERT_FALSE(terminal.focus(tty));
  auto focusedOwner = test::firstLine(display.run({"xdotool", "getwindowfocus", "getwindowpid"}));
  EXPECT_NE(focusedOwner, std::to_string(lookalike.pid())) << "the other program's window was raised";
  std::string ownWindow = test::firstLine(display.run({"xdotool", "getwindowfocus"}));
  EXPECT_NE(geometryOf(ownWindow).find("Position: 100,50"), std::string::npos) << geometryOf(ownWindow);
}
