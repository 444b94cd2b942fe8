// Typing into sessions, focusing them, attaching server sessions, and the texts of what went wrong.
#include "SkiffwatchActionsTests/ActionsFixture.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using ErrorKind = TerminalError::Kind;
using Typed = std::vector<std::pair<std::string, std::string>>;

namespace {

struct TypingTest : test::ActionsFixture {
  // A server "S" whose feed lists the session "r1" of "/srv/app", in tmux session `tmuxSession` when given.
  // The server's session "r1" (process 4242) in the project app, in that tmux session when one is named.
  static FeedSession serverSession(const std::optional<std::string>& tmuxSession) {
    FeedSession feed(4242, "r1", "/srv/app", ProjectRef{"app", "/srv/app"}, false, std::nullopt, std::nullopt,
                     std::nullopt, "/dev/pts/3", false);
    if (tmuxSession) {
      feed.tmuxSession = tmuxSession;
      feed.tmuxPane = "%1";
    }
    return feed;
  }
  ProjectItem serverProject(const std::optional<std::string>& tmuxSession, bool connected = true) {
    FeedState state;
    state.sessions.push_back(serverSession(tmuxSession));
    return serverProject(state, connected);
  }
  ProjectItem serverProject(const FeedState& state, bool connected = true) {
    configure([&](WayfellConfig& c) { c.servers = {ServerConfig{"S", "dev-box", "Dev", true, true}}; });
    model->settings().setConfig(WayfellConfig::load());
    model->remote().sync(model->settings().config().servers);
    links.hello("dev-box");
    links.state("dev-box", state);
    settle(*model);  // the server's projects join the list once its part is built
    // A reconnection keeps the last state until the new link has its own, while the server is not connected.
    if (!connected) model->remote().reconnect("S");
    for (const ProjectItem& item : model->projects().items())
      if (item.id.starts_with("srv-")) return item;
    ADD_FAILURE() << "no server project";
    return {};
  }
};

}  // namespace

TEST_F(TypingTest, ProblemsReadAsTheUserNeedsThemInBothLanguages) {
  struct Case {
    TerminalError error;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {{ErrorKind::tabNotFound, "tmux list-panes", "/dev/pts/4"},
       "Terminal error: Terminal tab not found",
       "Terminal-Fehler: Terminal-Tab nicht gefunden"},
      {{ErrorKind::notInTmux, "tmux list-panes", "/dev/pts/4"},
       "Session isn't running in tmux – replies need tmux",
       "Session läuft nicht in tmux – Antworten nur dort möglich"},
      {{ErrorKind::unavailable, "tmux list-panes", ""},
       "tmux is missing (e.g. sudo apt install tmux)",
       "tmux fehlt (z. B. sudo apt install tmux)"},
      {{ErrorKind::unavailable, "xterm", "No such file or directory"},
       "Terminal error: xterm: No such file or directory",
       "Terminal-Fehler: xterm: No such file or directory"},
      {{ErrorKind::timedOut, "tmux send-keys", ""},
       "Terminal error: tmux send-keys does not answer",
       "Terminal-Fehler: tmux send-keys antwortet nicht"},
      {{ErrorKind::failed, "tmux send-keys", "can't find pane: %9"},
       "Terminal error: can't find pane: %9",
       "Terminal-Fehler: can't find pane: %9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SessionControl::terminalProblem(c.error), c.english);
    test::ScopedLanguage german("de");
    EXPECT_EQ(SessionControl::terminalProblem(c.error), c.german);
  }
}

TEST_F(TypingTest, AReplyIsTrimmedTypedAndAnnounced) {
  start();
  model->panel().setReplyOpen("s1");
  EXPECT_TRUE(model->sessionControl().sendReply("  say \"hi\"; $(date)\n", session(), project()));
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "say \"hi\"; $(date)"}}));
  EXPECT_EQ(model->panel().toast(), "Sent to app");
  EXPECT_EQ(model->panel().replyOpen(), std::nullopt);

  EXPECT_FALSE(model->sessionControl().sendReply(" \n\t ", session(), project()));
  EXPECT_EQ(terminalLog.typed.size(), 1u) << "nothing to type";
}

