// `murvo feed` as a child process speaking the protocol over pipes, with a real tmux server of its own and a
// stand-in `claude` in the panes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Base/FileLock.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/ClaudeCodeScreens.hpp"
#include "Support/Eventually.hpp"
#include "Support/FakeClaude.hpp"
#include "Support/Fixtures.hpp"
#include "Support/NamedProcess.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A home with the stand-in claude on the login shell's PATH, English texts and one project root, and the
// environment for a feed (or a tmux server) that lives in it.
struct FeedWorld {
  test::TempHome home;
  test::PrivateTmux tmux{home.path().string()};

  FeedWorld() {
    home.write("bin/claude", test::fakeClaude);
    fs::permissions(home.path() / "bin/claude", fs::perms::owner_all);
    // Login shells reset PATH from /etc/profile; the user's profile brings the program back, as on a server.
    home.write(".profile", "PATH=\"" + (home.path() / "bin").string() + ":$PATH\"; export PATH\n");
    home.write(".murvo/config.json", R"({"language":"en","projectRoots":[")" + root() + R"("]})");
  }
  std::string root() const { return (home.path() / "code").string(); }
  std::vector<std::string> environment() const {
    auto changes = tmux.environment();
    changes["WAYFELL_HOME"] = home.path().string();
    changes["HOME"] = home.path().string();
    changes["SHELL"] = std::nullopt;
    changes["PATH"] = (home.path() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
    return test::environmentWith(changes);
  }
  test::ChildProcess startFeed() const {
    return test::ChildProcess({murvo::test::helperBinary(), "feed"}, environment());
  }
};

std::string command(const std::string& id, const std::string& kind, json fields = json::object()) {
  fields["id"] = id;
  fields["kind"] = kind;
  return fields.dump();
}

// Ids of every result read until (and with) the result for `lastId`.
std::vector<std::string> resultIdsUntil(test::ChildProcess& feed, const std::string& lastId) {
  std::vector<std::string> ids;
  feed.waitFor(
      "result",
      [&](const json& m) {
        ids.push_back(m["result"]["id"]);
        return ids.back() == lastId;
      },
      30s);
  return ids;
}

// The last `count` lines of a screen that hold something, without the spaces after them.
std::vector<std::string> bottomLines(const std::string& screen, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

json stateWithSession(test::ChildProcess& feed, const std::string& sessionId) {
  auto holdsSession = [&](const json& m) {
    for (const auto& session : m["state"]["sessions"]) {
      if (session["sessionId"] == sessionId && session.contains("tmuxPane")) return true;
    }
    return false;
  };
  // The feed sends its state only when it changes: the state wanted may have come while a result was awaited.
  json message = feed.latest("state");
  if (message.is_null() || !holdsSession(message)) message = feed.waitFor("state", holdsSession, 30s);
  for (const auto& session : message["state"]["sessions"]) {
    if (session["sessionId"] == sessionId) return session;
  }
  return {};
}

// Starts the stand-in claude as the session "one" in the folder app of `world`, through `feed`, and waits until the
// feed's state lists it in its pane.
void startSessionOne(const FeedWorld& world, test::ChildProcess& feed) {
  feed.writeLine(command("start", "start", {{"path", world.root() + "/app"}, {"args", {"--session-id", "one"}}}));
  ASSERT_EQ(feed.resultFor("start")["ok"], true);
  ASSERT_FALSE(stateWithSession(feed, "one").is_null());
}

}  // namespace

TEST(FeedProcess, HelloComesFirstAndEveryDecodableLineIsAnsweredOnce) {
  FeedWorld world;
  auto feed = world.startFeed();
  feed.writeLine(command("early", "kill"));  // waiting before the feed even started

  auto hello = feed.readMessage();
  ASSERT_EQ(hello["t"], "hello");
  EXPECT_EQ(hello["hello"]["protocolVersion"], 1);
  EXPECT_EQ(hello["hello"]["murvoVersion"], "0.17.0");
  EXPECT_EQ(hello["hello"]["home"], world.home.path().string());
  EXPECT_EQ(hello["hello"]["tmux"], true);
  EXPECT_EQ(hello["hello"]["claudeFound"], true);
  EXPECT_EQ(hello["hello"]["machineId"], world.home.read(".murvo/machine-id"));

  feed.writeLine("");
  feed.writeLine("not json");
  feed.writeLine(command("unknown-kind", "explode"));
  feed.writeLine(R"({"kind":"kill"})");
  feed.writeLine(command("huge", "send", {{"session", "x"}, {"text", std::string(1 << 20, 'x')}}));
  feed.writeLine("{\"id\":\"bad-utf8-\xff\",\"kind\":\"kill\"}");
  feed.writeLine(command("last", "kill"));
  EXPECT_EQ(resultIdsUntil(feed, "last"), (std::vector<std::string>{"early", "unknown-kind", "huge", "last"}))
      << "lines that are not run are answered only where their id can be read";

  feed.closeInput();
  EXPECT_EQ(feed.waitExit(10s), 0) << "the end of the input ends the feed";
}

TEST(FeedProcess, ALineThatIsNotRunIsAnsweredWithItsFailureWhereItsIdCanBeRead) {
  FeedWorld world;
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  json todos = json::array(
      {{{"id", 1}, {"text", std::string(1 << 20, 'x')}, {"state", "open"}, {"updatedAt", "2026-03-01T14:05:09Z"}}});
  const std::string tooLong = "Command too long (over 1 MiB)";
  struct Case {
    std::string id;  // empty: no answer
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases{
      {"explode", command("explode", "explode"), "Unknown kind of command"},
      {"todos-huge", command("todos-huge", "todos", {{"path", world.root() + "/app"}, {"todos", todos}}), tooLong},
      {"text-number", command("text-number", "send", {{"session", "s"}, {"text", 5}}), "Unreadable command"},
      {"cut", R"({"id":"cut","kind":"kill","session":)", "Unreadable command"},
      {"", R"({"kind":"kill","nested":{"id":"inner"}})", ""},
      {"", R"({"kind":"kill","id":7})", ""},
      // The id is read from the first 64 KiB of a line that is too long.
      {"", command("after-args", "murvo", {{"args", {std::string(1 << 20, 'a')}}}), ""},
  };
  for (const auto& c : cases) feed.writeLine(c.line);
  feed.writeLine(command("last", "kill"));
  std::vector<std::string> expected, ids;
  for (const auto& c : cases)
    if (!c.id.empty()) expected.push_back(c.id);
  expected.push_back("last");
  std::map<std::string, json> results;
  feed.waitFor(
      "result",
      [&](const json& m) {
        ids.push_back(m["result"]["id"]);
        results[ids.back()] = m["result"];
        return ids.back() == "last";
      },
      30s);
  ASSERT_EQ(ids, expected) << "answered in order, each once";
  for (const auto& c : cases) {
    if (c.id.empty()) continue;
    EXPECT_EQ(results[c.id]["ok"], false) << c.id;
    EXPECT_EQ(results[c.id]["message"], c.message) << c.id;
  }
  EXPECT_FALSE(StatusStore::load(ProjectRef{"app", world.root() + "/app"})) << "the long command was not run";
}

TEST(FeedProcess, CommandsAnswerWithTheirOutcome) {
  FeedWorld world;
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  json todos = json::array({{{"id", 1},
                             {"text", "first"},
                             {"state", "active"},
                             {"important", true},
                             {"updatedAt", "2026-03-01T14:05:09Z"}}});
  struct Case {
    std::string line;
    bool ok;
    std::string message;
  };
  std::vector<Case> cases{
      {command("send-gone", "send", {{"session", "nope"}, {"text", "hi"}}), false, "Session no longer running"},
      {command("start-nopath", "start"), false, "No folder"},
      {command("start-missing", "start", {{"path", world.root() + "/missing"}}), false, "Folder not found"},
      {command("todos-nopath", "todos", {{"todos", todos}}), false, "No project"},
      {command("todos-nolist", "todos", {{"path", world.root() + "/app"}}), false, "No project"},
      {command("todos-set", "todos", {{"path", world.root() + "/app/sub"}, {"todos", todos}}), true, ""},
      {command("kill-gone", "kill", {{"session", "gone"}}), true, ""},
      {command("kill-none", "kill"), true, ""},
      {command("murvo-version", "murvo", {{"args", {"version"}}}), true, "0.17.0"},
      {command("murvo-feed", "murvo", {{"args", {"feed"}}}), false, "Not possible in the feed: feed"},
      {command("murvo-agent", "murvo", {{"args", {"agent", "--x"}}}), false, "Not possible in the feed: agent"},
  };
  for (const auto& c : cases) feed.writeLine(c.line);
  for (const auto& c : cases) {
    auto id = json::parse(c.line)["id"].get<std::string>();
    auto result = feed.resultFor(id);
    EXPECT_EQ(result["ok"], c.ok) << id;
    EXPECT_EQ(result["message"], c.message) << id;
  }
  auto status = StatusStore::load(ProjectRef{"app", world.root() + "/app"});
  ASSERT_TRUE(status);
  ASSERT_EQ(status->todos.size(), 1u);
  EXPECT_EQ(status->todos[0].text, "first");
  EXPECT_EQ(status->todos[0].state, TodoState::active);

  feed.writeLine(command("todos-clear", "todos", {{"path", world.root() + "/app"}, {"todos", json::array()}}));
  EXPECT_EQ(feed.resultFor("todos-clear")["ok"], true);
  EXPECT_TRUE(StatusStore::load(ProjectRef{"app", world.root() + "/app"})->todos.empty());

  feed.writeLine(command("murvo-fails", "murvo", {{"args", {"no-such-command"}}}));
  auto failed = feed.resultFor("murvo-fails");
  EXPECT_EQ(failed["ok"], false);
  EXPECT_FALSE(failed["message"].get<std::string>().empty()) << "the helper's own error text";
}

// A command is carried out only within the time the application waits for its answer. One that would wait longer
// for another program (the project's status locked, the helper's run), or waited that long behind another one, gives
// up with nothing changed: the application has told the user that it failed, and the user may give it again.
TEST(FeedProcess, NothingIsCarriedOutAfterTheApplicationStoppedWaiting) {
  FeedWorld world;
  const std::string app = world.root() + "/app";
  fs::create_directories(app);
  constexpr auto patience = 2s;
  auto environment = world.environment();
  environment.push_back("WAYFELL_TEST_FEED_PATIENCE_SECONDS=" + std::to_string(patience.count()));
  test::ChildProcess feed({murvo::test::helperBinary(), "feed"}, environment);
  auto listOf = [](const std::string& text) {
    return json::array({{{"id", 1}, {"text", text}, {"state", "active"}, {"updatedAt", "2026-03-01T14:05:09Z"}}});
  };
  const std::string notCarriedOut = "not carried out";
  {
    // The project's status is locked by another program for longer than the feed's patience.
    FileLock held = StatusStore::lock(ProjectRef{"app", app});
    feed.writeLine(command("locked", "todos", {{"path", app}, {"todos", listOf("waited for the lock")}}));
    feed.writeLine(command("queued", "todos", {{"path", app}, {"todos", listOf("came too late")}}));
    auto locked = feed.resultFor("locked");
    EXPECT_EQ(locked["ok"], false);
    EXPECT_EQ(locked["message"], "Status locked by another program – not carried out");
    // Queued behind the first for about the whole patience: it either waited too long in the queue, or ran out of
    // time waiting for the lock.
    auto queued = feed.resultFor("queued");
    EXPECT_EQ(queued["ok"], false);
    EXPECT_NE(queued["message"].get<std::string>().find(notCarriedOut), std::string::npos) << queued["message"];

    feed.writeLine(
        command("helper", "murvo", {{"args", {"status", "--project", app}}, {"input", R"({"phase": "done"})"}}));
    auto helper = feed.resultFor("helper");
    EXPECT_EQ(helper["ok"], false);
    EXPECT_EQ(helper["message"], "Took too long on the server – stopped");
  }
  feed.writeLine(command("fresh", "todos", {{"path", app}, {"todos", listOf("sent now")}}));
  EXPECT_EQ(feed.resultFor("fresh")["ok"], true) << "a command that did not wait is carried out";
  auto status = StatusStore::load(ProjectRef{"app", app});
  ASSERT_TRUE(status && status->todos.size() == 1u);
  EXPECT_EQ(status->todos[0].text, "sent now");
  EXPECT_NE(status->phase, ProjectPhase::done) << "the stopped helper left the status as it was";
}

// A tmux server that stops answering keeps the feed waiting inside a command. When it answers again after the
// application stopped waiting for the result, the command is not carried out: the user was told that it failed.
TEST(FeedProcess, WhatTmuxHeldUpPastTheApplicationsWaitIsNotCarriedOut) {
  FeedWorld world;
  constexpr auto patience = 2s;
  auto environment = world.environment();
  environment.push_back("WAYFELL_TEST_FEED_PATIENCE_SECONDS=" + std::to_string(patience.count()));
  test::ChildProcess feed({murvo::test::helperBinary(), "feed"}, environment);
  fs::create_directories(world.root() + "/app");
  startSessionOne(world, feed);
  const pid_t server = std::stoi(world.tmux.run({"display-message", "-p", "#{pid}"}).out);
  const std::string pane = "=murvo-app:";

  struct Case {
    std::string id;
    std::string kind;
    json fields;
  };
  const std::vector<Case> cases{
      {"late reply", "send", {{"session", "one"}, {"text", "typed too late"}}},
      {"late start", "start", {{"path", world.root() + "/app"}, {"args", {"--session-id", "late"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    const auto sent = std::chrono::steady_clock::now();
    feed.writeLine(command(c.id, c.kind, c.fields));
    // tmux answers again well after the feed's patience ran out.
    std::this_thread::sleep_until(sent + 2 * patience);
    ASSERT_EQ(::kill(server, SIGCONT), 0);
    auto result = feed.resultFor(c.id);
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["message"], "Waited too long on the server – not carried out");
  }
  EXPECT_EQ(world.tmux.capturePane(pane).find("typed too late"), std::string::npos);
  EXPECT_FALSE(world.tmux.hasSession("murvo-app-2")) << "no second session started";

  feed.writeLine(command("fresh", "send", {{"session", "one"}, {"text", "sent in time"}}));
  EXPECT_EQ(feed.resultFor("fresh")["ok"], true);
  EXPECT_TRUE(test::eventually([&] {
    return world.tmux.capturePane(pane).find("got: sent in time") != std::string::npos;
  })) << world.tmux.capturePane(pane);
}

TEST(FeedProcess, SendsStatesOnChangeAndPingsWhenQuiet) {
  FeedWorld world;
  auto feed = world.startFeed();
  ASSERT_EQ(feed.readMessage()["t"], "hello");
  auto first = feed.readMessage();
  ASSERT_EQ(first["t"], "state");
  EXPECT_EQ(first["state"]["lives"], json::array());
  EXPECT_FALSE(first["state"].contains("usage"));

  LiveStore::save(LiveRecord("s1", "/p", ProjectRef{"p", "/p"}, LiveState::working));
  auto changed = feed.waitFor(
      "state", [](const json& m) { return m["state"]["lives"].size() == 1; }, 15s);
  EXPECT_EQ(changed["state"]["lives"][0]["sessionId"], "s1");

  auto quiet = feed.readMessage(35s);
  EXPECT_EQ(quiet, json({{"t", "ping"}})) << "nothing changed: the next message is a ping, not a state";

  feed.closeOutput();
  LiveStore::save(LiveRecord("s2", "/p", ProjectRef{"p", "/p"}, LiveState::working));
  EXPECT_EQ(feed.waitExit(15s), 0) << "a closed connection ends the feed at its next write";
}

TEST(FeedProcess, TheHelperRunsFromItsPathAfterAnUpdateReplacedIt) {
  FeedWorld world;
  auto installed = world.home.path() / "bin/murvo";
  fs::create_hard_link(murvo::test::helperBinary(), installed);
  test::ChildProcess feed({installed.string(), "feed"}, world.environment());
  ASSERT_EQ(feed.readMessage()["t"], "hello");
  // An update puts a new file in place; the running feed's own file is gone.
  fs::create_symlink(murvo::test::helperBinary(), world.home.path() / "bin/murvo.new");
  fs::rename(world.home.path() / "bin/murvo.new", installed);
  feed.writeLine(command("version", "murvo", {{"args", {"version"}}}));
  auto result = feed.resultFor("version");
  EXPECT_EQ(result["ok"], true) << result["message"];
  EXPECT_EQ(result["message"], "0.17.0");
}

TEST(FeedProcess, StartsTypesIntoAndEndsSessionsInTmux) {
  FeedWorld world;
  fs::create_directories(world.root() + "/my.app/sub");
  std::string project = world.root() + "/my.app";
  auto feed = world.startFeed();

  feed.writeLine(command("start-1", "start", {{"path", project}, {"args", {"--session-id", "one"}}}));
  auto started = feed.resultFor("start-1");
  ASSERT_EQ(started["ok"], true) << started["message"];
  EXPECT_EQ(started["message"], "murvo-my_app");

  auto one = stateWithSession(feed, "one");
  EXPECT_EQ(one["tmuxSession"], "murvo-my_app");
  EXPECT_EQ(one["tmuxAttached"], false);
  EXPECT_EQ(one["projectPath"], project);
  EXPECT_TRUE(one["tty"].get<std::string>().starts_with("/dev/pts/"));
  EXPECT_EQ(world.tmux.run({"show-options", "-v", "-t", "murvo-my_app", "set-titles-string"}).out, "#S\n");

  feed.writeLine(command("start-2", "start",
                         {{"path", project + "/sub"}, {"args", {"--session-id", "it's two"}}, {"resume", true}}));
  EXPECT_EQ(feed.resultFor("start-2")["message"], "murvo-my_app-2");
  EXPECT_TRUE(test::eventually([&] {
    auto screen = world.tmux.capturePane("=murvo-my_app-2:");
    return screen.find("claude args: --session-id it's two\n") != std::string::npos &&
           screen.find("cwd: " + project + "/sub\n") != std::string::npos;
  })) << "one word per argument, started in the given subfolder, no --continue without a transcript";

  world.home.write(fs::path(".claude/projects") / ProjectResolver::claudeProjectDirName(project) / "a.jsonl", "{}\n");
  feed.writeLine(
      command("start-3", "start", {{"path", project}, {"args", {"--session-id", "three"}}, {"resume", true}}));
  EXPECT_EQ(feed.resultFor("start-3")["message"], "murvo-my_app-3");
  EXPECT_TRUE(test::eventually([&] {
    return world.tmux.capturePane("=murvo-my_app-3:").find("claude args: --session-id three --continue") !=
           std::string::npos;
  }));

  const std::string text = "-n $(echo typed) 'literally' ; Enter";
  feed.writeLine(command("send-1", "send", {{"session", "one"}, {"text", text}}));
  auto sent = feed.resultFor("send-1");
  EXPECT_EQ(sent["ok"], true) << sent["message"];
  EXPECT_EQ(sent["message"], "");
  EXPECT_TRUE(test::eventually([&] {
    return world.tmux.capturePane("=murvo-my_app:").find("got: " + text + "\n") != std::string::npos;
  })) << world.tmux.capturePane("=murvo-my_app:");

  feed.writeLine(command("send-empty", "send", {{"session", "one"}, {"text", ""}}));
  EXPECT_EQ(feed.resultFor("send-empty")["message"], "No text");

  // The same stand-in, running outside tmux.
  test::ChildProcess outside(
      {"/bin/sh", "-c", "exec \"$0\" --session-id outside", (world.home.path() / "bin/claude").string()},
      world.environment());
  ASSERT_TRUE(test::eventually(
      [&] { return fs::exists(world.home.path() / ".claude/sessions" / (std::to_string(outside.pid()) + ".json")); }));
  feed.writeLine(command("send-outside", "send", {{"session", "outside"}, {"text", "hello"}}));
  auto refused = feed.resultFor("send-outside");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["message"], "Session isn't running in tmux – replies need tmux");

  feed.writeLine(command("kill-1", "kill", {{"session", "one"}}));
  EXPECT_EQ(feed.resultFor("kill-1")["ok"], true);
  EXPECT_TRUE(test::eventually([&] { return !world.tmux.hasSession("murvo-my_app"); }))
      << "the session's program ended, and with it its tmux session";
  EXPECT_TRUE(world.tmux.hasSession("murvo-my_app-2"));

  feed.writeLine(command("start-4", "start", {{"path", project}, {"args", {"--session-id", "four"}}}));
  EXPECT_EQ(feed.resultFor("start-4")["message"], "murvo-my_app") << "a free name is used again";
}

TEST(FeedProcess, TypedTextReachesThePaneWithoutControlCharacters) {
  FeedWorld world;
  // A stand-in that shows Claude Code's empty input box and takes its terminal's input raw, so that every byte
  // typed reaches the file as it came.
  world.home.write("bin/claude", R"(#!/bin/sh
printf '──────\n❯ \n──────\n  ? for shortcuts\n'
stty raw -echo
mkdir -p "$WAYFELL_HOME/.claude/sessions"
printf '{"pid":%s,"sessionId":"%s","cwd":"%s","kind":"interactive","status":"idle","startedAt":%s}' "$$" "$2" "$PWD" \
  $(date +%s%3N) \
  > "$WAYFELL_HOME/registry.new" && mv "$WAYFELL_HOME/registry.new" "$WAYFELL_HOME/.claude/sessions/$$.json"
cat > "$WAYFELL_HOME/typed"
)");
  fs::create_directories(world.root() + "/raw");
  auto feed = world.startFeed();
  feed.writeLine(command("start", "start", {{"path", world.root() + "/raw"}, {"args", {"--session-id", "raw"}}}));
  ASSERT_EQ(feed.resultFor("start")["ok"], true);
  auto sessions = world.home.path() / ".claude/sessions";
  ASSERT_TRUE(test::eventually([&] { return fs::exists(sessions) && !fs::is_empty(sessions); }, 60s))
      << "the stand-in is up, its terminal raw";

  feed.writeLine(command("only-controls", "send", {{"session", "raw"}, {"text", "\x1b\x07\u202E"}}));
  EXPECT_EQ(feed.resultFor("only-controls")["message"], "No text");
  std::string text =
      "a\x1b]0;t\x07"
      "b\x1b[2J"
      "c\u202E"
      "d\u009b"
      "e\tf\ng\x03h\rEND";
  feed.writeLine(command("send", "send", {{"session", "raw"}, {"text", text}}));
  EXPECT_EQ(feed.resultFor("send")["ok"], true);
  const std::string expected = "a]0;tb[2Jcde\tf\nghEND\r";
  EXPECT_TRUE(test::eventually([&] { return world.home.read("typed") == expected; }, 30s))
      << "typed: " << json(world.home.read("typed")).dump(-1, ' ', false, json::error_handler_t::replace);
}

TEST(FeedProcess, KillNeverSignalsAProcessGroup) {
  FeedWorld world;
  world.home.write(".claude/sessions/0.json", R"({"pid":0,"sessionId":"zero","cwd":"/x"})");
  auto environment = world.environment();
  environment.push_back("WAYFELL_DEMO=1");  // registry entries count without a live process
  test::ChildProcess feed({murvo::test::helperBinary(), "feed"}, environment);
  feed.writeLine(command("kill-zero", "kill", {{"session", "zero"}}));
  auto result = feed.resultFor("kill-zero");
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["message"], "");
  feed.writeLine(command("still-there", "kill"));
  EXPECT_EQ(feed.resultFor("still-there")["ok"], true) << "process 0 would have been the feed's own group";
}

TEST(FeedProcess, KillEndsOnlyTheProcessThatWroteTheRegistryEntry) {
  FeedWorld world;
  auto programs = world.home.path() / "programs";
  // A program that was given the id of a session's process that ended without taking its entry away.
  test::NamedProcess stranger(programs, "node");
  test::NamedProcess unregisteredStart(programs, "claude");
  test::NamedProcess own(programs, "claude");
  // Written after the processes started, as Claude Code writes its entry once it runs.
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count();
  struct Case {
    std::string session;
    const test::NamedProcess& process;
    std::optional<std::int64_t> startedAt;
    bool ok;
    bool signalled;
  };
  // The stale entry's session is over already: ending it succeeds and leaves the stranger alone.
  const Case cases[] = {
      {"stale", stranger, now - 3600 * 1000, true, false},
      {"without-start", unregisteredStart, std::nullopt, false, false},
      {"own", own, now, true, true},
  };
  for (const auto& c : cases) {
    json entry = {{"pid", c.process.pid()}, {"sessionId", c.session}, {"cwd", "/x"}, {"kind", "interactive"}};
    if (c.startedAt) entry["startedAt"] = *c.startedAt;
    world.home.write(".claude/sessions/" + std::to_string(c.process.pid()) + ".json", entry.dump());
  }
  auto feed = world.startFeed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    feed.writeLine(command(c.session, "kill", {{"session", c.session}}));
    auto result = feed.resultFor(c.session);
    EXPECT_EQ(result["ok"], c.ok);
    EXPECT_EQ(
        result["message"],
        c.ok ? "" : "Not ended: process " + std::to_string(c.process.pid()) + " no longer belongs to this session");
    if (c.signalled) EXPECT_TRUE(test::eventually([&] { return !ProcessUtil::isAlive(c.process.pid()); }));
    else EXPECT_TRUE(ProcessUtil::isAlive(c.process.pid())) << "not signalled";
  }
}

TEST(FeedProcess, AReplyIsTypedOnlyIntoThePaneOfTheProcessThatWroteTheRegistryEntry) {
  FeedWorld world;
  // A stand-in that shows Claude Code's empty input box and takes what is typed raw. Its entry says it started an
  // hour before it did for "stale" (written by an earlier process with the same pid) and not at all for "unstamped".
  world.home.write("bin/claude", R"SH(#!/bin/sh
printf '──────\n❯ \n──────\n  ? for shortcuts\n'
stty raw -echo
: > "$WAYFELL_HOME/typed-$2"
case "$2" in
  stale) started=",\"startedAt\":$(( $(date +%s%3N) - 3600000 ))" ;;
  unstamped) started="" ;;
  *) started=",\"startedAt\":$(date +%s%3N)" ;;
esac
mkdir -p "$WAYFELL_HOME/.claude/sessions"
printf '{"pid":%s,"sessionId":"%s","cwd":"%s","kind":"interactive","status":"idle"%s}' "$$" "$2" "$PWD" "$started" \
  > "$WAYFELL_HOME/registry-$2.new" && mv "$WAYFELL_HOME/registry-$2.new" "$WAYFELL_HOME/.claude/sessions/$$.json"
cat >> "$WAYFELL_HOME/typed-$2"
)SH");
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  const std::vector<std::string> refused{"stale", "unstamped"};
  for (const std::string& id : {std::string("stale"), std::string("unstamped"), std::string("own")}) {
    feed.writeLine(command("start " + id, "start", {{"path", world.root() + "/app"}, {"args", {"--session-id", id}}}));
    ASSERT_EQ(feed.resultFor("start " + id)["ok"], true);
    if (id != "stale") {
      ASSERT_FALSE(stateWithSession(feed, id).is_null()) << id << " is registered in its pane";
    }
  }
  // The stale entry names a process that started after it: a session that is over, which the feed never shows.
  auto staleEntryWritten = [&] {
    for (const auto& file : fs::directory_iterator(world.home.path() / ".claude/sessions"))
      if (world.home.read(fs::relative(file.path(), world.home.path())).find("\"stale\"") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(test::eventually(staleEntryWritten));
  for (const std::string& id : refused) {
    SCOPED_TRACE(id);
    feed.writeLine(command("send " + id, "send", {{"session", id}, {"text", "hi"}}));
    auto sent = feed.resultFor("send " + id);
    EXPECT_EQ(sent["ok"], false);
    EXPECT_EQ(sent["message"], "Session no longer running");
  }
  feed.writeLine(command("send own", "send", {{"session", "own"}, {"text", "hi"}}));
  EXPECT_EQ(feed.resultFor("send own")["ok"], true);
  EXPECT_TRUE(test::eventually([&] { return world.home.read("typed-own") == "hi\r"; }))
      << json(world.home.read("typed-own"));
  for (const std::string& id : refused) EXPECT_EQ(world.home.read("typed-" + id), "") << id << ": nothing typed";
}

// A conversation resumed in a second terminal runs in two processes with one session id: a reply or an end names
// the process, and reaches that one alone.
TEST(FeedProcess, ACommandForOneOfTwoProcessesOfASessionReachesThatOne) {
  FeedWorld world;
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  for (const std::string& id : {std::string("first"), std::string("second")}) {
    feed.writeLine(command(id, "start", {{"path", world.root() + "/app"}, {"args", {"--session-id", "twin"}}}));
    ASSERT_EQ(feed.resultFor(id)["ok"], true);
  }
  auto bothInTheirPanes = [](const json& m) {
    int found = 0;
    for (const auto& session : m["state"]["sessions"])
      if (session["sessionId"] == "twin" && session.contains("tmuxSession")) ++found;
    return found == 2;
  };
  json state = feed.latest("state");
  if (state.is_null() || !bothInTheirPanes(state)) state = feed.waitFor("state", bothInTheirPanes, 30s);
  std::map<std::string, std::int32_t> pidIn;  // by tmux session
  for (const auto& session : state["state"]["sessions"]) pidIn[session["tmuxSession"]] = session["pid"];
  ASSERT_EQ(pidIn.size(), 2u);
  const std::int32_t first = pidIn.at("murvo-app"), second = pidIn.at("murvo-app-2");

  for (const auto& [name, pid] : pidIn) {
    SCOPED_TRACE(name);
    feed.writeLine(command("to " + name, "send", {{"session", "twin"}, {"pid", pid}, {"text", "for " + name}}));
    EXPECT_EQ(feed.resultFor("to " + name)["ok"], true);
  }
  for (const auto& [name, pid] : pidIn) {
    EXPECT_TRUE(test::eventually([&] {
      auto screen = world.tmux.capturePane("=" + name + ":");
      return screen.find("got: for " + name + "\n") != std::string::npos;
    })) << world.tmux.capturePane("=" + name + ":");
  }
  EXPECT_EQ(world.tmux.capturePane("=murvo-app:").find("for murvo-app-2"), std::string::npos);
  EXPECT_EQ(world.tmux.capturePane("=murvo-app-2:").find("for murvo-app\n"), std::string::npos);

  feed.writeLine(command("gone", "send", {{"session", "twin"}, {"pid", 1}, {"text", "for nobody"}}));
  EXPECT_EQ(feed.resultFor("gone")["message"], "Session no longer running") << "a process the session is not in";

  feed.writeLine(command("end second", "kill", {{"session", "twin"}, {"pid", second}}));
  EXPECT_EQ(feed.resultFor("end second")["ok"], true);
  EXPECT_TRUE(test::eventually([&] { return !ProcessUtil::isAlive(second); }));
  EXPECT_TRUE(ProcessUtil::isAlive(first)) << "the first process goes on";
  EXPECT_TRUE(world.tmux.hasSession("murvo-app"));
}

// A tmux session may hold other windows and panes than the session's: the focus makes the session's window the
// current one and its pane the active one, so that a client attached to the tmux session shows the session.
TEST(FeedProcess, FocusBringsTheSessionsPaneToTheFrontOfItsTmuxSession) {
  FeedWorld world;
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  startSessionOne(world, feed);
  const std::string pane = stateWithSession(feed, "one")["tmuxPane"];
  ASSERT_TRUE(world.tmux.run({"split-window", "-t", pane, "cat"}).ok());
  ASSERT_TRUE(world.tmux.run({"new-window", "-t", "=murvo-app:", "cat"}).ok());
  auto shown = [&] { return world.tmux.run({"display-message", "-p", "-t", "=murvo-app:", "#{pane_id}"}).out; };
  ASSERT_NE(shown(), pane + "\n");

  feed.writeLine(command("focus", "focus", {{"session", "one"}}));
  EXPECT_EQ(feed.resultFor("focus")["ok"], true);
  EXPECT_EQ(shown(), pane + "\n");

  feed.writeLine(command("gone", "focus", {{"session", "one"}, {"pid", 1}}));
  EXPECT_EQ(feed.resultFor("gone")["message"], "Session no longer running");
}

// A session that the user suspended (or sent to the background) still runs, on the same terminal, while another
// program has that terminal now: here a second Claude Code session, whose prompt would take the reply.
TEST(FeedProcess, AReplyIsTypedOnlyWhileTheSessionHoldsItsTerminal) {
  FeedWorld world;
  world.home.write("stand-in/claude", test::fakeClaude);
  fs::permissions(world.home.path() / "stand-in/claude", fs::perms::owner_all);
  // "behind" runs as a background job, which stops as it reads its terminal; "front" then takes the terminal.
  world.home.write("bin/claude", R"SH(#!/bin/sh
claude="$HOME/stand-in/claude"
set -m
"$claude" --session-id behind &
tries=0
until [ -e "$WAYFELL_HOME/.claude/sessions/$!.json" ] || [ $tries -ge 600 ]; do sleep 0.05; tries=$((tries + 1)); done
exec "$claude" --session-id front
)SH");
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  feed.writeLine(command("start", "start", {{"path", world.root() + "/app"}}));
  auto started = feed.resultFor("start");
  ASSERT_EQ(started["ok"], true) << started["message"];
  std::string pane = "=" + started["message"].get<std::string>() + ":";
  ASSERT_FALSE(stateWithSession(feed, "behind").is_null());
  ASSERT_FALSE(stateWithSession(feed, "front").is_null());

  feed.writeLine(command("to behind", "send", {{"session", "behind"}, {"text", "meant for behind"}}));
  auto refused = feed.resultFor("to behind");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["message"], "Claude Code isn't in the foreground of its terminal");
  feed.writeLine(command("to front", "send", {{"session", "front"}, {"text", "meant for front"}}));
  EXPECT_EQ(feed.resultFor("to front")["ok"], true);
  ASSERT_TRUE(test::eventually([&] {
    return world.tmux.capturePane(pane).find("got: meant for front") != std::string::npos;
  })) << world.tmux.capturePane(pane);
  EXPECT_EQ(world.tmux.capturePane(pane).find("meant for behind"), std::string::npos) << "nothing typed for behind";
}

