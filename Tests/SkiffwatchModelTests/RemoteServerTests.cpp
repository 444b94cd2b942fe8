// The server hub against a real OpenSSH server on loopback: a server without the helper, the set-up that installs
// the real helper there, its feed, commands that act on the server's own tmux, and the server going down.
#include <gtest/gtest.h>

#include <filesystem>

#include "ModelTestSupport.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Support/LoopbackSshd.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "Support/TestServer.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = ServerLinkStatus::Kind;

namespace {

// The server's side lives in a folder of its own inside the temporary home, so files that the
// set-up installs there cannot be confused with the client's.
struct RemoteServerTest : ::testing::Test {
  test::TempHome home;
  test::ScopedEnv env;
  test::ScopedLanguage language{"en"};
  // Built from home, so home must stay declared above it: members are initialised in the order of
  // their declaration.
  fs::path serverHome = home.path() / "server";
  // The hub reads this clock through makeHub(), and it stands still unless the test moves it.
  // Waits between tries can thus be checked to the second.
  Instant clock{std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now())};
  std::vector<ServerConfig> servers{{"S", test::LoopbackSshd::alias, "Box", true, true}};

  RemoteServerTest() {
    test::application();
    env.set("WAYFELL_DEMO", std::nullopt);
    test::prepareServerHome(serverHome);
  }
  // The feed link and the set-up get the same ssh program, so both reach the loopback server. The
  // hub reads the fixture's clock through this and must not outlive the fixture.
  std::unique_ptr<RemoteHub> makeHub(const test::LoopbackSshd& sshd) {
    RemoteHub::Options options;
    options.clock = [this] { return clock; };
    options.links = sshLinks(sshd.ssh());
    options.log = [](const std::string&) {};
    options.setup.sshProgram = sshd.ssh();
    // The packed helper is the only build on offer, so the set-up cannot pick up another one from
    // the machine.
    options.setup.buildFolders = {test::packHelper(home.path() / "linux")};
    return std::make_unique<RemoteHub>(std::move(options));
  }
  // Sends a command and waits for its answer.
  FeedResult ask(RemoteHub& hub, const FeedCommand& command) {
    std::optional<FeedResult> answer;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns a result.
    EXPECT_TRUE(hub.send(command, "S", [&](const FeedResult& result) { answer = result; }));
    EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 30s));
    // After a failed wait the caller gets an empty result instead of an exception.
    return answer.value_or(FeedResult{});
  }
};

}  // namespace

