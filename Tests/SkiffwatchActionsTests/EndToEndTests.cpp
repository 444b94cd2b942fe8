// The model's terminal actions end to end: the real tmux terminal on a server of the test's own, the stand-in
// claude reporting through the real helper, and for arrangement xterm windows on a display of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "Platform/TmuxTerminal.hpp"
#include "SkiffwatchModelTests/ModelFixture.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"
#include "Support/VirtualDisplay.hpp"
#include "WayfellCore/ProjectResolver.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using test::realNow;

struct EndToEnd : test::ModelFixture, ::testing::Test {
  std::unique_ptr<test::VirtualDisplay> display;
  std::unique_ptr<test::TerminalWorld> world;
  test::ScopedLanguage language{"en"};
  std::unique_ptr<AppModel> model;

  void start(std::vector<ScreenInfo> displays = {}, bool withDisplay = false) {
    if (withDisplay) display = std::make_unique<test::VirtualDisplay>(test::VirtualDisplay::Options{2560, 1024});
    world = std::make_unique<test::TerminalWorld>(home, display ? std::optional(display->name()) : std::nullopt, true);
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    screens = std::move(displays);
    clock = realNow();
    terminal = std::make_unique<TmuxTerminal>(TmuxTerminal::Options{{"xterm"}});
    model = make();
  }
  std::string folder(const std::string& name) const { return world->folder("code/" + name); }
  // Refreshes at the real time until the project has `count` sessions with their terminals.
  const ProjectItem& sessionsOf(const std::string& name, std::size_t count = 1) {
    const ProjectItem* found = nullptr;
    bool ready = test::waitUntil(
        [&] {
          clock = realNow();
          model->refreshFast();
          settle(*model);
          for (const ProjectItem& item : model->projects().items()) {
            std::size_t withTTY = 0;
            for (const SessionItem& session : item.sessions) withTTY += session.tty ? 1 : 0;
            if (item.name == name && withTTY == count) found = &item;
          }
          return found != nullptr;
        },
        30s);
    if (!ready) throw std::runtime_error("no sessions for " + name);
    return *found;
  }
  // A session started in `name` through the model, as the model lists it once it runs.
  ProjectItem started(const std::string& name) {
    if (!model->sessionControl().newSession(folder(name))) throw std::runtime_error("no start in " + name);
    return sessionsOf(name);
  }
  // Refreshes at the real time until the session has no wrap-up left.
  bool wrapUpEnds(const std::string& id) {
    return test::waitUntil(
        [&] {
          clock = realNow();
          model->refreshFast();
          settle(*model);
          return !phaseOf(id);
        },
        60s);
  }
  // Runs tmux on `server`, a server of the test's own besides the default one (its "-L" or "-S" option).
  Subprocess::Result onServer(const std::vector<std::string>& server, std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), server.begin(), server.end());
    return world->tmux.run(arguments);
  }
  // Claude alone in the session "mine" of `server` (none: the default one), followed by `then` in the same shell,
  // which stays when it ends; the project `name` once the model lists it running.
  ProjectItem startedOn(const std::vector<std::string>& server, const std::string& name,
                        const std::string& then = "exec sh") {
    onServer(server,
             {"new-session", "-d", "-s", "mine", "-c", folder(name), "claude --session-id " + name + "; " + then});
    return sessionsOf(name);
  }
  std::string paneTTY(const std::string& session) const {
    return test::firstLine(world->tmux.run({"list-panes", "-t", session, "-F", "#{pane_tty}"}).out);
  }
  std::optional<WrapUp::Phase::Kind> phaseOf(const std::string& id) const {
    auto wrapUp = model->wrapUps().find(id);
    if (!wrapUp) return std::nullopt;
    return wrapUp->phase.kind;
  }
};

}  // namespace

