// The ssh feed link with stand-ins for ssh: a script that prints given error output and ends with a given status,
// and one that runs the real helper's feed over the link's pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "ModelTestSupport.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Model/RemoteLink.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Every read goes into the caller's splitter, so an unfinished line carries over to the next call
// with the same splitter. The views are copied into strings, so the result does not depend on how
// long a view stays valid.
std::vector<std::string> split(LineSplitter& splitter, const std::vector<std::string>& reads) {
  std::vector<std::string> lines;
  for (const std::string& read : reads) splitter.append(read, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// Filled by the handlers that link() installs. It keeps the order within each kind of event but
// not between kinds, so a test about the order across kinds needs handlers of its own.
struct Report {
  std::vector<FeedHello> hellos;
  std::vector<FeedState> states;
  std::vector<std::pair<int, std::string>> exits;
};

// The handlers made in link() capture this fixture and write to its report, so a link must not
// outlive the fixture. The tests keep their links as locals of the test body, which are gone
// before the fixture is.
struct LinkTest : ::testing::Test {
  test::TempHome home;
  test::ScopedEnv env;
  Report report;

  LinkTest() {
    test::application();
    // The helper that feedSsh() runs inherits this environment. Its tmux sockets are looked up
    // under the test's home, and without TMUX it does not take itself to be inside a tmux session
    // that the tests were started from.
    env.set("TMUX_TMPDIR", home.path().string());
    env.set("TMUX", std::nullopt);
  }
  // A stand-in for ssh: records its arguments, writes `errors` to standard error, ends with `code`.
  std::string failingSsh(const std::string& errors, int code) {
    // The text goes through a file rather than into the script, so quotes, line breaks and length
    // need no escaping for the shell.
    home.write("errors.txt", errors);
    // printf repeats its format for each argument, so args.txt holds one argument per line and
    // shows where each one began and ended.
    return script("ssh-failing", "printf '%s\\n' \"$@\" > \"" + file("args.txt") + "\"\ncat \"" + file("errors.txt") +
                                     "\" >&2\nexit " + std::to_string(code) + "\n");
  }
  // A stand-in for ssh that runs the real helper's feed in the test's home.
  std::string feedSsh() {
    // With exec the helper takes the shell's place and holds the link's pipes itself, so it sees
    // the end of its input directly. The arguments meant for ssh are ignored.
    return script("ssh-feed", std::string("exec \"") + murvo::test::helperBinary() + "\" feed\n");
  }
  // Returns the path to use as the ssh program. The file needs its execute permission, since the
  // link launches it by that path.
  std::string script(const std::string& name, const std::string& body) {
    home.write(name, "#!/bin/sh\n" + body);
    fs::permissions(home.path() / name, fs::perms::owner_all);
    return file(name);
  }
  std::string file(const std::string& name) const { return (home.path() / name).string(); }
  // The link comes back with its handlers set but not started, so a test can replace the handlers
  // or call stop() before anything is reported.
  std::unique_ptr<SshLink> link(const std::string& program, const std::string& host = "dev-box",
                                std::shared_ptr<FeedDelivery> delivery = nullptr) {
    auto made = std::make_unique<SshLink>(host, program, std::move(delivery));
    FeedLink::Handlers handlers;
    handlers.hello = [this](const FeedHello& hello) { report.hellos.push_back(hello); };
    handlers.state = [this](const FeedState& state) { report.states.push_back(state); };
    handlers.exit = [this](int code, const std::string& errors) { report.exits.emplace_back(code, errors); };
    made->setHandlers(handlers);
    return made;
  }
};

}  // namespace

TEST(LineSplitter, CutsLinesAcrossReadsAndDropsOverlongOnesWhole) {
  // The limit of 10 counts the bytes of a line without its newline: ten digits pass below and
  // eleven do not.
  LineSplitter splitter(10);
  // The "c" completes the "ab" of the first read, and "de" waits for the "f" of the third. The two
  // newlines in a row give an empty line, which is delivered and not swallowed.
  EXPECT_EQ(split(splitter, {"ab", "c\nde", "f\n\ngh\n"}), (std::vector<std::string>{"abc", "def", "", "gh"}));
  EXPECT_EQ(split(splitter, {"0123456789\n"}), (std::vector<std::string>{"0123456789"})) << "exactly the limit";

  // A line of 15 bytes in three reads: dropped, and never held past the limit.
  EXPECT_TRUE(split(splitter, {"01234"}).empty());
  // Five bytes are held and six more arrive, which makes 11. The held part is thrown away at once,
  // although the end of the line has not come yet.
  EXPECT_TRUE(split(splitter, {"56789X"}).empty());
  EXPECT_EQ(splitter.buffered(), 0u);
  // The rest of the dropped line, "YZZZ", is skipped up to its newline. Without that memory it
  // would come out as a line of its own.
  EXPECT_EQ(split(splitter, {"YZZZ\nnext\n"}), (std::vector<std::string>{"next"}));
  // The count is of lines, not reads: the long line came in three pieces and counts once.
  EXPECT_EQ(splitter.dropped(), 1u);
  EXPECT_EQ(split(splitter, {"0123456789ABC\nok\n"}), (std::vector<std::string>{"ok"})) << "too long inside one read";
  EXPECT_EQ(split(splitter, {"tail"}), (std::vector<std::string>{}));
  // A last piece without a newline is held, not delivered, until a later read completes it.
  EXPECT_EQ(splitter.buffered(), 4u);
  EXPECT_EQ(maxFeedLine, 16u << 20);
}

TEST(SshArguments, NoQuestionsTimeOutsKeepAlivesAndTheHostAfterTheEndOfOptions) {
  // The host looks like an option on purpose. After "--" ssh takes it as a host name, while before
  // it the text would set a ProxyCommand and run a program. BatchMode matters because nobody could
  // answer a password prompt here, and three unanswered keep-alives 15 seconds apart end a dead
  // connection.
  EXPECT_EQ(sshArguments("-oProxyCommand=x"),
            (std::vector<std::string>{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o", "ServerAliveInterval=15",
                                      "-o", "ServerAliveCountMax=3", "-o", "StrictHostKeyChecking=accept-new", "--",
                                      "-oProxyCommand=x"}));
}

TEST_F(LinkTest, TheEndOfSshIsReportedWithItsStatusAndTheLastOfItsErrors) {
  // 31 bytes of warning, 5000 of filler and 12 at the end make 5043. The last 2000 are therefore
  // 1988 times "e" and the closing "\nlast words\n", so the warning is gone and the final newline
  // is kept.
  std::string errors = "Warning: Permanently added 'x'\n" + std::string(5000, 'e') + "\nlast words\n";
  auto failing = link(failingSsh(errors, 255), "dev@box");
  failing->start();
  ASSERT_TRUE(test::waitUntil([&] { return !report.exits.empty(); }));
  ASSERT_EQ(report.exits.size(), 1u);
  EXPECT_EQ(report.exits[0].first, 255);
  EXPECT_EQ(report.exits[0].second, errors.substr(errors.size() - 2000));
  // The link puts -T before the shared arguments and the remote command after the host as a single
  // argument. $HOME arrives here unexpanded: it is for the server's shell to fill in, as the home
  // there may differ.
  EXPECT_EQ(home.read("args.txt"),
            "-T\n-o\nBatchMode=yes\n-o\nConnectTimeout=10\n-o\nServerAliveInterval=15\n-o\nServerAliveCountMax=3\n-o\n"
            "StrictHostKeyChecking=accept-new\n--\ndev@box\nexec \"$HOME/.murvo/bin/murvo\" feed\n");
  EXPECT_FALSE(failing->send(FeedCommand(FeedCommand::Kind::kill), {})) << "its program has ended";
  EXPECT_TRUE(report.hellos.empty());
}

TEST_F(LinkTest, ALaunchFailureIsReportedEvenForAStoppedLink) {
  auto missing = link(file("no-such-ssh"));
  // Stopping first must not silence the failure to launch, otherwise a caller would wait for an
  // end that is not reported.
  missing->stop();
  missing->start();
  ASSERT_TRUE(test::waitUntil([&] { return !report.exits.empty(); }));
  // A program that could not be started has no exit status, so -1 stands in its place and the text
  // names the program and the system's reason.
  EXPECT_EQ(report.exits[0], (std::pair<int, std::string>{-1, file("no-such-ssh") + ": No such file or directory"}));
  EXPECT_EQ(classifyLinkEnd(-1, report.exits[0].second).kind, ServerLinkStatus::Kind::problem);
}

TEST_F(LinkTest, TheHelpersFeedComesThroughAndAnswersCommands) {
  test::ScopedLanguage language("en");
  auto feed = link(feedSsh());
  feed->start();
  ASSERT_TRUE(test::waitUntil([&] { return !report.states.empty(); }));
  // The wait was for a state, so this also shows that the hello was handled by the time the first
  // state was.
  ASSERT_EQ(report.hellos.size(), 1u);
  EXPECT_EQ(report.hellos[0].protocolVersion, 1);
  EXPECT_EQ(report.hellos[0].home, home.path().string());

  std::vector<FeedResult> results;
  // The helper runs its own "version" command, and what that prints comes back as the message of
  // the result.
  FeedCommand version(FeedCommand::Kind::murvo, std::nullopt, std::nullopt, std::nullopt,
                      std::vector<std::string>{"version"});
  ASSERT_TRUE(feed->send(version, [&](const FeedResult& result) { results.push_back(result); }));
  ASSERT_TRUE(feed->send(FeedCommand(FeedCommand::Kind::kill, std::string("nobody")), {})) << "no completion needed";
  ASSERT_TRUE(test::waitUntil([&] { return !results.empty(); }));
  // The result carries the id of its command. The kill was sent without a completion, so its
  // answer adds nothing here.
  EXPECT_EQ(results, (std::vector<FeedResult>{{version.id, true, "0.17.0"}}));

  // Stopped: the helper ends with its input's end, and nothing more is reported.
  feed->stop();
  EXPECT_FALSE(feed->send(version, {}));
  // Events keep running for half a second, so an exit report that was merely late would still be
  // caught.
  EXPECT_TRUE(test::runEventsThroughout([&] { return report.exits.empty(); }, 500ms));
}

TEST_F(LinkTest, TheHubShowsARefusedLoginFromRealSshEnds) {
  test::ScopedLanguage language("en");
  // The hub reads this variable through the lambda, so time moves only where the test adds to it,
  // and the waits below are exact whatever the real run takes.
  Instant clock{std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now())};
  RemoteHub hub({.clock = [&] { return clock; },
                 .links = sshLinks(failingSsh("dev@box: Permission denied (publickey).\n", 255))});
  hub.sync({ServerConfig{"S", "dev@box", "", true, true}});
  EXPECT_EQ(hub.statusOf("S").kind, ServerLinkStatus::Kind::connecting);
  ASSERT_TRUE(test::waitUntil([&] { return hub.statusOf("S").kind != ServerLinkStatus::Kind::connecting; }));
  EXPECT_EQ(hub.statusOf("S").kind, ServerLinkStatus::Kind::authFailed);
  // A refused login is tried again after 300 seconds. At 299 a sync() leaves the status as it is,
  // and the one further second below lets the next sync() connect.
  clock += 299s;
  hub.sync({ServerConfig{"S", "dev@box", "", true, true}});
  EXPECT_EQ(hub.statusOf("S").kind, ServerLinkStatus::Kind::authFailed);
  clock += 1s;
  hub.sync({ServerConfig{"S", "dev@box", "", true, true}});
  EXPECT_EQ(hub.statusOf("S").kind, ServerLinkStatus::Kind::connecting);
}

