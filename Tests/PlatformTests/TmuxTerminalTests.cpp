// The terminal on a real tmux server of the test's own, with the stand-in claude in its panes; no display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <future>

#include "Platform/PaneProcesses.hpp"
#include "Platform/TmuxTerminal.hpp"
#include "Support/TerminalWorld.hpp"
#include "WayfellCore/ProcessUtil.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = TerminalError::Kind;

namespace {

struct TmuxTerminalTest : ::testing::Test {
  test::TempHome home;
  test::TerminalWorld world{home};
  TmuxTerminal terminal;

  std::string open(const std::string& command, const std::string& name) {
    auto opened = terminal.open(command, world.folder("code/" + name), name);
    EXPECT_TRUE(opened.ok()) << opened.error->detail;
    return opened.value;
  }
  // A second tab in the window of `tty`; answers its device.
  std::string newTab(const std::string& tty) {
    return test::firstLine(world.tmux.run({"new-window", "-P", "-F", "#{pane_tty}", "-t", sessionOf(tty) + ":"}).out);
  }
  std::string sessionOf(const std::string& tty) {
    return test::firstLine(world.tmux.run({"display-message", "-p", "-t", world.paneOn(tty), "#{session_name}"}).out);
  }
  // A program's start, in clock ticks since boot, that every tab open now was open before.
  static std::uint64_t now() {
    timespec since{};
    ::clock_gettime(CLOCK_BOOTTIME, &since);
    auto perSecond = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return static_cast<std::uint64_t>(since.tv_sec) * perSecond +
           static_cast<std::uint64_t>(since.tv_nsec) * perSecond / 1000000000 + 1;
  }
  pid_t panePid(const std::string& tty) {
    return std::stoi(
        "0" + test::firstLine(world.tmux.run({"display-message", "-p", "-t", world.paneOn(tty), "#{pane_pid}"}).out));
  }
  // Runs tmux on `server` (its "-L" or "-S" option; none: the test's own default server).
  Subprocess::Result onServer(const std::vector<std::string>& server, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), server.begin(), server.end());
    return world.tmux.run(arguments);
  }
  // Claude alone in the session `id` of `server`, in the user's shell, which stays when it ends; answers its device.
  std::string claudeOn(const std::vector<std::string>& server, const std::string& id) {
    onServer(server, {"new-session", "-d", "-s", id, "-c", world.folder("code/" + id),
                      "claude --session-id " + id + "; exec sh"});
    return test::firstLine(onServer(server, {"display-message", "-p", "-t", "=" + id + ":", "#{pane_tty}"}).out);
  }
  // The process of the session `id` as Claude Code's registry lists it; 0 before it registered.
  pid_t claudeOf(const std::string& id) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home.path() / ".claude/sessions", error)) {
      // Only entries in place: a stand-in's file being written ("<pid>.json.new") is renamed away at any moment.
      if (entry.path().extension() != ".json") continue;
      auto text = home.read(entry.path().lexically_relative(home.path()).string());
      if (text.find("\"sessionId\":\"" + id + "\"") != std::string::npos)
        return std::stoi(entry.path().stem().string());
    }
    return 0;
  }
};

// A terminal that no tmux pane has, as a plain terminal window's; closed at the end.
struct PlainTerminal {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  PlainTerminal() {
    ::grantpt(master);
    ::unlockpt(master);
  }
  ~PlainTerminal() { ::close(master); }
  std::string tty() const { return ::ptsname(master); }
};

}  // namespace

