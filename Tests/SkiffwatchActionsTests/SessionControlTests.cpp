// Session control on its own, without a model: the real tmux terminal on a server of the test's own, the stand-in
// claude in its panes, and a hub without servers.
#include "Skiffwatch/Model/SessionControl.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/TmuxTerminal.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "SkiffwatchModelTests/ModelTestSupport.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"

using namespace murvo;

namespace {

struct SessionControlWorld {
  test::TempHome home;
  test::TerminalWorld world{home};
  test::ScopedLanguage language{"en"};
  Instant now = Instant{} + std::chrono::hours(500000);
  WayfellConfig config;
  bool claudeRuns = true;
  bool replySent = false;
  std::vector<std::string> toasts;
  std::vector<ProjectItem> items;  // the model's list: no session shows up in it
  RemoteHub hub;
  ModelContext context;
  SessionControl control{shared(), hands(), hub, std::make_unique<TmuxTerminal>(TmuxTerminal::Options{{"xterm"}})};

  SessionControlWorld() {
    test::application();  // outcomes come back through its event loop
    world.env.set("WAYFELL_DEMO", std::nullopt);
    config.profiles = {StartProfile{"strong", std::nullopt, "opus", "high"}};
  }
  ModelContext& shared() {
    context.now = [this] { return now; };
    context.toast = [this](std::string text) { toasts.push_back(std::move(text)); };
    context.config = [this]() -> const WayfellConfig& { return config; };
    context.items = [this]() -> const std::vector<ProjectItem>& { return items; };
    return context;
  }
  // While Claude runs, its registry entry names a process that runs (this one), and was written after it started.
  SessionControl::Hands hands() {
    auto ownProcess = [this](const SessionItem&) -> std::optional<ClaudeSession> {
      if (!claudeRuns) return std::nullopt;
      ClaudeSession entry;
      entry.pid = ::getpid();
      entry.startedAt =
          std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
      return entry;
    };
    return {ownProcess, [this] { replySent = true; }};
  }
  std::string paneTTY(const std::string& tmuxSession) const {
    return test::firstLine(world.tmux.run({"list-panes", "-t", tmuxSession, "-F", "#{pane_tty}"}).out);
  }
  // Waits until the terminal queue is idle and every outcome has been applied.
  void settle() {
    EXPECT_TRUE(test::waitUntil([&] { return !control.hasPendingWork(); }));
  }
  // A pane of 60 columns and 10 lines running the shell script `program`, without the terminal's echo of what is
  // typed; answers its device once it has shown `ready`.
  std::string paneRunning(const std::string& name, const std::string& program, const std::string& ready) {
    world.tmux.run({"new-session", "-d", "-s", name, "-x", "60", "-y", "10", "sh", "-c", "stty -echo\n" + program});
    std::string tty = paneTTY(name);
    EXPECT_TRUE(world.shows(tty, ready)) << world.screen(tty);
    return tty;
  }
  // What a typing or a command into the session on `tty` ended with.
  std::optional<std::string> typed(const std::string& text, const std::string& tty) {
    std::optional<std::optional<std::string>> outcome;
    control.type(text, SessionItem{.id = "s1", .tty = tty}, [&](const auto& problem) { outcome = problem; });
    settle();
    return outcome.value_or("never ended");
  }
  std::optional<std::string> commandTyped(const std::string& command, const std::string& tty) {
    std::optional<std::optional<std::string>> outcome;
    control.typeCommand(command, SessionItem{.id = "s1", .tty = tty}, [&](const auto& problem) { outcome = problem; });
    EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(15)));
    return outcome.value_or("never ended");
  }
};

// Shell script that prints Claude Code's empty input box.
constexpr const char* inputBox =
    "printf '\u2500\u2500\u2500\u2500\u2500\u2500\\n\u276F \\n\u2500\u2500\u2500\u2500\u2500\u2500\\n  ? for "
    "shortcuts\\n'\n";
// Shell script that prints every line typed into the pane as "got: <line>".
constexpr const char* echoTyped = "while IFS= read -r line; do echo \"got: $line\"; done\n";