TEST_F(LinkTest, ACommandToAFeedThatNeverAnswersFailsAfterTheTimeOutAndSaysSo) {
  test::ScopedLanguage language("en");
  FeedHello hello;
  hello.protocolVersion = FeedProtocol::version;
  // The hello is all this server says. The cat that follows keeps the link open and stores the
  // commands, so the hub counts as connected but gets no results.
  home.write("hello.txt", FeedMessage::makeHello(hello).encode() + "\n");
  // Takes every command and answers none.
  auto silent = script("ssh-silent", "cat \"" + file("hello.txt") + "\"\nexec cat > \"" + file("commands") + "\"\n");
  RemoteHub hub({.links = sshLinks(silent), .requestTimeout = 300ms});
  hub.sync({ServerConfig{"S", "dev-box", "", true, true}});
  ASSERT_TRUE(test::waitUntil([&] { return hub.isConnected("S"); }));

  // The list is empty rather than absent, and the fourth argument is the project folder.
  FeedCommand todos(FeedCommand::Kind::todos, std::nullopt, std::nullopt, "/srv/app", std::nullopt, std::nullopt,
                    std::nullopt, std::vector<TodoItem>{});
  std::vector<FeedResult> results;
  ASSERT_TRUE(hub.send(todos, "S", [&](const FeedResult& result) { results.push_back(result); }));
  ASSERT_TRUE(test::waitUntil([&] { return !results.empty(); }));
  // This result is made on the hub's side: it has the command's id, ok is false, and the text is
  // in the language set above.
  EXPECT_EQ(results, (std::vector<FeedResult>{{todos.id, false, "The server did not answer in time"}}));
  // A time-out does not mean that the command was lost. It had reached the server, so a caller
  // must not conclude that nothing was done there.
  EXPECT_NE(home.read("commands").find(todos.id), std::string::npos) << "the feed had the command";
}