TEST_F(TmuxTerminalTest, OpenRunsTheCommandInItsFolderInANewSessionWhoseShellStays) {
  auto folder = world.folder("code/it's app");
  auto opened = terminal.open("claude --session-id one", folder, "it's app");
  ASSERT_TRUE(opened.ok()) << opened.error->detail;
  EXPECT_TRUE(opened.value.starts_with("/dev/pts/"));
  EXPECT_TRUE(world.shows(opened.value, "cwd: " + folder));
  EXPECT_EQ(sessionOf(opened.value), "murvo-it_s_app");
  EXPECT_TRUE(world.tmux.run({"show-options", "-t", "murvo-it_s_app", "set-titles"}).out.find("on") !=
              std::string::npos);

  ASSERT_TRUE(!terminal.type(opened.value, "/exit"));
  EXPECT_TRUE(world.shows(opened.value, "got: /exit"));
  EXPECT_TRUE(world.tmux.hasSession("murvo-it_s_app")) << "the shell stays when the command ends";

  auto second = terminal.open("true", folder, "it's app");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(sessionOf(second.value), "murvo-it_s_app-2");
}

TEST_F(TmuxTerminalTest, TypedTextArrivesLiterallyFollowedByEnter) {
  auto tty = open("claude --session-id typing", "typing");
  ASSERT_TRUE(world.shows(tty, "claude args: --session-id typing"));
  const std::string texts[] = {
      R"(say "hi" and 'bye' \ back)",
      "$(touch pwned) `touch pwned2` ; echo x",
      "ends with;",
      R"(x\;)",
      ";",
      "C-c",
      "Enter",
      "-t =other",
      "über ✓",
  };
  for (const auto& text : texts) {
    EXPECT_FALSE(terminal.type(tty, text)) << text;
    EXPECT_TRUE(world.shows(tty, "got: " + text + "\n")) << text << "\n" << world.screen(tty);
  }
  EXPECT_FALSE(fs::exists(world.folder("code/typing") + "/pwned"));
}

// A tab the user scrolled back shows tmux's copy mode, which would take typed keys as its own commands ("q" leaves
// it, Enter copies): what is typed or pressed reaches the program in the tab whole, as in a tab that was not scrolled.
TEST_F(TmuxTerminalTest, KeysReachTheProgramAlsoInATabTheUserScrolledBack) {
  auto tty = open("seq 100; claude --session-id scrolled", "scrolled");
  ASSERT_TRUE(world.shows(tty, "claude args: --session-id scrolled"));
  auto scrollBack = [&] {
    world.tmux.run({"copy-mode", "-t", world.paneOn(tty)});
    world.tmux.run({"send-keys", "-t", world.paneOn(tty), "-X", "page-up"});
    ASSERT_EQ(
        test::firstLine(world.tmux.run({"display-message", "-p", "-t", world.paneOn(tty), "#{pane_in_mode}"}).out),
        "1");
  };
  scrollBack();
  ASSERT_FALSE(terminal.press(tty, "quite "));
  scrollBack();
  ASSERT_FALSE(terminal.type(tty, "quick reply"));
  EXPECT_TRUE(world.shows(tty, "got: quite quick reply\n")) << world.screen(tty);
}

// With synchronize-panes on, tmux copies the keys sent to one pane to every pane of its window: nothing typed or
// pressed for Claude Code may reach the programs beside it, a shell among them.
TEST_F(TmuxTerminalTest, NoKeysAreSentWhereTmuxWouldCopyThemToOtherPanes) {
  auto tty = open("claude --session-id synchronized", "synchronized");
  ASSERT_TRUE(world.shows(tty, "claude args: --session-id synchronized"));
  std::string neighbour = (home.path() / "neighbour").string();
  ASSERT_TRUE(world.tmux.run({"split-window", "-t", world.paneOn(tty), "cat > '" + neighbour + "'"}).ok());
  ASSERT_TRUE(world.tmux.run({"set-option", "-w", "-t", world.paneOn(tty), "synchronize-panes", "on"}).ok());

  EXPECT_TRUE(terminal.press(tty, "pressed "));
  EXPECT_TRUE(terminal.type(tty, "typed"));
  world.tmux.run({"set-option", "-w", "-t", world.paneOn(tty), "synchronize-panes", "off"});
  ASSERT_FALSE(terminal.type(tty, "alone"));
  EXPECT_TRUE(world.shows(tty, "got: alone\n")) << world.screen(tty);
  EXPECT_EQ(world.screen(tty).find("pressed"), std::string::npos) << world.screen(tty);
  EXPECT_EQ(home.read("neighbour"), "") << "nothing reached the other pane";
}