// From the start in a profile to typing into the pane, and what the user and the phone learn when the tab is gone.
TEST(SessionControl, StartsInTmuxTypesIntoThePaneAndSaysWhyTypingFailed) {
  SessionControlWorld w;
  std::string folder = w.world.folder("code/app");
  std::optional<bool> started;
  ASSERT_TRUE(w.control.newSession(folder, "strong", [&](bool ok) { started = ok; }));
  w.settle();
  ASSERT_EQ(started, true);
  std::string tty = w.paneTTY("murvo-app");
  ASSERT_TRUE(w.world.shows(tty, "claude args: --model opus --effort high\n"));

  SessionItem session{.id = "s1", .tty = tty};
  ProjectItem project{.id = folder, .name = "app", .path = folder};
  EXPECT_TRUE(w.control.sendReply("  it's \"quoted\"; $(touch pwned)\n", session, project));
  EXPECT_TRUE(w.world.shows(tty, "got: it's \"quoted\"; $(touch pwned)\n"));
  w.settle();
  EXPECT_EQ(w.toasts, std::vector<std::string>{"Sent to app"});
  EXPECT_TRUE(w.replySent);
  EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));

  w.claudeRuns = false;  // the tab may hold a shell by now: neither a command nor a reply is typed there
  EXPECT_EQ(w.control.typeCommand("/compact", session), "Session no longer running");
  EXPECT_FALSE(w.control.sendReply("ls", session, project));
  EXPECT_EQ(w.toasts.back(), "Session no longer running");
  w.claudeRuns = true;  // from here on only the terminal stands in the way

  EXPECT_FALSE(w.control.newSession(folder + "/\x1b[2J", std::nullopt)) << "a name no terminal shows safely";
  EXPECT_EQ(w.control.terminalProblemText(), "The folder name contains control characters – no session started");

  ASSERT_TRUE(w.world.tmux.run({"kill-session", "-t", "murvo-app"}).ok());
  // Its last session gone, the server exits; a client that reaches it meanwhile hears "server exited unexpectedly".
  ASSERT_TRUE(test::eventually([&] {
    auto listed = w.world.tmux.run({"list-sessions"});
    return listed.err.find("no server running") != std::string::npos ||
           listed.err.find("error connecting to") != std::string::npos;
  }));
  std::optional<std::optional<std::string>> outcome;
  EXPECT_EQ(w.control.type("late", session, [&](const auto& problem) { outcome = problem; }), std::nullopt)
      << "handed on at once";
  w.settle();
  ASSERT_TRUE(outcome.has_value());
  // The pane's device may belong to another program's terminal by now (tests beside this one open terminals):
  // the session then reads as one outside tmux. Either way nothing is typed and the reason is kept.
  const std::string told = outcome->value_or("");
  EXPECT_TRUE(told == "Terminal error: Terminal tab not found" ||
              told == "Session isn't running in tmux \u2013 replies need tmux")
      << told;
  EXPECT_EQ(w.control.terminalProblemText(), told);

  EXPECT_EQ(w.control.type("hello", SessionItem{.id = "r1", .tty = "srv-S:%1", .server = "S"}), "Server not connected");
  ASSERT_TRUE(w.control.remoteProblem());
  EXPECT_EQ(*w.control.remoteProblem(), std::make_pair(std::string("Server not connected"), w.now));
}

}  // namespace

// A command the login shell cannot find leaves the new window at its shell: the user learns it from the panel, in
// the shell's own words, and only then.
TEST(SessionControl, AStartWhoseCommandTheLoginShellCannotFindSaysSo) {
  SessionControlWorld w;
  std::string folder = w.world.folder("code/app");
  w.config.claudeCommand = "claude-not-installed --model opus";
  std::optional<bool> started;
  ASSERT_TRUE(w.control.newSession(folder, std::nullopt, [&](bool ok) { started = ok; }));
  w.settle();
  ASSERT_EQ(started, true) << "the window opened";
  ASSERT_TRUE(test::waitUntil([&] { return !w.toasts.empty(); })) << w.world.screen(w.paneTTY("murvo-app"));
  EXPECT_TRUE(w.toasts[0].starts_with("Claude Code did not start in app: ")) << w.toasts[0];
  EXPECT_NE(w.toasts[0].find("claude-not-installed: not found"), std::string::npos) << w.toasts[0];
  EXPECT_EQ(w.toasts.size(), 1u);
}