TEST_F(LinkTest, AStateOvertakenByANewerOneBeforeTheMainThreadTookItIsSkipped) {
  std::string lines = FeedMessage::makeHello(FeedHello{}).encode() + "\n";
  // The session ids s1 to s30 tell the states apart, so the last one can be recognised below.
  for (int i = 1; i <= 30; ++i) {
    FeedState state;
    state.sessions.push_back(FeedSession(7, "s" + std::to_string(i), "/srv/a", ProjectRef{"a", "/srv/a"}, false,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, false));
    lines += FeedMessage::makeState(state).encode() + "\n";
  }
  home.write("feed.txt", lines);
  // The marker file is created only after cat has written every line. The sleep then keeps the
  // program alive, so the link does not end while the states are being checked.
  auto fast =
      link(script("ssh-fast", "cat \"" + file("feed.txt") + "\"\n: > \"" + file("sent") + "\"\nexec sleep 30\n"));
  fast->start();
  // The main thread is busy (it runs no events) until the server has sent all thirty.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(file("sent")); }, 30s));
  // Events run only from here on, when the whole feed has already been written.
  EXPECT_TRUE(test::waitUntil([&] {
    return !report.states.empty() && report.states.back().sessions.at(0).sessionId == "s30";
  })) << "the newest state is never skipped";
  ASSERT_EQ(report.hellos.size(), 1u);
  // At least one state was skipped. How many depends on timing, so only the upper bound is
  // checked.
  ASSERT_LT(report.states.size(), 30u);
}