// A screen read gives what the tab shows now; one with the history adds the lines that scrolled out of sight above
// it, each line once, wrapped lines joined.
TEST_F(TmuxTerminalTest, TheScreenIsWhatTheTabShowsAndTheHistoryWhatScrolledAwayAboveIt) {
  const std::string wrapped(45, 'w');  // three lines of the pane
  const std::pair<const char*, int> cases[] = {{"nothing scrolled away", 2}, {"lines scrolled away", 20}};
  for (const auto& [what, lines] : cases) {
    SCOPED_TRACE(what);
    std::string session = "lines-" + std::to_string(lines);
    world.tmux.run({"new-session", "-d", "-s", session, "-x", "20", "-y", "10",
                    "echo " + wrapped + "; seq -f 'line %g' " + std::to_string(lines) + "; cat"});
    std::string tty = test::firstLine(world.tmux.run({"list-panes", "-t", session, "-F", "#{pane_tty}"}).out);
    ASSERT_TRUE(world.shows(tty, "line " + std::to_string(lines) + "\n"));
    auto shown = terminal.screen(tty);
    auto read = terminal.screenWithHistory(tty);
    ASSERT_TRUE(shown.ok() && read.ok());
    EXPECT_EQ(read.value.screen, shown.value);
    EXPECT_EQ(read.value.history + read.value.screen, world.screen(tty));
    bool scrolled = lines > 2;
    EXPECT_EQ(read.value.history.starts_with(wrapped + "\n"), scrolled) << read.value.history;
    EXPECT_EQ(shown.value.starts_with(wrapped + "\n"), !scrolled) << shown.value;
  }
}

TEST_F(TmuxTerminalTest, ATerminalOutsideTmuxIsNotTypedIntoAndAClosedOneIsNotFound) {
  open("true", "app");  // a server with a session, so that the lookup reaches tmux
  PlainTerminal plain;
  struct Case {
    std::string tty;
    Kind kind;
  };
  const Case cases[] = {{plain.tty(), Kind::notInTmux}, {"/dev/pts/999999", Kind::tabNotFound}};
  for (const auto& c : cases) {
    auto typed = terminal.type(c.tty, "hello");
    ASSERT_TRUE(typed) << c.tty;
    EXPECT_EQ(typed->kind, c.kind) << c.tty;
    EXPECT_EQ(terminal.focus(c.tty)->kind, c.kind) << c.tty;
    EXPECT_EQ(terminal.closeTab(c.tty, now())->kind, c.kind) << c.tty;
  }
}

TEST_F(TmuxTerminalTest, WithoutAServerThereAreNoWindowsAndNoError) {
  auto layout = terminal.readWindowLayout();
  auto idle = terminal.idleWindows();
  EXPECT_TRUE(layout.ok() && layout.value.empty());
  EXPECT_TRUE(idle.ok() && idle.value.empty());
  EXPECT_EQ(terminal.type("/dev/pts/999999", "x")->kind, Kind::tabNotFound);
  EXPECT_FALSE(terminal.closeWindows({3}));
}