// Claude Code keeps a text typed at its permission prompt until the prompt is answered: the toast says so, unless
// the text picks one of the prompt's options.
TEST(SessionControl, AReplyToASessionAskingForApprovalSaysItWaitsBehindTheApproval) {
  SessionControlWorld w;
  std::string folder = w.world.folder("code/app");
  ASSERT_TRUE(w.control.newSession(folder, std::nullopt));
  w.settle();
  std::string tty = w.paneTTY("murvo-app");
  // Nothing is typed into a screen not yet read as Claude Code's.
  ASSERT_TRUE(w.world.shows(tty, "claude args:")) << w.world.screen(tty);
  SessionItem session{.id = "s1", .tty = tty, .state = LiveState::permission};
  ProjectItem project{.id = folder, .name = "app", .path = folder};
  EXPECT_TRUE(w.control.sendReply("and then the docs", session, project));
  EXPECT_TRUE(w.world.shows(tty, "got: and then the docs\n"));
  EXPECT_TRUE(w.control.sendReply("1", session, project));
  EXPECT_TRUE(w.world.shows(tty, "got: 1\n"));
  w.settle();
  EXPECT_EQ(w.toasts,
            (std::vector<std::string>{
                "Sent to app \u2013 it waits until the approval is answered (\u201C1\u201D approves)", "Sent to app"}));
}

// Whether Claude Code takes a line is read from what its pane shows now: an input box that went out of sight, in
// the lines that scrolled away, takes nothing, and nothing is typed.
TEST(SessionControl, NothingIsTypedWhereTheInputBoxIsOutOfSight) {
  SessionControlWorld w;
  const std::pair<const char*, std::string> views[] = {
      {"output printed under it", "i=0; while [ $i -lt 30 ]; do echo \"  \u23BF  line $i\"; i=$((i+1)); done\n"},
      {"a cleared screen", "printf '\\033[H\\033[2J  Resume a session\\n    1. yesterday\\n'\n"},
  };
  int pane = 0;
  for (const auto& [what, view] : views) {
    SCOPED_TRACE(what);
    std::string program = std::string("echo '\u276F hello'\n") + inputBox + view + "echo '  end of view'\n" + echoTyped;
    std::string tty = w.paneRunning("view-" + std::to_string(++pane), program, "end of view");
    std::string target = w.world.paneOn(tty);
    ASSERT_NE(w.world.screen(tty).find("? for shortcuts"), std::string::npos) << "the box is in the history";
    ASSERT_EQ(w.world.tmux.capturePane(target).find("? for shortcuts"), std::string::npos) << "and out of sight";

    EXPECT_EQ(w.typed("hello", tty), "Claude Code waits for an answer in its terminal");
    EXPECT_EQ(w.commandTyped("/compact", tty), "Claude Code waits for an answer in its terminal");
    // A line typed now is the first one the program reads.
    w.world.tmux.run({"send-keys", "-t", target, "-l", "marker"});
    w.world.tmux.run({"send-keys", "-t", target, "Enter"});
    ASSERT_TRUE(w.world.shows(tty, "got: marker"));
    std::string screen = w.world.screen(tty);
    EXPECT_EQ(screen.find("got: "), screen.find("got: marker")) << screen;
  }
}

// A command's line may scroll out of sight under what it printed: it is still seen taken once the prompt shows.
TEST(SessionControl, ACommandWhoseLineScrolledOutOfSightIsSeenTaken) {
  SessionControlWorld w;
  std::string program = std::string(inputBox) + "while IFS= read -r line; do\n  echo \"\u276F $line\"\n" +
                        "  i=0; while [ $i -lt 30 ]; do echo \"  \u23BF  line $i\"; i=$((i+1)); done\n  " + inputBox +
                        "done\n";
  std::string tty = w.paneRunning("compacting", program, "? for shortcuts");
  EXPECT_EQ(w.commandTyped("/compact", tty), std::nullopt);
  std::string shown = w.world.tmux.capturePane(w.world.paneOn(tty));
  EXPECT_NE(shown.find("line 29"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("/compact"), std::string::npos) << "its line is out of sight:\n" << shown;
}
