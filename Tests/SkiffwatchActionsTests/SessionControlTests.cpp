// Session control on its own, without a model: the real tmux terminal on a server of the test's own, the stand-in
// claude in its panes, and a hub without servers.
#include "Skiffwatch/Model/SessionControl.hpp"

#include <gtest/gtest.h>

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
  SessionControl::Hands hands() {
    return {[this](const SessionItem&) { return claudeRuns; }, [this] { replySent = true; }};
  }
  std::string paneTTY(const std::string& tmuxSession) const {
    return test::firstLine(world.tmux.run({"list-panes", "-t", tmuxSession, "-F", "#{pane_tty}"}).out);
  }
  // Waits until the terminal queue is idle and every outcome has been applied.
  void settle() {
    EXPECT_TRUE(test::waitUntil([&] { return !control.hasPendingWork(); }));
  }
};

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
  EXPECT_EQ(w.control.typeCommand("/compact", session), "Session is no longer running");
  EXPECT_FALSE(w.control.sendReply("ls", session, project));
  EXPECT_EQ(w.toasts.back(), "Session is no longer running");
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
  EXPECT_EQ(*outcome, "Terminal error: Terminal tab not found");
  EXPECT_EQ(w.control.terminalProblemText(), "Terminal error: Terminal tab not found");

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