TEST_F(EndToEnd, ResumeContinuesWithHistoryAndARepliesArriveLiterallyInTheSessionsPane) {
  start();
  auto app = folder("app");
  ASSERT_TRUE(model->sessionControl().newSession(app));
  settle(*model);  // the session is there once the terminal has answered
  ASSERT_TRUE(world->shows(paneTTY("murvo-app"), "cwd: " + app));
  EXPECT_TRUE(world->shows(paneTTY("murvo-app"), "claude args: \n"));

  home.write(".claude/projects/" + ProjectResolver::claudeProjectDirName(app) + "/one.jsonl", "{}\n");
  ASSERT_TRUE(model->sessionControl().resume(app));
  settle(*model);
  EXPECT_TRUE(world->shows(paneTTY("murvo-app-2"), "claude args: --continue\n"));

  const ProjectItem& project = sessionsOf("app", 2);
  const SessionItem* first = nullptr;
  for (const SessionItem& session : project.sessions)
    if (session.tty == paneTTY("murvo-app")) first = &session;
  ASSERT_TRUE(first);
  const std::string reply = R"(it's "quoted"; $(touch pwned) C-c Enter ;)";
  ASSERT_TRUE(model->sessionControl().sendReply(reply, *first, project));
  EXPECT_TRUE(world->shows(paneTTY("murvo-app"), "got: " + reply + "\n"));
  EXPECT_FALSE(std::filesystem::exists(app + "/pwned"));
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Sent to app");
}

// A registry entry outlives a Claude Code that did not end cleanly, and the pid it names may belong to another
// program by now, one with a pane of its own: a reply or the wrap-up reaches only the process that wrote the entry.
TEST_F(EndToEnd, RepliesAndTheWrapUpAreTypedOnlyIntoThePaneOfTheProcessThatWroteTheRegistryEntry) {
  start();
  // How each session's entry differs from the one its process in the pane wrote.
  const std::map<std::string, std::function<void(Json&)>> entries{
      {"stale", [](Json& entry) { entry["startedAt"] = entry["startedAt"].get<std::int64_t>() - 3600000; }},
      {"unstamped", [](Json& entry) { entry.erase("startedAt"); }},
      {"own", [](Json&) {}}};
  std::map<std::string, ProjectItem> projects;
  for (const auto& [name, change] : entries) {
    world->tmux.run({"new-session", "-d", "-s", name, "-c", folder(name), "claude --session-id " + name});
    projects[name] = sessionsOf(name);
    auto file = ".claude/sessions/" + std::to_string(projects[name].sessions.at(0).pid) + ".json";
    Json entry = Json::parse(home.read(file));
    change(entry);
    home.write(file, entry.dump());
  }
  clock = realNow();
  model->refreshFast();
  settle(*model);

  for (const std::string name : {"stale", "unstamped"}) {
    SCOPED_TRACE(name);
    const SessionItem& session = projects[name].sessions.at(0);
    EXPECT_FALSE(model->sessionControl().sendReply("hi", session, projects[name]));
    EXPECT_EQ(model->panel().toast(), "Session no longer running");
    EXPECT_FALSE(model->endRemotely(projects[name].path, session.id, false));
    EXPECT_EQ(phaseOf(session.id), std::nullopt);
  }
  const SessionItem& own = projects["own"].sessions.at(0);
  ASSERT_TRUE(model->sessionControl().sendReply("hi", own, projects["own"]));
  EXPECT_TRUE(world->shows(*own.tty, "got: hi\n"));
  for (const std::string name : {"stale", "unstamped"}) {
    std::string screen = world->screen(*projects[name].sessions.at(0).tty);
    EXPECT_EQ(screen.find("got: "), std::string::npos) << name << ": " << screen;
  }
}

