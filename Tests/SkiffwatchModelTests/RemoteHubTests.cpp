// The server hub over feed links that the test speaks for: statuses, retry times, states, hellos, commands and
// demo servers, with the hub's clock in the test's hand.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ModelTestSupport.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Support/FakeFeedLinks.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Kind = ServerLinkStatus::Kind;

namespace {

// Filled by position, so the values must follow the order of the struct's members. Tests vary only
// id, host and enabled.
ServerConfig server(std::string id, std::string host, bool enabled = true) {
  return {std::move(id), std::move(host), "", enabled, true};
}

// The hub is declared last and so destroyed first: its callbacks point into this object and use
// clock, links, logLines and changes, which must outlive it.
struct RemoteHubTest : ::testing::Test {
  test::TempHome home;
  test::ScopedEnv env;
  // Status texts are compared word for word, so the language is fixed to English for each test.
  test::ScopedLanguage language{"en"};
  test::FakeFeedLinks links;
  // Moves only when a test adds to it, so retry times pass without any real waiting.
  Instant clock{std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now())};
  std::vector<std::string> logLines;
  // Counts the calls of onChange; tests compare it to see that a change was reported once and that
  // nothing else was.
  int changes = 0;
  std::unique_ptr<RemoteHub> hub;

  // The demo variable is removed before the hub is made, so that a value set in the surrounding
  // environment cannot turn these tests into demo runs.
  RemoteHubTest() {
    test::application();
    env.set("WAYFELL_DEMO", std::nullopt);
    makeHub();
  }
  // Called again within a test, it replaces the hub by one with another time-out. This belongs
  // before the first sync, because links and statuses of the old hub are not carried over.
  void makeHub(std::chrono::milliseconds requestTimeout = RemoteHub::defaultRequestTimeout) {
    RemoteHub::Options options;
    options.clock = [this] { return clock; };
    options.links = links.factory();
    options.log = [this](const std::string& line) { logLines.push_back(line); };
    options.requestTimeout = requestTimeout;
    hub = std::make_unique<RemoteHub>(std::move(options));
    hub->onChange = [this] { ++changes; };
  }
  Kind kind(const std::string& id) const { return hub->statusOf(id).kind; }
  // The session always has process 7, and lookups must name that number along with the id and the
  // server.
  FeedState stateWith(const std::string& sessionId) const {
    FeedState state;
    state.sessions.push_back(FeedSession(7, sessionId, "/srv/a", ProjectRef{"a", "/srv/a"}, false, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, false));
    return state;
  }
  // Ends the newest link and tells after how long the hub tries again (no new link before, one then).
  std::chrono::seconds retryAfterExit(const std::vector<ServerConfig>& servers, int code, const std::string& errors) {
    links.exit(servers.at(0).host, code, errors);
    std::size_t before = links.count();
    for (std::chrono::seconds waited{1}; waited <= 400s; ++waited) {
      clock += 1s;
      hub->sync(servers);
      if (links.count() > before) return waited;
    }
    return 0s;
  }
};

}  // namespace