// With synchronize-panes on, tmux copies the keys sent to one pane to every pane of its window: a reply would reach
// the programs there too, a shell among them running it as a command.
TEST(FeedProcess, AReplyIsNotTypedWhereTmuxWouldCopyItToOtherPanes) {
  FeedWorld world;
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  ASSERT_NO_FATAL_FAILURE(startSessionOne(world, feed));
  std::string neighbour = (world.home.path() / "neighbour").string();
  ASSERT_TRUE(world.tmux.run({"split-window", "-t", "=murvo-app:", "cat > '" + neighbour + "'"}).ok());
  ASSERT_TRUE(world.tmux.run({"set-option", "-w", "-t", "=murvo-app:", "synchronize-panes", "on"}).ok());

  feed.writeLine(command("synchronized", "send", {{"session", "one"}, {"text", "meant for one"}}));
  auto refused = feed.resultFor("synchronized");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["message"], "tmux: sending failed");

  ASSERT_TRUE(world.tmux.run({"set-option", "-w", "-t", "=murvo-app:", "synchronize-panes", "off"}).ok());
  feed.writeLine(command("alone", "send", {{"session", "one"}, {"text", "only for one"}}));
  EXPECT_EQ(feed.resultFor("alone")["ok"], true);
  ASSERT_TRUE(test::eventually([&] {
    return world.tmux.capturePane("=murvo-app:.0").find("got: only for one") != std::string::npos;
  })) << world.tmux.capturePane("=murvo-app:.0");
  EXPECT_EQ(world.tmux.capturePane("=murvo-app:.0").find("meant for one"), std::string::npos);
  EXPECT_EQ(world.home.read("neighbour"), "") << "nothing reached the other pane";
}