TEST_F(TmuxTerminalTest, LayoutNumbersTabsFromOneAndReadsTheBoundsKeptWithTheSession) {
  auto first = open("true", "layout");
  world.tmux.run({"set-option", "-g", "base-index", "5"});
  auto second = newTab(first);
  auto unplaced = open("true", "unplaced");

  auto moved = terminal.setBounds({{second, {10, 20, 810, 620}}, {first, {30, 40, 830, 640}}, {"/dev/pts/999999", {}}});
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.value, 0) << "no client shows the session in a window: nothing on the screen was arranged";
  EXPECT_EQ(world.tmux.run({"show-options", "-v", "-t", "murvo-layout", "@murvo_bounds"}).out, "10,20,810,620\n")
      << "two tabs of one window: the first entry places it";

  auto layout = terminal.readWindowLayout();
  ASSERT_TRUE(layout.ok());
  using Raw = TerminalController::RawWindow;
  EXPECT_EQ(layout.value, (std::vector<Raw>{{first, 1, 2, {10, 20, 810, 620}}, {second, 2, 2, {10, 20, 810, 620}}}))
      << "a session without bounds is left out: " << unplaced;

  EXPECT_EQ(terminal.setBounds({}).value, 0);
}

TEST_F(TmuxTerminalTest, IdleWindowsAreThoseWhoseTabsAllWaitInTheirShell) {
  auto busy = open("claude --session-id busy", "busy");
  auto idle = open("echo done", "idle");
  auto busyTab = newTab(idle);
  ASSERT_TRUE(world.shows(busy, "claude args"));
  ASSERT_TRUE(world.shows(idle, "done"));
  // The new tab's shell has started and answers (the typed line itself, echoed before, reads otherwise).
  world.tmux.run({"send-keys", "-t", world.paneOn(busyTab), "echo tab-$((1+1))", "Enter"});
  ASSERT_TRUE(world.shows(busyTab, "tab-2"));
  auto idleSession = test::firstLine(
      world.tmux.run({"display-message", "-p", "-t", "murvo-idle", "#{session_id} #{session_created}"}).out);
  auto idleId = std::stoi(idleSession.substr(1));
  auto idleMade = std::stoll(idleSession.substr(idleSession.find(' ') + 1));

  auto windows = terminal.idleWindows();
  ASSERT_TRUE(windows.ok());
  EXPECT_EQ(windows.value,
            (std::vector<TerminalController::IdleWindow>{{idleId, {idle, busyTab}, "murvo-idle", idleMade}}));

  world.tmux.run({"send-keys", "-t", world.paneOn(busyTab), "sleep 30", "Enter"});
  EXPECT_TRUE(test::eventually([&] { return terminal.idleWindows().value.empty(); }))
      << "one busy tab keeps its window from being idle";

  EXPECT_FALSE(terminal.closeWindows({idleId, 99999}));
  EXPECT_FALSE(world.tmux.hasSession("murvo-idle"));
  EXPECT_TRUE(world.tmux.hasSession("murvo-busy"));
}

TEST_F(TmuxTerminalTest, AProgramStartedDirectlyOrLeftRunningInTheBackgroundKeepsItsWindowBusy) {
  auto idle = open("true", "idle");
  world.tmux.run({"new-session", "-d", "-s", "follower", "tail -f /dev/null"});  // no shell in it at all
  world.tmux.run({"new-session", "-d", "-s", "jobs"});
  world.tmux.run({"send-keys", "-t", "=jobs:", "-l", "sleep 300 &"});
  world.tmux.run({"send-keys", "-t", "=jobs:", "Enter"});
  auto names = [&] {
    std::vector<std::string> listed;
    for (const auto& window : terminal.idleWindows().value) listed.push_back(window.name);
    return listed;
  };
  // The job starts a moment after its line was typed; until then the shell waits as an idle one does.
  ASSERT_TRUE(test::eventually([&] { return names() == std::vector<std::string>{"murvo-idle"}; })) << idle;
}