// The waits grow 5, 15, 60, 120 and then stay at 120 seconds. An accepted hello sets the row back
// to its start, while merely opening a new link does not.
TEST_F(RemoteHubTest, FailuresWaitLongerEachTimeUntilAHelloStartsAfresh) {
  std::vector<ServerConfig> servers{server("S", "dev-box")};
  hub->sync(servers);
  EXPECT_EQ(kind("S"), Kind::connecting);
  EXPECT_EQ(links.count(), 1u);
  std::vector<std::chrono::seconds> delays;
  for (int i = 0; i < 5; ++i)
    delays.push_back(retryAfterExit(servers, 255, "ssh: connect to host dev-box port 22: Connection refused"));
  EXPECT_EQ(delays, (std::vector<std::chrono::seconds>{5s, 15s, 60s, 120s, 120s}));
  EXPECT_EQ(kind("S"), Kind::connecting);
  // The status takes the line that is not a warning, the log keeps the whole text without its last
  // line break.
  links.exit("dev-box", 255, "Warning: Permanently added 'dev-box'\nConnection closed by 10.0.0.2 port 22\n");
  EXPECT_EQ(hub->statusOf("S"), (ServerLinkStatus{Kind::problem, {}, "Connection closed by 10.0.0.2 port 22"}));
  EXPECT_EQ(logLines.back(),
            "dunmerrow Murvo \u2013 Server dev-box: Warning: Permanently added 'dev-box'\nConnection closed by "
            "10.0.0.2 port 22");
  clock += 120s;
  hub->sync(servers);

  links.hello("dev-box");
  EXPECT_EQ(hub->statusOf("S"), (ServerLinkStatus{Kind::connected, clock, ""}));
  EXPECT_EQ(retryAfterExit(servers, 0, ""), 5s) << "an accepted hello starts the count again";
  // A missing helper waits 300 s at once instead of the 15 s that would be next in the row, and so
  // does the refused login below.
  EXPECT_EQ(retryAfterExit(servers, 127, ""), 300s);
  EXPECT_EQ(kind("S"), Kind::connecting);
  EXPECT_EQ(retryAfterExit(servers, 255, "dev@dev-box: Permission denied (publickey)."), 300s);
}