TEST_F(TypingTest, AReplyThatCannotBeTypedSaysWhy) {
  start();
  struct Case {
    TerminalError error;
    const char* toast;
  };
  const Case cases[] = {
      {{ErrorKind::tabNotFound, "tmux list-panes", tty}, "Terminal error: Terminal tab not found"},
      {{ErrorKind::notInTmux, "tmux list-panes", tty}, "Session isn't running in tmux – replies need tmux"},
  };
  for (const auto& c : cases) {
    terminalLog.failing[tty] = c.error;
    EXPECT_EQ(outcome([&](auto done) { model->sessionControl().sendReply("yes", session(), project(), done); }), false);
    EXPECT_EQ(model->panel().toast(), c.toast);
    EXPECT_EQ(model->sessionControl().terminalProblemText(), c.toast) << "what the phone is told";
  }
  EXPECT_TRUE(terminalLog.typed.empty());
}

TEST_F(TypingTest, FocusRaisesTheTabOrSaysWhyNot) {
  start();
  model->sessionControl().focus(session());
  settle(*model);
  EXPECT_EQ(terminalLog.focused, std::vector<std::string>{tty});
  EXPECT_EQ(model->panel().toast(), std::nullopt);
  struct Case {
    TerminalError error;
    const char* toast;
  };
  const Case cases[] = {
      {{ErrorKind::tabNotFound, "tmux list-panes", tty}, "Terminal tab not found"},
      {{ErrorKind::notInTmux, "tmux list-panes", tty}, "Terminal tab not found"},
      {{ErrorKind::failed, "tmux select-window", "server exited unexpectedly"},
       "Terminal error: server exited unexpectedly"},
  };
  for (const auto& c : cases) {
    terminalLog.failing[tty] = c.error;
    model->sessionControl().focus(session());
    settle(*model);
    EXPECT_EQ(model->panel().toast(), c.toast);
  }

  // The list still shows a session whose Claude Code ended since it was read: its terminal is no longer its own.
  terminalLog.failing.clear();
  const std::size_t raised = terminalLog.focused.size();
  claude.stop();
  model->sessionControl().focus(session());
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Session no longer running");
  EXPECT_EQ(terminalLog.focused.size(), raised) << "nothing raised";
}

TEST_F(TypingTest, ServerSessionsAreAttachedOverSshOnceAndFocusedThroughTheirTab) {
  start();
  model->sessionControl().focus(serverProject(std::nullopt).sessions.at(0));
  EXPECT_EQ(model->panel().toast(),
            "Runs on the server without tmux – view only (start in tmux, or use --rc in the Claude app)");

  auto remote = serverProject("murvo-app").sessions.at(0);
  const auto& lines = links.lines("dev-box");
  model->sessionControl().focus(remote);
  settle(*model);
  EXPECT_EQ(terminalLog.opened, std::vector<std::string>{"ssh -t -- dev-box 'tmux attach -t =murvo-app'"});
  EXPECT_EQ(model->sessionControl().localTTY(remote), "/dev/pts/77");
  model->sessionControl().focus(remote);
  settle(*model);
  EXPECT_EQ(terminalLog.focused.back(), "/dev/pts/77");
  EXPECT_EQ(terminalLog.opened.size(), 1u) << "the stored tab is focused";

  // Each jump has the server make the session's window the current one of its tmux session, which may hold others.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    auto command = FeedCommand::decode(line);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->kind, FeedCommand::Kind::focus);
    EXPECT_EQ(command->session, remote.id);
    EXPECT_EQ(command->pid, remote.pid);
  }
  EXPECT_TRUE(links.answer("dev-box", {FeedCommand::decode(lines[1])->id, false, "Session no longer running"}));
  EXPECT_EQ(model->panel().toast(), "Session no longer running");

  terminalLog.failing["/dev/pts/77"] = {ErrorKind::tabNotFound, "tmux list-panes", "/dev/pts/77"};
  terminalLog.openedTTY = "/dev/pts/78";
  model->sessionControl().focus(remote);
  settle(*model);
  EXPECT_EQ(terminalLog.opened.size(), 2u) << "a closed tab is replaced";
  EXPECT_EQ(model->sessionControl().localTTY(remote), "/dev/pts/78");

  // The tab's ssh ended (the connection dropped, or the server's tmux session ended and a new one took its name):
  // its shell stays and shows nothing of the session.
  terminalLog.idle = {{7, {"/dev/pts/78"}, "murvo-app"}};
  terminalLog.openedTTY = "/dev/pts/79";
  std::size_t focused = terminalLog.focused.size();
  model->sessionControl().focus(remote);
  settle(*model);
  EXPECT_EQ(terminalLog.opened.size(), 3u) << "a tab whose attach ended is replaced";
  EXPECT_EQ(terminalLog.focused.size(), focused) << "and never brought to the front";
  EXPECT_EQ(model->sessionControl().localTTY(remote), "/dev/pts/79");

  // The attached tab closed, and the device went to a tab the user opened since, where a program runs.
  terminalLog.tabsOpened["/dev/pts/79"] = 2;
  terminalLog.openedTTY = "/dev/pts/80";
  model->sessionControl().focus(remote);
  settle(*model);
  EXPECT_EQ(terminalLog.opened.size(), 4u) << "the other tab is not taken for the attached one";
  EXPECT_EQ(terminalLog.focused.size(), focused) << "nor brought to the front";
  EXPECT_EQ(model->sessionControl().localTTY(remote), "/dev/pts/80");

  // Found by the terminals' next reading, before any focus: the session has no local window then.
  terminalLog.tabsOpened["/dev/pts/80"] = 3;
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  EXPECT_EQ(model->sessionControl().localTTY(remote), std::nullopt);
}