TEST_F(TmuxTerminalTest, ClosingClaudesTabLeavesWhatElseTheUserRunsBesideIt) {
  auto claude = open("claude --session-id ends", "ends");
  ASSERT_TRUE(world.shows(claude, "claude args"));
  // The user's own program in a pane beside Claude, and a job left running in the shell of another tab.
  auto beside = test::firstLine(
      world.tmux.run({"split-window", "-d", "-P", "-F", "#{pane_tty}", "-t", world.paneOn(claude), "tail -f /dev/null"})
          .out);
  auto jobs = newTab(claude);
  world.tmux.run({"send-keys", "-t", world.paneOn(jobs), "-l", "sleep 300 &"});
  world.tmux.run({"send-keys", "-t", world.paneOn(jobs), "Enter"});
  ASSERT_TRUE(test::eventually([&] { return PaneProcesses::ProcessTree::read().hasChildren(panePid(jobs)); }));

  EXPECT_TRUE(terminal.closeTab(claude, now())) << "Claude still runs there";
  ASSERT_FALSE(terminal.type(claude, "/exit"));
  // Claude's tab closes once nothing but its shell is left in it.
  EXPECT_TRUE(test::eventually([&] { return !terminal.closeTab(claude, now()); }));
  EXPECT_TRUE(world.paneOn(claude).empty());
  EXPECT_FALSE(world.paneOn(beside).empty()) << "the user's program stays";
  EXPECT_TRUE(terminal.closeTab(jobs, now()));
  EXPECT_FALSE(world.paneOn(jobs).empty()) << "so does the tab whose shell still runs a job";
  EXPECT_TRUE(world.tmux.hasSession("murvo-ends"));
}

TEST_F(TmuxTerminalTest, AfterAProgramEndedOnlyTheTabThatWasOpenBeforeItStartedIsClosed) {
  // The device of a tab that closed with its program is free for the next terminal: here a tab opened after this
  // test's own process started stands for that terminal.
  auto tty = open("true", "reused");
  ASSERT_TRUE(
      test::eventually([&] { return PaneProcesses::isIdleShell(panePid(tty), PaneProcesses::ProcessTree::read()); }));
  auto shell = ProcessUtil::kinfo(panePid(tty));
  auto earlier = ProcessUtil::kinfo(::getpid());
  ASSERT_TRUE(shell && earlier);
  ASSERT_LT(earlier->startTicks, shell->startTicks);

  auto refused = terminal.closeTab(tty, earlier->startTicks);
  ASSERT_TRUE(refused) << "a program that started before the tab was opened never ran in it";
  EXPECT_EQ(refused->kind, Kind::tabNotFound);
  EXPECT_FALSE(world.paneOn(tty).empty()) << "the other terminal's tab stays";

  EXPECT_FALSE(terminal.closeTab(tty, shell->startTicks)) << "a program started in the tab's own shell ran in it";
  EXPECT_TRUE(world.paneOn(tty).empty());
}

// A device goes to the next tab opened once its tab closed: a tab is known by when it was opened too.
TEST_F(TmuxTerminalTest, ATabAnswersWhenItWasOpenedAndATabOpenedLaterAnswersLater) {
  auto tty = open("true", "first");
  auto first = terminal.tabOpened(tty);
  ASSERT_TRUE(first.ok()) << first.error->detail;
  auto shell = ProcessUtil::kinfo(panePid(tty));
  ASSERT_TRUE(shell);
  EXPECT_EQ(first.value, shell->startTicks);

  world.tmux.run({"kill-pane", "-t", world.paneOn(tty)});
  auto closed = terminal.tabOpened(tty);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error->kind, Kind::tabNotFound);

  ASSERT_TRUE(test::eventually([&] { return now() > first.value + 1; })) << "a clock tick passes";
  auto next = terminal.tabOpened(open("true", "second"));
  ASSERT_TRUE(next.ok());
  EXPECT_GT(next.value, first.value);
}