// Status 127 means a missing helper whatever the text says. With 255, ssh's own failure, the text
// is searched for known causes. With other codes the text is only quoted, so "Permission denied"
// from the helper with status 1 does not become a refused login.
TEST_F(RemoteHubTest, TheEndOfALinkIsJudgedByItsExitStatusFirst) {
  struct Case {
    int code;
    std::string errors;
    ServerLinkStatus english;
    std::string german;  // the text of the German status
  };
  const std::string hostKey = "Server key unknown or changed \u2013 connect once via ssh in Terminal";
  auto problem = [](std::string text) { return ServerLinkStatus{Kind::problem, {}, std::move(text)}; };
  // Where no known cause is found, the text shown is a trimmed line that is neither blank nor a
  // warning. If nothing but warnings and blank lines is left, as in "Warning: one" and "Warning:
  // two", it is "Connection closed".
  const std::vector<Case> cases = {
      {127, "", {Kind::notInstalled}, "murvo fehlt auf dem Server \u2013 \u201eEinrichten\u201c"},
      {127, "bash: line 1: /home/dev/.murvo/bin/murvo: No such file or directory\n", {Kind::notInstalled}, ""},
      {255,
       "dev@box: Permission denied (publickey).\n",
       {Kind::authFailed},
       "Anmeldung abgelehnt \u2013 ssh-Schl\u00fcssel pr\u00fcfen (Terminal: ssh <ziel>)"},
      {255, "Received disconnect from 10.0.0.2 port 22:2: Too many authentication failures\n", {Kind::authFailed}, ""},
      {255, "Host key verification failed.\n", problem(hostKey), ""},
      {255, "@@@@@\n@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n", problem(hostKey), ""},
      {255, "ssh: Could not resolve hostname nowhere: Name or service not known\n", problem("Unknown host name"),
       "Rechnername unbekannt"},
      {255, "Warning: Permanently added 'box' (ED25519) to the list of known hosts.\n  Connection reset by peer \n",
       problem("Connection reset by peer"), ""},
      {255, "Warning: one\n\n  \t\nWarning: two\n", problem("Connection closed"), "Verbindung beendet"},
      {255, "", problem("Connection closed"), "Verbindung beendet"},
      // ssh's own failures are never a missing helper, whatever their text holds.
      {255,
       "Warning: Identity file /home/dev/.ssh/id_work not accessible: No such file or directory.\nssh: connect to host "
       "box port 22: Connection timed out\n",
       problem("ssh: connect to host box port 22: Connection timed out"), ""},
      {255, "/bin/sh: 1: exec: corkscrew: not found\n", problem("/bin/sh: 1: exec: corkscrew: not found"), ""},
      // The helper's own failures are its own, even when a text looks like a refused login.
      {1, "murvo: config.json: Permission denied\n", problem("murvo: config.json: Permission denied"), ""},
      {0, "", problem("Connection closed"), ""},
      {-1, "/usr/bin/ssh: No such file or directory", problem("/usr/bin/ssh: No such file or directory"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyLinkEnd(c.code, c.errors), c.english) << c.code << " " << c.errors;
    // An empty German text means that the case checks only the English status.
    if (c.german.empty()) continue;
    // Lasts to the end of this round, so the next case is compared in English again. The end is
    // classified anew below because a problem's text is already put into words when it is
    // classified.
    test::ScopedLanguage german("de");
    EXPECT_EQ(linkStatusText(classifyLinkEnd(c.code, c.errors)), c.german) << c.errors;
  }
  const std::vector<std::pair<ServerLinkStatus, std::string>> texts = {
      {{Kind::connected}, "Connected"},
      {{Kind::off}, "Off"},
      {{Kind::connecting}, "Connecting \u2026"},
      {{Kind::notInstalled}, "murvo is missing on the server \u2013 \u201cSet up\u201d"},
      {{Kind::authFailed}, "Login rejected \u2013 check the ssh key (Terminal: ssh <target>)"},
      {{Kind::incompatible}, "Different interface version \u2013 \u201cUpdate\u201d"},
  };
  for (const auto& [status, text] : texts) EXPECT_EQ(linkStatusText(status), text);
}

// A state that comes before the hello is dropped without a report. Afterwards each state renews
// the time in the connected status, which is why it equals the clock moved on by 3 s.
TEST_F(RemoteHubTest, StatesCountOnlyFromTheCurrentLinkAfterItsHello) {
  std::vector<ServerConfig> servers{server("S", "dev-box")};
  hub->sync(servers);
  links.state("dev-box", stateWith("early"));
  EXPECT_FALSE(hub->isConnected("S"));
  EXPECT_TRUE(hub->states().empty());
  EXPECT_EQ(changes, 0);

  links.hello("dev-box");
  EXPECT_EQ(hub->hellos().at("S").hostName, "dev-box");
  clock += 3s;
  links.state("dev-box", stateWith("one"));
  EXPECT_EQ(hub->statusOf("S"), (ServerLinkStatus{Kind::connected, clock, ""}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(hub->session("one", 7, "S")->cwd, "/srv/a");
  EXPECT_EQ(hub->session("two", 7, "S"), std::nullopt);
  EXPECT_EQ(hub->session("one", 8, "S"), std::nullopt) << "another process of the session";
  EXPECT_EQ(hub->session("one", 7, "T"), std::nullopt);

  // A new host: the old link goes at once, and what it still says counts no more.
  auto oldLink = links.latest("dev-box").handlers;
  servers[0].host = "dev-box-2";
  hub->sync(servers);
  EXPECT_TRUE(links.of("dev-box").at(0)->stopped);
  EXPECT_EQ(links.of("dev-box-2").size(), 1u);
  EXPECT_EQ(kind("S"), Kind::connecting);
  EXPECT_TRUE(hub->states().empty());
  // One change for the state that arrived, one for its removal with the old host.
  EXPECT_EQ(changes, 2);
  // Neither call may touch the new link: a hello taken from the old one would mark it connected,
  // an exit would end it and set a retry time.
  oldLink.hello(FeedHello{});
  oldLink.exit(255, "Connection closed by remote host");
  EXPECT_EQ(kind("S"), Kind::connecting);
  EXPECT_EQ(links.count(), 2u);
  EXPECT_EQ(hub->hellos().at("S").hostName, "dev-box") << "the old link's hello is not taken";
}

// Switching a server off without a failure leaves no waiting time, so enabling connects at once.
// After a failure the retry time outlives being switched off and on, and the new link comes only
// once the 5 s have passed.
TEST_F(RemoteHubTest, DisablingStopsTheLinkAndEnablingConnectsAgainUnlessARetryIsDue) {
  std::vector<ServerConfig> servers{server("S", "dev-box")};
  hub->sync(servers);
  links.hello("dev-box");
  links.state("dev-box", stateWith("one"));
  servers[0].enabled = false;
  hub->sync(servers);
  EXPECT_TRUE(links.latest("dev-box").stopped);
  EXPECT_EQ(kind("S"), Kind::off);
  EXPECT_TRUE(hub->states().empty());
  // The state's arrival and its removal on disabling.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(hub->hellos().count("S"), 1u) << "the hello stays";

  servers[0].enabled = true;
  hub->sync(servers);
  EXPECT_EQ(kind("S"), Kind::connecting);
  EXPECT_EQ(links.count(), 2u);

  links.exit("dev-box", 255, "Connection refused");
  servers[0].enabled = false;
  hub->sync(servers);
  servers[0].enabled = true;
  hub->sync(servers);
  EXPECT_EQ(links.count(), 2u) << "the retry time still lies ahead";
  clock += 5s;
  hub->sync(servers);
  EXPECT_EQ(links.count(), 3u);

  // A server missing from the list is treated like a disabled one: its link stops and its status
  // reads off.
  hub->sync({});
  EXPECT_EQ(kind("S"), Kind::off) << "removed";
  EXPECT_TRUE(links.latest("dev-box").stopped);
}

// The hello with version 2 ends the link, and no retry is planned: an hour, far longer than the
// longest wait of 300 s, brings no new one. Only reconnect() does, and without a further sync.
TEST_F(RemoteHubTest, AnotherProtocolVersionWaitsForAReconnection) {
  std::vector<ServerConfig> servers{server("S", "dev-box")};
  hub->sync(servers);
  links.hello("dev-box", 2);
  EXPECT_EQ(kind("S"), Kind::incompatible);
  EXPECT_TRUE(links.latest("dev-box").stopped);
  clock += 1h;
  hub->sync(servers);
  EXPECT_EQ(links.count(), 1u);
  hub->reconnect("S");
  EXPECT_EQ(links.count(), 2u);
  EXPECT_EQ(kind("S"), Kind::connecting);
  links.hello("dev-box");
  EXPECT_TRUE(hub->isConnected("S"));
}

// send() returns false for a server that is still connecting, one that is unknown, and a link that
// does not take the line. After true, the answer is matched by the command's id, so one with the
// id "other" does not reach the callback.
TEST_F(RemoteHubTest, CommandsGoOnlyToConnectedServersAndTheirAnswersComeBack) {
  std::vector<ServerConfig> servers{server("S", "dev-box")};
  hub->sync(servers);
  FeedCommand kill(FeedCommand::Kind::kill, std::string("one"));
  EXPECT_FALSE(hub->send(kill, "S"));
  EXPECT_TRUE(links.lines("dev-box").empty()) << "nothing is written while connecting";
  EXPECT_FALSE(hub->send(kill, "T"));

  links.hello("dev-box");
  std::vector<FeedResult> results;
  ASSERT_TRUE(hub->send(kill, "S", [&](const FeedResult& result) { results.push_back(result); }));
  ASSERT_EQ(links.lines("dev-box").size(), 1u);
  EXPECT_EQ(FeedCommand::decode(links.lines("dev-box")[0])->session, "one");
  EXPECT_FALSE(links.answer("dev-box", {"other", true, ""}));
  EXPECT_TRUE(links.answer("dev-box", {kill.id, true, "ended"}));
  EXPECT_EQ(results, (std::vector<FeedResult>{{kill.id, true, "ended"}}));

  links.latest("dev-box").takesCommands = false;
  EXPECT_FALSE(hub->send(FeedCommand(FeedCommand::Kind::todos), "S"));
}

TEST_F(RemoteHubTest, ACommandGetsOneAnswerTheServersOrTheTimeOutsWhicheverComesFirst) {
  // The time-out runs in real time, not by the test's clock, so it is made short here.
  makeHub(300ms);
  std::vector<ServerConfig> servers{server("S", "dev-box")};
  hub->sync(servers);
  links.hello("dev-box");
  std::vector<FeedResult> results;
  auto collect = [&](const FeedResult& result) { results.push_back(result); };

  FeedCommand answered(FeedCommand::Kind::kill, std::string("one"));
  ASSERT_TRUE(hub->send(answered, "S", collect));
  ASSERT_TRUE(links.answer("dev-box", {answered.id, true, ""}));
  FeedCommand silent(FeedCommand::Kind::kill, std::string("two"));
  ASSERT_TRUE(hub->send(silent, "S", collect));
  ASSERT_TRUE(test::waitUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results, (std::vector<FeedResult>{{answered.id, true, ""},
                                              {silent.id, false, "The server did not answer in time"}}));
  EXPECT_TRUE(links.answer("dev-box", {silent.id, true, ""}));
  // 600ms is twice the time-out, long enough for one left running for the answered command to show
  // up as a third result.
  EXPECT_TRUE(test::runEventsThroughout([&] { return results.size() == 2; }, 600ms))
      << "no time-out after an answer, and no answer after the time-out";
}

// The variable is set after the fixture made its hub, so the hub must look at it no earlier than
// the sync. "unknown" stands in the file but is not configured, hence a single hello; the second
// sync reports no further change.
TEST_F(RemoteHubTest, DemoServersAreLoadedOnceForConfiguredIdsAndNothingConnects) {
  env.set("WAYFELL_DEMO", "1");
  FeedHello hello;
  hello.hostName = "demo-box";
  nlohmann::json demo = {{"S", {{"hello", hello.toJSON()}, {"state", stateWith("d1").toJSON()}}},
                         {"unknown", {{"hello", hello.toJSON()}, {"state", FeedState().toJSON()}}}};
  home.write(".murvo/demo-servers.json", demo.dump());
  hub->sync({server("S", "dev-box")});
  EXPECT_EQ(hub->statusOf("S"), (ServerLinkStatus{Kind::connected, clock - 20s, ""}));
  EXPECT_EQ(hub->session("d1", 7, "S")->sessionId, "d1");
  EXPECT_EQ(hub->hellos().size(), 1u);
  EXPECT_EQ(changes, 1);
  hub->sync({server("S", "dev-box")});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(links.count(), 0u);

  // A file of which any part does not decode loads nothing.
  RemoteHub other({.clock = [this] { return clock; }, .links = links.factory()});
  // The hello of "S" and the whole entry "unknown" still decode, yet nothing of them may be taken
  // over.
  demo["S"]["state"] = "broken";
  home.write(".murvo/demo-servers.json", demo.dump());
  other.sync({server("S", "dev-box")});
  EXPECT_TRUE(other.status().empty());
  EXPECT_EQ(links.count(), 0u);
}

TEST_F(RemoteHubTest, ASetUpUnderWayEndsWithTheHubAndReportsNothingAfterIt) {
  // The stand-in ssh tells its process id and then never answers, as a server that hangs.
  std::filesystem::path pidFile = home.path() / "ssh.pid";
  // The id is written to a second file and then renamed, so the test never finds the file half
  // written. exec lets sleep take over the shell's process id, so the number read below belongs to
  // the process that hangs.
  home.write("ssh", "#!/bin/sh\necho $$ > '" + pidFile.string() + ".new'\nmv '" + pidFile.string() + ".new' '" +
                        pidFile.string() + "'\nexec sleep 300\n");
  std::filesystem::permissions(home.path() / "ssh", std::filesystem::perms::owner_all);
  RemoteHub::Options options;
  options.links = links.factory();
  options.setup.sshProgram = (home.path() / "ssh").string();
  auto settingUp = std::make_unique<RemoteHub>(std::move(options));
  settingUp->setup(server("S", "dev-box"), {});
  ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(pidFile); }, 20s));
  pid_t ssh = 0;
  ASSERT_TRUE(std::ifstream(pidFile) >> ssh);
  // Signal 0 sends nothing and only asks whether the process exists. Without this check, a script
  // that had ended early would pass the test below.
  ASSERT_EQ(::kill(ssh, 0), 0);

  // The destructor must have ended the process and collected its exit status by the time it
  // returns, as a process not yet waited for would still be found by kill.
  settingUp.reset();
  errno = 0;
  EXPECT_EQ(::kill(ssh, 0), -1) << "the set-up's ssh still runs after the hub went";
  // ESRCH means that there is no such process; a refused signal would also give -1, but with
  // another error.
  EXPECT_EQ(errno, ESRCH);
  // Whatever the set-up's thread had posted finds no hub (AddressSanitizer watches this).
  test::waitUntil([] { return false; }, 200ms);
}