TEST_F(TypingTest, ATmuxSessionNameFromAServerReachesSshOnlyAsAPlainWord) {
  start();
  ServerConfig server{"S", "-oProxyCommand=touch /tmp/x", "Dev", true, true};
  model->sessionControl().attachTab(server, "x; rm -rf ~");
  EXPECT_EQ(model->panel().toast(), "The server names an invalid tmux session");
  EXPECT_TRUE(terminalLog.opened.empty());
  model->sessionControl().attachTab(server, "murvo-a.b_c-2");
  settle(*model);
  EXPECT_EQ(terminalLog.opened,
            std::vector<std::string>{"ssh -t -- '-oProxyCommand=touch /tmp/x' 'tmux attach -t =murvo-a.b_c-2'"});
}

TEST_F(TypingTest, TypingIntoAServerSessionGoesThroughItsFeedOrIsRefused) {
  start();
  auto remote = serverProject("murvo-app", /*connected=*/false).sessions.at(0);
  EXPECT_FALSE(model->sessionControl().sendReply("yes", remote, project()));
  EXPECT_EQ(model->panel().toast(), "Server not connected");
  EXPECT_EQ(model->sessionControl().remoteProblem()->first, "Server not connected");

  remote = serverProject("murvo-app").sessions.at(0);
  EXPECT_TRUE(model->sessionControl().sendReply("yes", remote, project()));
  const auto& lines = links.lines("dev-box");
  ASSERT_EQ(lines.size(), 1u);
  auto command = FeedCommand::decode(lines[0]);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->kind, FeedCommand::Kind::send);
  EXPECT_EQ(command->session, "r1");
  EXPECT_EQ(command->text, "yes");
  EXPECT_TRUE(links.answer("dev-box", {command->id, false, "Session no longer running"}));
  EXPECT_EQ(model->panel().toast(), "Session no longer running");
}

// A conversation resumed in a second terminal on the server runs in two processes under one id; the card shows the
// one whose status changed last, and what the user does on it reaches that process.
TEST_F(TypingTest, AReplyAndAnEndReachTheServerProcessTheCardShows) {
  start();
  FeedState state;
  for (auto [pid, pane, statusDate] : {std::tuple{4242, "%1", 100s}, std::tuple{4343, "%2", 200s}}) {
    FeedSession session = serverSession("murvo-app");
    session.pid = pid;
    session.tmuxPane = pane;
    session.statusDate = Date(statusDate);
    state.sessions.push_back(session);
  }
  ProjectItem project = serverProject(state);
  ASSERT_EQ(project.sessions.size(), 1u);
  ASSERT_EQ(project.sessions[0].pid, 4343);

  EXPECT_TRUE(model->sessionControl().sendReply("yes", project.sessions[0], project));
  EXPECT_TRUE(model->endRemotely(project.id, "r1", /*immediately=*/true));
  std::vector<std::pair<FeedCommand::Kind, std::optional<std::int32_t>>> sent;
  for (const std::string& line : links.lines("dev-box")) {
    auto command = FeedCommand::decode(line);
    ASSERT_TRUE(command);
    sent.emplace_back(command->kind, command->pid);
  }
  EXPECT_EQ(sent, (decltype(sent){{FeedCommand::Kind::send, 4343}, {FeedCommand::Kind::kill, 4343}}));
}

TEST_F(TypingTest, DemoModeActsOnNoTerminal) {
  start();
  env.set("WAYFELL_DEMO", "1");
  EXPECT_EQ(model->sessionControl().type("hello", session()), "Demo mode: no terminal actions");
  model->sessionControl().focus(session());
  EXPECT_TRUE(terminalLog.typed.empty());
  EXPECT_TRUE(terminalLog.focused.empty());
}