TEST_F(TmuxTerminalTest, APaneThatTmuxKeepsAfterItsProgramEndedHoldsNoDevice) {
  auto other = open("true", "other");
  world.tmux.run({"set-option", "-g", "remain-on-exit", "on"});
  // Its device is free once its program ended: the next terminal opened may get it.
  auto tty =
      test::firstLine(world.tmux.run({"new-session", "-d", "-P", "-F", "#{pane_tty}", "-s", "kept", "true"}).out);
  ASSERT_TRUE(test::eventually([&] {
    return test::firstLine(world.tmux.run({"display-message", "-p", "-t", "=kept:", "#{pane_dead}"}).out) == "1";
  }));
  ASSERT_NE(tty, other);

  auto notFound = [](const std::optional<TerminalError>& error) {
    return error && (error->kind == Kind::tabNotFound || error->kind == Kind::notInTmux);
  };
  EXPECT_TRUE(notFound(terminal.type(tty, "hello"))) << "nothing can be typed there";
  EXPECT_TRUE(notFound(terminal.focus(tty)));
  EXPECT_TRUE(notFound(terminal.closeTab(tty, now())));
  EXPECT_FALSE(terminal.tabTitles().value.count(tty));
  ASSERT_FALSE(terminal.setTitles({{tty, "renamed"}}));
  EXPECT_NE(test::firstLine(world.tmux.run({"display-message", "-p", "-t", "=kept:", "#{window_name}"}).out),
            "renamed");
}

TEST_F(TmuxTerminalTest, ClosingATabClosesItsWindowOnlyWithTheLastTab) {
  auto first = open("true", "tabs");
  auto second = newTab(first);
  // A tab closes once its shell waits with nothing started from it (a login shell reads its profile first).
  ASSERT_TRUE(test::eventually([&] { return !terminal.closeTab(second, now()); }));
  EXPECT_TRUE(world.paneOn(second).empty());
  EXPECT_TRUE(world.tmux.hasSession("murvo-tabs"));
  ASSERT_TRUE(test::eventually([&] { return !terminal.closeTab(first, now()); }));
  EXPECT_FALSE(world.tmux.hasSession("murvo-tabs"));
}

TEST_F(TmuxTerminalTest, NothingIsTypedToStartSoAFolderNameNeverActsAsKeys) {
  // ^C and carriage returns in a folder name typed into a shell would run what follows them.
  auto folder = world.folder("code/x\x03\rtouch PWNED\r");
  auto opened = terminal.open("claude --session-id safe", folder, "x");
  ASSERT_TRUE(opened.ok()) << opened.error->detail;
  EXPECT_TRUE(world.shows(opened.value, "claude args: --session-id safe")) << world.screen(opened.value);
  EXPECT_FALSE(fs::exists(folder + "/PWNED"));
  EXPECT_FALSE(fs::exists(home.path() / "PWNED"));
}

TEST_F(TmuxTerminalTest, AFolderNameStartsItsSessionExactlyThereAndIsNeverReadAsTmuxSyntax) {
  // tmux expands its start folder as a format: "#(…)" would run a command, "#{…}" name something else. Its
  // command parser reads a ";" at the end of an argument as the end of the command, and "\;" there as ";".
  const std::string names[] = {"#(cd;touch PWNED)", "#{pane_tty}",     "##",        "#[fg=red]", "a;", "b\\;",
                               "with  spaces",      "it's \"quoted\"", "$HOME `id`"};
  int n = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto folder = world.folder("code/" + name);
    auto id = "format-" + std::to_string(++n);
    auto opened = terminal.open("claude --session-id " + id, folder, name);
    ASSERT_TRUE(opened.ok()) << opened.error->detail;
    EXPECT_TRUE(world.shows(opened.value, "claude args: --session-id " + id + "\ncwd: " + folder + "\n"))
        << world.screen(opened.value);
  }
  EXPECT_FALSE(fs::exists(home.path() / "PWNED"));
}