TEST_F(RemoteServerTest, SettingUpAServerBringsItsSessionsWithinReach) {
  if (auto why = test::LoopbackSshd::unavailable(); !why.empty()) GTEST_SKIP() << why;
  test::LoopbackSshd sshd(home.path() / "sshd", serverHome);
  test::PrivateTmux serverTmux(serverHome.string());
  // Declared last and so destroyed first, while the ssh server and the tmux that it talks to still
  // exist.
  auto hub = makeHub(sshd);

  hub->sync(servers);
  ASSERT_TRUE(test::waitUntil([&] { return hub->statusOf("S").kind != Kind::connecting; }, 30s));
  // The login works and only the helper is missing, which is a state of its own and not a general
  // problem.
  EXPECT_EQ(hub->statusOf("S").kind, Kind::notInstalled);

  // The folder to search is given with a tilde, and the project used below lies under it in the
  // server's home.
  hub->setup(servers[0], {"~/code"});
  EXPECT_TRUE(hub->setupRunning().count("S"));
  ASSERT_TRUE(test::waitUntil([&] { return hub->setupRunning().empty(); }, 90s));
  const auto& log = hub->setupLog().at("S");
  // The first four lines are read by index below, so the test has to stop here if the log is
  // shorter.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0], "Connecting to testserver \u2026");
  EXPECT_EQ(log[1], "\u2713 Linux " + test::processorName());
  EXPECT_TRUE(log[2].starts_with("Uploading murvo (")) << log[2];
  EXPECT_EQ(log[3], "\u2713 murvo 0.17.0 \u2192 ~/.murvo/bin/murvo");
  EXPECT_EQ(log.back(), "\u2713 Set up \u2013 hooks, skills and status line on the server");
  EXPECT_TRUE(fs::exists(serverHome / ".claude/settings.json")) << "the helper's install ran on the server";

  // No sync() is called after the set-up: the hub connects again by itself once the helper is in
  // place.
  ASSERT_TRUE(test::waitUntil([&] { return hub->states().count("S") > 0; }, 30s)) << linkStatusText(hub->statusOf("S"));
  EXPECT_TRUE(hub->isConnected("S"));
  const FeedHello& hello = hub->hellos().at("S");
  EXPECT_EQ(hello.murvoVersion, "0.17.0");
  // The server's home and not the client's, so the helper did run on the far side of the ssh
  // connection.
  EXPECT_EQ(hello.home, serverHome.string());
  EXPECT_TRUE(hello.tmux);

  std::string project = (serverHome / "code/app").string();
  FeedResult started = ask(*hub, FeedCommand(FeedCommand::Kind::start, std::nullopt, std::nullopt, project,
                                             std::vector<std::string>{"--session-id", "remote-one"}));
  ASSERT_TRUE(started.ok) << started.message;
  // The tmux session is named after the project's last folder, "app".
  EXPECT_EQ(started.message, "murvo-app");
  std::optional<FeedSession> running;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // Before the first state, or after a lost link, there is no entry for the server, and at()
        // would throw.
        if (!hub->states().count("S")) return false;
        for (const FeedSession& session : hub->states().at("S")->sessions)
          if (session.sessionId == "remote-one" && session.tmuxPane) running = session;
        return running.has_value();
      },
      30s))
      << (hub->states().count("S") ? hub->states().at("S")->toJSON().dump() : "no state");
  // The lookup takes session id, process and server together and must give the very session found
  // in the state.
  EXPECT_EQ(hub->session("remote-one", running->pid, "S"), running);

  FeedResult typed =
      ask(*hub, FeedCommand::forProcess(FeedCommand::Kind::send, "remote-one", running->pid, "hello from the desk"));
  EXPECT_TRUE(typed.ok) << typed.message;
  // "got: " is printed by the program in the pane, so finding it shows that the line was submitted
  // and not just typed. The "=" makes tmux match the session name exactly instead of by its
  // beginning.
  EXPECT_TRUE(test::waitUntil(
      [&] { return serverTmux.capturePane("=murvo-app:").find("got: hello from the desk") != std::string::npos; }, 15s))
      << serverTmux.capturePane("=murvo-app:");

  FeedCommand todos(FeedCommand::Kind::todos, std::nullopt, std::nullopt, project);
  todos.todos = std::vector<TodoItem>{};
  EXPECT_TRUE(ask(*hub, todos).ok);
  EXPECT_TRUE(ask(*hub, FeedCommand::forProcess(FeedCommand::Kind::kill, "remote-one", running->pid)).ok);
  // The session's end is waited for separately from the answer to the kill.
  EXPECT_TRUE(test::waitUntil([&] { return !serverTmux.hasSession("murvo-app"); }));

  // The server goes down: the link ends, its sessions go, and the next try waits five seconds.
  sshd.stop();
  ASSERT_TRUE(test::waitUntil([&] { return !hub->isConnected("S"); }, 30s));
  EXPECT_EQ(hub->statusOf("S").kind, Kind::problem);
  EXPECT_FALSE(hub->statusOf("S").text.empty());
  // Sessions of a server that cannot be reached must not stay on show.
  EXPECT_TRUE(hub->states().empty());
  // Four seconds are not enough, and the one second added below makes five. The sync() at that
  // point starts the next try.
  clock += 4s;
  hub->sync(servers);
  EXPECT_EQ(hub->statusOf("S").kind, Kind::problem);
  clock += 1s;
  hub->sync(servers);
  EXPECT_EQ(hub->statusOf("S").kind, Kind::connecting);
  ASSERT_TRUE(test::waitUntil([&] { return hub->statusOf("S").kind != Kind::connecting; }, 30s));
  EXPECT_EQ(hub->statusOf("S").kind, Kind::problem);
  // The wait grows from five to fifteen seconds with the second failure, so 14 still leave the
  // server alone.
  clock += 14s;
  hub->sync(servers);
  EXPECT_EQ(hub->statusOf("S").kind, Kind::problem) << "the second failure waits fifteen seconds";
}