// A reply or a command waits on the terminal's queue behind the calls under way. Meanwhile its session may end and
// another one start in its pane, at the same prompt: what was meant for the first goes to it, or nowhere.
TEST_F(EndToEnd, WhatWaitsForTheTerminalIsNotTypedIntoTheSessionThatTookOverItsPane) {
  start();
  using Action = std::function<void(const SessionItem&, const ProjectItem&, std::function<void(bool)>)>;
  const std::pair<std::string, Action> cases[] = {
      {"reply",
       [&](const SessionItem& session, const ProjectItem& project, std::function<void(bool)> done) {
         model->sessionControl().sendReply("meant for the first", session, project, done);
       }},
      {"command",
       [&](const SessionItem& session, const ProjectItem&, std::function<void(bool)> done) {
         model->sessionControl().typeCommand("/compact", session, [done](const auto& problem) { done(!problem); });
       }},
  };
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    world->tmux.run({"new-session", "-d", "-s", name, "-c", folder(name),
                     "claude --session-id " + name + "; claude --session-id " + name + "-next; exec sh"});
    const ProjectItem project = sessionsOf(name);
    const SessionItem first = project.sessions.at(0);
    struct Gate {
      std::promise<void> promise;
      std::shared_future<void> opened = promise.get_future().share();
      bool open = false;
      void release() {
        if (!std::exchange(open, true)) promise.set_value();
      }
      ~Gate() { release(); }
    } gate;
    model->sessionControl().onTerminal(
        [opened = gate.opened](TerminalController&) {
          opened.wait();
          return std::optional<TerminalError>();
        },
        [](SessionControl&, const std::optional<TerminalError>&) {});
    std::optional<bool> sent;
    act(first, project, [&](bool ok) { sent = ok; });

    ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
    ASSERT_TRUE(world->shows(*first.tty, "claude args: --session-id " + name + "-next\n")) << world->screen(*first.tty);
    gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return sent.has_value(); }));
    EXPECT_FALSE(*sent);
    EXPECT_EQ(world->screen(*first.tty).find("got: "), std::string::npos) << world->screen(*first.tty);
  }
  // The reply's refusal, as the user and the phone are told it.
  EXPECT_EQ(model->panel().toast(), "Session no longer running");
  EXPECT_EQ(model->sessionControl().terminalProblemText(), "Session no longer running");
}

// A session the user suspended (or sent to the background) still runs on its terminal, while another program has
// that terminal now: here a second session, whose prompt would take what is meant for the first.
TEST_F(EndToEnd, NothingIsTypedForASessionThatLeftItsTerminalToAnother) {
  start();
  home.write("pair.sh", R"SH(set -m
claude --session-id behind &
tries=0
until [ -e "$WAYFELL_HOME/.claude/sessions/$!.json" ] || [ $tries -ge 600 ]; do sleep 0.05; tries=$((tries + 1)); done
exec claude --session-id front
)SH");
  world->tmux.run({"new-session", "-d", "-s", "pair", "-c", folder("pair"), "sh " + home.path().string() + "/pair.sh"});
  const ProjectItem project = sessionsOf("pair", 2);
  auto session = [&](const std::string& id) {
    return *std::find_if(project.sessions.begin(), project.sessions.end(), [&](auto& each) { return each.id == id; });
  };
  const std::string leftIt = "Claude Code isn't in the foreground of its terminal";
  std::optional<bool> replied;
  model->sessionControl().sendReply("meant for behind", session("behind"), project, [&](bool ok) { replied = ok; });
  ASSERT_TRUE(test::waitUntil([&] { return replied.has_value(); }));
  EXPECT_FALSE(*replied);
  settle(*model);
  EXPECT_EQ(model->panel().toast(), leftIt);
  std::optional<std::string> commandProblem;
  bool commandDone = false;
  model->sessionControl().typeCommand("/compact", session("behind"), [&](const auto& problem) {
    commandProblem = problem;
    commandDone = true;
  });
  ASSERT_TRUE(test::waitUntil([&] { return commandDone; }));
  EXPECT_EQ(commandProblem, leftIt);
  ASSERT_TRUE(model->sessionControl().sendReply("meant for front", session("front"), project));
  const std::string tty = *session("front").tty;
  EXPECT_TRUE(world->shows(tty, "got: meant for front\n")) << world->screen(tty);
  EXPECT_EQ(world->screen(tty).find("got: meant for behind"), std::string::npos) << world->screen(tty);
  EXPECT_EQ(world->screen(tty).find("compact"), std::string::npos) << world->screen(tty);
}

TEST_F(EndToEnd, FocusSelectsTheSessionsTab) {
  start();
  ASSERT_TRUE(model->sessionControl().newSession(folder("app")));
  const SessionItem session = sessionsOf("app").sessions.at(0);
  world->tmux.run({"new-window", "-t", "murvo-app:"});
  ASSERT_EQ(test::firstLine(world->tmux.run({"display-message", "-p", "-t", "murvo-app", "#{window_index}"}).out), "1");
  model->sessionControl().focus(session);
  settle(*model);
  EXPECT_EQ(test::firstLine(world->tmux.run({"display-message", "-p", "-t", "murvo-app", "#{window_index}"}).out), "0");
  EXPECT_EQ(model->panel().toast(), std::nullopt);
}