TEST_F(TmuxTerminalTest, ASessionOnAnotherTmuxServerIsDrivenThereThroughItsProcess) {
  struct Case {
    std::vector<std::string> server;
    const char* what;
  };
  const Case cases[] = {{{"-L", "work"}, "a named server"},
                        {{"-S", (home.path() / "own.sock").string()}, "a socket path"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = "elsewhere-" + std::to_string(++n);
    auto onServer = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.begin(), c.server.begin(), c.server.end());
      return world.tmux.run(arguments);
    };
    // Claude in the user's shell, which stays when it ends.
    onServer(
        {"new-session", "-d", "-s", id, "-c", world.folder("code/" + id), "claude --session-id " + id + "; exec sh"});
    auto tty = test::firstLine(onServer({"display-message", "-p", "-t", "=" + id + ":", "#{pane_tty}"}).out);
    auto shown = [&](const std::string& text) {
      return test::eventually([&] {
        return onServer({"capture-pane", "-p", "-t", "=" + id + ":"}).out.find(text) != std::string::npos;
      });
    };
    ASSERT_TRUE(shown("claude args"));
    EXPECT_EQ(terminal.type(tty, "before")->kind, Kind::notInTmux) << "not found without its process";

    ASSERT_TRUE(test::eventually([&] { return claudeOf(id) > 0; }));
    terminal.setSessionProcesses({claudeOf(id)});
    ASSERT_FALSE(terminal.type(tty, "hello there"));
    EXPECT_TRUE(shown("got: hello there"));
    EXPECT_FALSE(terminal.focus(tty));
    ASSERT_FALSE(terminal.setTitles({{tty, "marked"}}));
    EXPECT_EQ(test::firstLine(onServer({"display-message", "-p", "-t", "=" + id + ":", "#{window_name}"}).out),
              "marked");
    EXPECT_EQ(terminal.tabTitles().value[tty], "marked");
    ASSERT_FALSE(terminal.type(tty, "/exit"));
    EXPECT_TRUE(test::eventually([&] { return !terminal.closeTab(tty, now()); }));
    EXPECT_FALSE(onServer({"has-session", "-t", "=" + id}).ok()) << "closed with its last tab";
    onServer({"kill-server"});
  }
}

TEST_F(TmuxTerminalTest, TheTabOfASessionOnAnotherServerClosesAfterItsProcessEnded) {
  const std::vector<std::string> servers[] = {{"-L", "work"}, {"-S", (home.path() / "own.sock").string()}};
  int n = 0;
  for (const auto& server : servers) {
    SCOPED_TRACE(server[0]);
    std::string id = "ending-" + std::to_string(++n);
    auto tty = claudeOn(server, id);
    ASSERT_TRUE(test::eventually([&] { return claudeOf(id) > 0; }));
    terminal.setSessionProcesses({claudeOf(id)});
    ASSERT_FALSE(terminal.type(tty, "/exit"));
    // Once Claude has ended, the sessions no longer name its server.
    terminal.setSessionProcesses({});
    EXPECT_TRUE(test::eventually([&] { return !terminal.closeTab(tty, now()); }));
    EXPECT_FALSE(onServer(server, {"has-session", "-t", "=" + id}).ok()) << "closed with its last tab";
    onServer(server, {"kill-server"});
  }
}

TEST_F(TmuxTerminalTest, TheSessionsServersAreLearntWhileACallWaitsForAServerThatDoesNotAnswer) {
  claudeOn({}, "here");
  const std::vector<std::string> work{"-L", "work"};
  auto tty = claudeOn(work, "elsewhere");
  ASSERT_TRUE(test::eventually([&] { return claudeOf("elsewhere") > 0; }));
  pid_t server = std::stoi(test::firstLine(onServer({}, {"display-message", "-p", "#{pid}"}).out));
  struct Stopped {
    pid_t pid;
    ~Stopped() { ::kill(pid, SIGCONT); }
  } stopped{server};
  ::kill(server, SIGSTOP);
  // A scan waits for the default server, which does not answer, with its tmux call under way.
  auto scan = std::async(std::launch::async, [&] { return terminal.tabTitles(); });
  ASSERT_TRUE(test::eventually([] { return PaneProcesses::ProcessTree::read().hasChildren(::getpid()); }));
  terminal.setSessionProcesses({claudeOf("elsewhere")});
  EXPECT_EQ(scan.wait_for(0s), std::future_status::timeout) << "learnt without waiting for the scan";
  ::kill(server, SIGCONT);
  scan.get();
  EXPECT_FALSE(terminal.type(tty, "found there"));
  onServer(work, {"kill-server"});
}