namespace {

// The number ends up in the session id, which lets a handler tell which state it was given.
FeedMessage numberedState(int number) {
  FeedState state;
  state.sessions.push_back(FeedSession(7, "s" + std::to_string(number), "/srv/a", ProjectRef{"a", "/srv/a"}, false,
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, false));
  return FeedMessage::makeState(state);
}

}  // namespace

TEST_F(LinkTest, MessagesHandedOverTogetherKeepTheOrderOfTheirLines) {
  // The command is made before the feed file because its id must stand in the prepared result
  // line, or the link could not match the answer to its completion.
  FeedCommand command(FeedCommand::Kind::kill, std::string("nobody"));
  std::string lines = FeedMessage::makeHello(FeedHello{}).encode() + "\n" + numberedState(1).encode() + "\n" +
                      FeedMessage::makeResult({command.id, true, "done"}).encode() + "\n" + numberedState(2).encode() +
                      "\n" + FeedMessage::ping().encode() + "\n" + numberedState(3).encode() + "\n";
  home.write("feed.txt", lines);
  auto feed = link(script("ssh-ordered", "read command\ncat \"" + file("feed.txt") + "\"\nexec sleep 30\n"), "dev-box",
                   std::make_shared<FeedDelivery>(50ms));
  std::vector<std::string> handled;
  FeedLink::Handlers handlers;
  handlers.hello = [&](const FeedHello&) { handled.push_back("hello"); };
  handlers.state = [&](const FeedState& state) { handled.push_back(state.sessions.at(0).sessionId); };
  // These replace the handlers from link(), so that hellos, states and the result all land in one
  // list and their order can be compared.
  feed->setHandlers(handlers);
  feed->start();
  ASSERT_TRUE(feed->send(command, [&](const FeedResult&) { handled.push_back("result"); }));
  // The newest state is not skipped, so "s3" is a dependable sign that everything before it has
  // been handled or passed over.
  ASSERT_TRUE(test::waitUntil([&] { return !handled.empty() && handled.back() == "s3"; }));
  // States that a newer one overtook may be skipped; whatever is handled comes in the order of the lines.
  const std::vector<std::string> lineOrder = {"hello", "s1", "result", "s2", "s3"};
  // Each event becomes its place in the order of the lines: hello, result, s3 gives 0, 2, 4, which
  // is rising and therefore allowed.
  std::vector<std::size_t> places;
  for (const std::string& event : handled)
    places.push_back(std::find(lineOrder.begin(), lineOrder.end(), event) - lineOrder.begin());
  // is_sorted accepts equal neighbours, so the second check is what rules out an event handled
  // twice.
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end()) &&
              std::adjacent_find(places.begin(), places.end()) == places.end())
      << testing::PrintToString(handled);
  EXPECT_EQ(handled.front(), "hello");
  // Unlike a state, a result may not be skipped: a caller waits for it.
  EXPECT_EQ(std::count(handled.begin(), handled.end(), "result"), 1);
}