// Scrolled back in its tab, the pane shows tmux's copy mode, which would take the reply's keys as its own commands:
// "q" leaves it and the rest of the line would be sent on its own.
TEST(FeedProcess, AReplyReachesClaudeCodeWholeAlsoInAPaneTheUserScrolledBack) {
  FeedWorld world;
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  ASSERT_NO_FATAL_FAILURE(startSessionOne(world, feed));
  world.tmux.run({"copy-mode", "-t", "=murvo-app:"});
  ASSERT_EQ(world.tmux.run({"display-message", "-p", "-t", "=murvo-app:", "#{pane_in_mode}"}).out, "1\n");

  feed.writeLine(command("send", "send", {{"session", "one"}, {"text", "yes, quickly"}}));
  EXPECT_EQ(feed.resultFor("send")["ok"], true);
  EXPECT_TRUE(test::eventually([&] {
    return world.tmux.capturePane("=murvo-app:").find("got: yes, quickly\n") != std::string::npos;
  })) << world.tmux.capturePane("=murvo-app:");
}

TEST(FeedProcess, TheSessionNameSearchStopsAfterOneHundredCandidates) {
  FeedWorld world;
  fs::create_directories(world.root() + "/busy");
  for (int number = 1; number <= 100; ++number) {
    auto name = number == 1 ? std::string("murvo-busy") : "murvo-busy-" + std::to_string(number);
    ASSERT_TRUE(world.tmux.run({"new-session", "-d", "-s", name, "sleep", "600"}).ok()) << name;
  }
  auto feed = world.startFeed();
  feed.writeLine(command("start-busy", "start", {{"path", world.root() + "/busy"}}));
  auto result = feed.resultFor("start-busy");
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["message"], "tmux: duplicate session: murvo-busy-100");
}