TEST_F(EndToEnd, TheDocumentedEndWaitsForTheStampThenExitsAndTheWindowGoesWithItsLastTab) {
  start();
  const ProjectItem project = started("app");
  const SessionItem session = project.sessions.at(0);
  auto tty = *session.tty;

  model->wrapUps().endTapped(session, project);
  clock += 1s;
  model->wrapUps().endTapped(session, project);
  ASSERT_EQ(phaseOf(session.id), WrapUp::Phase::Kind::documenting);
  EXPECT_TRUE(world->shows(tty, "got: /abschluss\n"));
  ASSERT_TRUE(wrapUpEnds(session.id)) << world->screen(tty);
  EXPECT_TRUE(world->screen(tty).find("got: /exit") != std::string::npos || !world->tmux.hasSession("murvo-app"));
  EXPECT_EQ(model->panel().toast(), "app: documented and ended");
  EXPECT_TRUE(test::waitUntil([&] { return !world->tmux.hasSession("murvo-app"); }, 30s))
      << "the window goes with its last tab";
}

TEST_F(EndToEnd, TheImmediateEndClosesOnlyClaudesPaneAndLeavesTheUsersProgramBesideIt) {
  start();
  const ProjectItem project = started("app");
  const SessionItem session = project.sessions.at(0);
  auto tty = *session.tty;
  auto beside = test::firstLine(
      world->tmux.run({"split-window", "-d", "-P", "-F", "#{pane_tty}", "-t", world->paneOn(tty), "tail -f /dev/null"})
          .out);

  ASSERT_TRUE(model->endRemotely(project.path, session.id, true));
  ASSERT_TRUE(wrapUpEnds(session.id));
  EXPECT_EQ(model->panel().toast(), "app: ended");
  EXPECT_TRUE(test::waitUntil([&] { return world->paneOn(tty).empty(); })) << "Claude's pane closes";
  EXPECT_FALSE(world->paneOn(beside).empty()) << "the user's program stays";
  EXPECT_TRUE(world->tmux.hasSession("murvo-app"));
}

TEST_F(EndToEnd, AReplyToAStoppedTmuxServerReturnsAtOnceAndFailsWithTheTerminalsProblem) {
  start();
  const ProjectItem project = started("app");
  const SessionItem session = project.sessions.at(0);
  auto server = std::stoi(test::firstLine(world->tmux.run({"display-message", "-p", "#{pid}"}).out));
  ::kill(server, SIGSTOP);
  std::optional<bool> sent;
  EXPECT_TRUE(model->sessionControl().sendReply("are you there", session, project, [&](bool ok) { sent = ok; }))
      << "handed on without waiting for tmux";
  EXPECT_FALSE(sent.has_value());
  bool answered = test::waitUntil([&] { return sent.has_value(); }, 30s);
  ::kill(server, SIGCONT);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(*sent);
  EXPECT_EQ(model->panel().toast(), "Terminal error: tmux list-panes does not answer");
}

TEST_F(EndToEnd, ASessionOnAnotherTmuxServerIsRepliedToThere) {
  start();
  const std::vector<std::string> server{"-L", "work"};
  auto work = [&](std::vector<std::string> arguments) { return onServer(server, std::move(arguments)); };
  const ProjectItem project = startedOn(server, "elsewhere");
  ASSERT_TRUE(model->sessionControl().sendReply("from the panel", project.sessions.at(0), project));
  EXPECT_TRUE(test::eventually([&] {
    return work({"capture-pane", "-p", "-t", "=mine:"}).out.find("got: from the panel") != std::string::npos;
  }));
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Sent to elsewhere");
  work({"kill-server"});
}