TEST_F(LinkTest, AResultComesAtOnceWithTheStatesBeforeItWhileStatesWaitForOthers) {
  FeedCommand command(FeedCommand::Kind::kill, std::string("nobody"));
  home.write("hello.txt", FeedMessage::makeHello(FeedHello{}).encode() + "\n");
  home.write("answer.txt",
             numberedState(1).encode() + "\n" + FeedMessage::makeResult({command.id, true, "done"}).encode() + "\n");
  // States alone would wait an hour for other servers.
  auto feed = link(script("ssh-answering", "cat \"" + file("hello.txt") + "\"\nread command\ncat \"" +
                                               file("answer.txt") + "\"\nexec sleep 30\n"),
                   "dev-box", std::make_shared<FeedDelivery>(std::chrono::hours(1)));
  // The hello is sent at once and the answer only after a command was read, so the hello has to
  // get through without waiting for the hour.
  feed->start();
  ASSERT_TRUE(test::waitUntil([&] { return !report.hellos.empty(); }));
  std::optional<std::size_t> statesAtResult;
  // The number is taken inside the completion. Counting after the wait would not show whether the
  // state came before the result or after it.
  ASSERT_TRUE(feed->send(command, [&](const FeedResult&) { statesAtResult = report.states.size(); }));
  ASSERT_TRUE(test::waitUntil([&] { return statesAtResult.has_value(); }));
  // A state still held back for the hour would make this 0. The result takes the waiting state
  // along and is handled after it.
  EXPECT_EQ(statesAtResult, 1u) << "the state before the result is handled before it";
  EXPECT_EQ(report.states.at(0).sessions.at(0).sessionId, "s1");
}