TEST(FeedProcess, AFolderNameStartsItsSessionExactlyThereAndIsNeverReadAsTmuxSyntax) {
  FeedWorld world;
  auto feed = world.startFeed();
  // tmux expands its start folder as a format: "#(…)" would run a command, "#{…}" name something else. Its
  // command parser reads a ";" at the end of an argument as the end of the command, and "\;" there as ";".
  const std::string names[] = {"#(cd;touch PWNED)", "#{pane_tty}",     "##",        "#[fg=red]", "a;", "b\\;",
                               "with  spaces",      "it's \"quoted\"", "$HOME `id`"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    std::string folder = world.root() + "/" + name;
    fs::create_directories(folder);
    feed.writeLine(command(name, "start", {{"path", folder}}));
    auto started = feed.resultFor(name);
    ASSERT_EQ(started["ok"], true) << started["message"];
    std::string session = started["message"];
    EXPECT_TRUE(test::eventually([&] {
      return world.tmux.capturePane("=" + session + ":").find("cwd: " + folder + "\n") != std::string::npos;
    })) << world.tmux.capturePane("=" + session + ":");
  }
  EXPECT_FALSE(fs::exists(world.home.path() / "PWNED"));
}

// The login shell reads Claude Code's command line: a bracket in an argument must not make it a file pattern, which
// would become the names of matching files in the folder, or (zsh, failglob) stop Claude Code from starting at all.
TEST(FeedProcess, StartArgumentsReachClaudeCodeAsSentAndNeverAsFilePatterns) {
  FeedWorld world;
  std::string folder = world.root() + "/app";
  for (const std::string file : {"opus1", "a"}) world.home.write("code/app/" + file, "");
  auto feed = world.startFeed();
  feed.writeLine(command("start", "start", {{"path", folder}, {"args", {"--model", "opus[1m]", "[ab]"}}}));
  auto started = feed.resultFor("start");
  ASSERT_EQ(started["ok"], true) << started["message"];
  std::string pane = "=" + started["message"].get<std::string>() + ":";
  EXPECT_TRUE(test::eventually([&] {
    return world.tmux.capturePane(pane).find("claude args: --model opus[1m] [ab]\n") != std::string::npos;
  })) << world.tmux.capturePane(pane);
}