TEST_F(EndToEnd, EndingASessionAloneOnAnotherTmuxServerClosesItsPaneThere) {
  start();
  struct Case {
    std::vector<std::string> server;
    bool immediately;
  };
  const Case cases[] = {{{"-L", "work"}, true},
                        {{"-S", (home.path() / "own.sock").string()}, false},
                        {{"-L", "work"}, false},
                        {{"-S", (home.path() / "own.sock").string()}, true}};
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "elsewhere" + std::to_string(++n);
    SCOPED_TRACE(name + " on " + c.server[0] + (c.immediately ? ", ended at once" : ", documented"));
    const ProjectItem project = startedOn(c.server, name);
    const SessionItem session = project.sessions.at(0);
    if (c.immediately) {
      ASSERT_TRUE(model->endRemotely(project.path, session.id, true));
    } else {
      model->wrapUps().endTapped(session, project);
      clock += 1s;
      model->wrapUps().endTapped(session, project);
      ASSERT_EQ(phaseOf(session.id), WrapUp::Phase::Kind::documenting);
    }
    ASSERT_TRUE(wrapUpEnds(session.id));
    // Nothing else runs on that server once Claude has ended: the pane is found there all the same.
    auto closed = [&] { return !onServer(c.server, {"has-session", "-t", "=mine"}).ok(); };
    EXPECT_TRUE(test::waitUntil(closed, 30s)) << onServer(c.server, {"capture-pane", "-p", "-t", "=mine:"}).out;
    onServer(c.server, {"kill-server"});
  }
}

TEST_F(EndToEnd, AnEndedSessionsPaneClosesOnceWhatFollowedClaudeThereHasEndedToo) {
  start();
  // The shell takes the pane back only a while after Claude: as under load, when it reaps and starts what follows
  // late.
  const ProjectItem project = startedOn({}, "lingering", "sleep 3; exec sh");
  ASSERT_TRUE(model->endRemotely(project.path, project.sessions.at(0).id, true));
  ASSERT_TRUE(wrapUpEnds(project.sessions.at(0).id));
  EXPECT_TRUE(test::waitUntil([&] { return !world->tmux.hasSession("mine"); }, 30s))
      << world->tmux.capturePane("=mine:");
}

TEST_F(EndToEnd, AReplyToASessionOnAStoppedOtherServerSaysThatItDoesNotAnswer) {
  start();
  const std::vector<std::string> work{"-L", "work"};
  const ProjectItem project = startedOn(work, "elsewhere");
  auto server = std::stoi(test::firstLine(onServer(work, {"display-message", "-p", "#{pid}"}).out));
  ::kill(server, SIGSTOP);
  std::optional<bool> sent;
  EXPECT_TRUE(
      model->sessionControl().sendReply("are you there", project.sessions.at(0), project, [&](bool ok) { sent = ok; }));
  bool answered = test::waitUntil([&] { return sent.has_value(); }, 30s);
  ::kill(server, SIGCONT);
  ASSERT_TRUE(answered);
  EXPECT_FALSE(*sent);
  EXPECT_EQ(model->panel().toast(), "Terminal error: tmux list-panes does not answer");
  onServer(work, {"kill-server"});
}

TEST_F(EndToEnd, ThreeSessionsAreArrangedOverTwoMonitorsWhereTheirWindowsAreReadBack) {
  start({{"left", "Left", QRectF(0, 0, 1280, 1024), true, "left"},
         {"right", "Right", QRectF(1280, 0, 1280, 1024), false, "right"}},
        true);
  for (const std::string name : {"gamma", "Alpha", "beta"}) {
    ASSERT_TRUE(model->sessionControl().newSession(folder(name)));
    sessionsOf(name);
    ASSERT_TRUE(test::waitUntil([&] { return display->windowBounds("murvo-" + name).has_value(); }, 30s))
        << "the session's emulator window shows";
  }
  model->arrangement().toggleScreen("left");  // with the default right one: both
  model->arrangement().arrange(false);
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "3 terminals arranged");
  // Each monitor inset by 6: the first project alone on the left, the other two side by side on the right.
  EXPECT_EQ(display->windowBounds("murvo-Alpha"), (test::Bounds{6, 6, 1274, 1018}));
  EXPECT_EQ(display->windowBounds("murvo-beta"), (test::Bounds{1286, 6, 1917, 1018}));
  EXPECT_EQ(display->windowBounds("murvo-gamma"), (test::Bounds{1923, 6, 2554, 1018}));
}