TEST_F(TmuxTerminalTest, AServerThatDoesNotAnswerFailsTheNextCallsAtOnceUntilItAnswersAgain) {
  struct Case {
    std::vector<std::string> server;
    const char* what;
  };
  const Case cases[] = {{{}, "the default server"}, {{"-L", "quiet"}, "a session's other server"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = "quiet-" + std::to_string(++n);
    auto tty = claudeOn(c.server, id);
    ASSERT_TRUE(test::eventually([&] { return claudeOf(id) > 0; }));
    auto now = std::chrono::steady_clock::now();
    TmuxTerminal::Options options;
    options.timeout = 1s;
    options.now = [&] { return now; };
    TmuxTerminal quiet(options);
    quiet.setSessionProcesses({claudeOf(id)});

    // The server stops answering (SIGSTOP), and answers again (SIGCONT) before the next call.
    pid_t server = std::stoi(test::firstLine(onServer(c.server, {"display-message", "-p", "#{pid}"}).out));
    struct Stopped {
      pid_t pid;
      ~Stopped() { ::kill(pid, SIGCONT); }
    } stopped{server};
    ::kill(server, SIGSTOP);
    auto first = quiet.type(tty, "first");
    ::kill(server, SIGCONT);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Kind::timedOut);
    auto second = quiet.type(tty, "second");
    ASSERT_TRUE(second) << "not asked again so soon";
    EXPECT_EQ(second->kind, Kind::timedOut);

    now += options.silenceRetry;
    EXPECT_FALSE(quiet.type(tty, "third"));
    auto screen = [&] { return onServer(c.server, {"capture-pane", "-p", "-t", "=" + id + ":"}).out; };
    EXPECT_TRUE(test::eventually([&] { return screen().find("got: third") != std::string::npos; }));
    EXPECT_EQ(screen().find("got: second"), std::string::npos) << screen();
    onServer(c.server, {"kill-server"});
  }
}

TEST_F(TmuxTerminalTest, TitlesNameTheTabsOfTheirDevicesAsGiven) {
  auto first = open("true", "titles");
  auto second = newTab(first);
  EXPECT_FALSE(terminal.setTitles({}));
  ASSERT_FALSE(terminal.setTitles({{second, "🔴 app · needs approval;"}, {"/dev/pts/999999", "nobody"}}));
  auto names = world.tmux.run({"list-windows", "-t", "=murvo-titles", "-F", "#{window_name}"}).out;
  EXPECT_EQ(names.substr(names.find('\n') + 1), "🔴 app · needs approval;\n");

  const std::string formatLike = "#(cd;touch PWNED) #{pane_tty} ##[fg=red];";
  ASSERT_FALSE(terminal.setTitles({{first, formatLike}}));
  EXPECT_EQ(terminal.tabTitles().value[first], formatLike) << "tmux reads a new name as a format";
  EXPECT_FALSE(fs::exists(home.path() / "PWNED"));
}

TEST(TmuxTerminalEmulator, TheTerminalSettingNamesTheSystemsEmulatorOrAProgramAsOneWord) {
  EXPECT_EQ(TmuxTerminal::emulatorFor("Terminal"), TmuxTerminal::systemEmulator());
  EXPECT_EQ(TmuxTerminal::emulatorFor(""), TmuxTerminal::systemEmulator());
  EXPECT_EQ(TmuxTerminal::emulatorFor("kitty"), (std::vector<std::string>{"kitty"}));
  // Never split into words: a setting is no command line.
  EXPECT_EQ(TmuxTerminal::emulatorFor("xterm -e sh -c id"), (std::vector<std::string>{"xterm -e sh -c id"}));
}