TEST(FeedProcess, AReplyIsTypedOnlyWhereClaudeCodeTakesOneNotWhereAPrintedLineLooksLikeIt) {
  FeedWorld world;
  // A stand-in whose pane shows a screen of the real Claude Code, and which then takes what is typed raw.
  world.home.write("bin/claude", R"(#!/bin/sh
cat "$WAYFELL_HOME/screens/$2"
stty raw -echo
: > "$WAYFELL_HOME/typed-$2"
mkdir -p "$WAYFELL_HOME/.claude/sessions"
printf '{"pid":%s,"sessionId":"%s","cwd":"%s","kind":"interactive","status":"idle","startedAt":%s}' "$$" "$2" "$PWD" \
  $(date +%s%3N) \
  > "$WAYFELL_HOME/registry.new" && mv "$WAYFELL_HOME/registry.new" "$WAYFELL_HOME/.claude/sessions/$$.json"
cat >> "$WAYFELL_HOME/typed-$2"
)");
  fs::create_directories(world.root() + "/app");
  auto feed = world.startFeed();
  auto replyTo = [&](const std::string& id, const std::string& screen, const std::string& refusal) {
    SCOPED_TRACE(id);
    world.home.write("screens/" + id, screen);
    feed.writeLine(command("start " + id, "start", {{"path", world.root() + "/app"}, {"args", {"--session-id", id}}}));
    auto started = feed.resultFor("start " + id);
    ASSERT_EQ(started["ok"], true) << started["message"];
    std::string pane = "=" + started["message"].get<std::string>() + ":";
    ASSERT_TRUE(test::eventually([&] {
      return fs::exists(world.home.path() / ("typed-" + id)) &&
             bottomLines(world.tmux.capturePane(pane), 6) == bottomLines(screen, 6);
    })) << world.tmux.capturePane(pane);
    ASSERT_FALSE(stateWithSession(feed, id).is_null()) << "the stand-in is registered";

    feed.writeLine(command("send " + id, "send", {{"session", id}, {"text", "1"}}));
    auto sent = feed.resultFor("send " + id);
    if (refusal.empty()) {
      EXPECT_EQ(sent["ok"], true) << sent["message"];
      EXPECT_TRUE(test::eventually([&] { return world.home.read("typed-" + id) == "1\r"; }))
          << json(world.home.read("typed-" + id));
    } else {
      EXPECT_EQ(sent["ok"], false);
      EXPECT_EQ(sent["message"], refusal);
      EXPECT_EQ(world.home.read("typed-" + id), "") << "nothing typed";
    }
  };
  for (const std::string& version : test::claudeCodeVersions)
    for (const auto& [name, refusal] : test::repliesOnScreens())
      replyTo(version + "-" + name, test::claudeCodeScreen(version, name), refusal);
  // Only what the pane shows counts: the input box went out of sight (50 lines) under what was printed since.
  std::string outOfSight = "\u2500\u2500\u2500\u2500\n\u276F \n\u2500\u2500\u2500\u2500\n  ? for shortcuts\n";
  for (int line = 1; line <= 60; ++line) outOfSight += "  \u23BF  line " + std::to_string(line) + "\n";
  replyTo("box-out-of-sight", outOfSight, "Claude Code waits for an answer in its terminal");
}
