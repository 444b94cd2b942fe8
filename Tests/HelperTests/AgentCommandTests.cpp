#include <gtest/gtest.h>

#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayMachineKeys.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/ClaudeScreen.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/PhoneLink/RelayAgent.hpp"

namespace murvo {
namespace {

using std::chrono::seconds;
using Time = RelayAgent::Time;
using Kind = MobileCommand::Kind;
using Phase = RelayAgent::WrapUp::Phase;

RelaySetup testSetup(bool startStop = true, bool replies = true) {
  auto [machineKey, channelKey] = RelayMachineKeys::generate();
  RelaySetup setup;
  setup.relay = "http://127.0.0.1:9";
  setup.channel = "chan";
  setup.machineToken = "token";
  setup.machineKey = RelayCrypto::b64(machineKey);
  setup.channelKey = RelayCrypto::b64(channelKey);
  setup.epoch = 1;
  setup.allowStartStop = startStop;
  setup.allowReplies = replies;
  return setup;
}

FeedSession session(const std::string& id, const std::string& path, bool busy = false,
                    std::optional<Date> statusDate = std::nullopt) {
  return FeedSession(7, id, path, ProjectRef{std::filesystem::path(path).filename(), path}, busy, statusDate,
                     std::nullopt, std::nullopt, std::nullopt, true);
}

// The agent with the feed's operations recorded instead of carried out.
class AgentCommands : public ::testing::Test {
 protected:
  void SetUp() override { L10n::setSetting("en"); }

  RelayAgent::FeedOps recordingFeed() {
    RelayAgent::FeedOps ops;
    ops.execute = [this](const FeedCommand& c) {
      sent.push_back(std::string(rawValue(c.kind)) + ":" + c.session.value_or("") + ":" + c.text.value_or(""));
      processes.push_back(c.pid);
      if (onExecute) onExecute(c);
      return Feed::Outcome{executeOK, executeOK ? "" : executeProblem};
    };
    ops.start = [this](const FeedCommand& c) {
      sent.push_back("start:" + c.path.value_or("") + ":" + (c.resume.value_or(false) ? "resume" : "fresh"));
      return Feed::Outcome{true, "murvo-app"};
    };
    ops.hello = [] { return FeedHello{}; };
    return ops;
  }

  RelayAgent& agent(bool startStop = true, bool replies = true) {
    if (!agent_) agent_ = std::make_unique<RelayAgent>(testSetup(startStop, replies), recordingFeed());
    return *agent_;
  }

  MobileCommand command(Kind kind, std::optional<std::string> text = std::nullopt,
                        std::optional<std::int64_t> todo = std::nullopt,
                        std::optional<std::string> sessionId = std::nullopt) {
    return MobileCommand(kind, "M", "/p/app", sessionId, text, std::nullopt, todo, "phone");
  }

  FeedState running(bool busy = false) {
    FeedState state;
    state.sessions = {session("S1", "/p/app", busy), session("S2", "/p/app", busy)};
    return state;
  }
  // S1 resumed beside itself: its second process (8) is listed first, and with no status to tell the two apart it is
  // the one a command finds.
  FeedState runningTwice() {
    FeedState state = running();
    FeedSession resumed = state.sessions[0];
    resumed.pid = 8;
    state.sessions.insert(state.sessions.begin(), resumed);
    return state;
  }

  // An `end` of S1 whose wrap-up report came 10 s later, while the session waits: "/exit" is due.
  Time endWithReport(FeedState& state) {
    agent_->setLatest(state);
    agent_->execute(command(Kind::end));
    Time started = agent_->wrapUps().at("S1").since;
    LiveRecord live("S1", "/p/app", ProjectRef{"app", "/p/app"}, LiveState::waiting,
                    std::chrono::floor<seconds>(started) + seconds(20));
    live.wrapUpDoneAt = std::chrono::floor<seconds>(started) + seconds(10);
    state.lives = {live};
    return started;
  }

  test::TempHome home;
  std::vector<std::string> sent;
  std::vector<std::optional<std::int32_t>> processes;  // the process each executed command named
  bool executeOK = true;
  std::string executeProblem = "tmux: sending failed";  // what a failed command answers
  std::function<void(const FeedCommand&)> onExecute;
  std::unique_ptr<RelayAgent> agent_;
};

TEST_F(AgentCommands, AMarkFileOfOtherShapesCountsAsNoSavedPosition) {
  const char* marks[] = {
      R"({"relay":5})",
      R"({"relay":"http://127.0.0.1:9","channel":["chan"]})",
      R"({"relay":"http://127.0.0.1:9","channel":"chan","after":"7","seen":{"id":1}})",
      R"({"relay":"http://127.0.0.1:9","channel":"chan","after":1e300,"seen":[1,null,"id"]})",
      "[1]",
      "7",
  };
  for (const char* mark : marks) {
    home.write(".murvo/relay-agent.json", mark);
    EXPECT_NO_THROW(RelayAgent(testSetup(), recordingFeed())) << mark;
  }
}

TEST_F(AgentCommands, AgeIsCheckedBeforePermission) {
  RelayAgent& a = agent(false, false);
  MobileCommand c = command(Kind::reply, "hi");
  Time created = std::chrono::floor<std::chrono::milliseconds>(std::chrono::sys_time<std::chrono::duration<double>>(
      std::chrono::duration<double>(c.createdAt.secondsSinceUnix())));
  EXPECT_EQ(a.execute(c, created + seconds(121)).message, "Command was too old (over 2 minutes)");
  EXPECT_EQ(a.execute(c, created + seconds(119)).message, "Not allowed on this machine (murvo pair --start/--replies)");
}

TEST_F(AgentCommands, SessionLookup) {
  RelayAgent& a = agent();
  EXPECT_EQ(a.execute(command(Kind::reply, "hi")).message, "No running session");
  a.setLatest(running());
  EXPECT_TRUE(a.execute(command(Kind::reply, "one")).ok);
  EXPECT_TRUE(a.execute(command(Kind::reply, "two", std::nullopt, "S2")).ok);
  // A named session that no longer runs is not replaced by another one of the project.
  auto gone = a.execute(command(Kind::reply, "three", std::nullopt, "S9"));
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.message, "No running session");
  EXPECT_EQ(sent, (std::vector<std::string>{"send:S1:one", "send:S2:two"}));
}

// A command that names no session reaches the one the phone shows for the project: the session asking for a
// permission, whether its state is older or newer than that of the other session, listed before it.
TEST_F(AgentCommands, ACommandNamingNoSessionReachesTheSessionAskingForPermission) {
  const Date now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
  struct Case {
    std::string what;
    Date asked;     // when the asking session S2 changed last
    Date answered;  // when the waiting session S1 did
  };
  const Case cases[] = {{"asking after the other answered", now, now - seconds(30)},
                        {"asking before the other answered", now - seconds(30), now}};
  for (const Case& c : cases) {
    sent.clear();
    agent_.reset();
    RelayAgent& a = agent();
    FeedState state;
    state.sessions = {session("S1", "/p/app", false, c.answered), session("S2", "/p/app", false, c.asked)};
    state.lives = {LiveRecord("S2", "/p/app", ProjectRef{"app", "/p/app"}, LiveState::permission, c.asked)};
    a.setLatest(state);
    EXPECT_TRUE(a.execute(command(Kind::reply, "1")).ok) << c.what;
    EXPECT_TRUE(a.execute(command(Kind::end)).ok) << c.what;
    EXPECT_EQ(sent, (std::vector<std::string>{"send:S2:1", "send:S2:/abschluss"})) << c.what;
    EXPECT_TRUE(a.wrapUps().contains("S2")) << c.what;
  }
}

TEST_F(AgentCommands, ReplyTextIsTrimmedAndLimited) {
  RelayAgent& a = agent();
  a.setLatest(running());
  struct Case {
    std::string text;
    bool ok;
    std::string message;
  };
  const Case cases[] = {{"  \n hello \n", true, "Reply sent to app"},
                        {std::string(4000, 'x'), true, "Reply sent to app"},
                        {std::string(4001, 'x'), false, "Text too long: at most 4000 characters"},
                        {" \n\t ", false, "No text"}};
  for (const auto& c : cases) {
    auto r = a.execute(command(Kind::reply, c.text));
    EXPECT_EQ(r.ok, c.ok) << c.text.size();
    EXPECT_EQ(r.message, c.message);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "send:S1:hello");
}

TEST_F(AgentCommands, StartOnlyKnownProjects) {
  RelayAgent& a = agent();
  EXPECT_EQ(a.execute(command(Kind::start)).message, "Unknown project");
  FeedState state;
  state.folders = {{"app", "/p/app"}};
  a.setLatest(state);
  EXPECT_EQ(a.execute(command(Kind::resume)).message, "Started: app");
  EXPECT_EQ(a.execute(command(Kind::start)).message, "Started: app");
  EXPECT_EQ(sent, (std::vector<std::string>{"start:/p/app:resume", "start:/p/app:fresh"}));
}

TEST_F(AgentCommands, EndTwiceTypesOnceAndAfterFailureAgain) {
  RelayAgent& a = agent();
  FeedState state = running();
  a.setLatest(state);
  EXPECT_EQ(a.execute(command(Kind::end)).message, "app: documenting, then ending");
  auto again = a.execute(command(Kind::end));
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.message, "app is already ending");
  EXPECT_EQ(sent, std::vector<std::string>{"send:S1:/abschluss"});
  EXPECT_EQ(a.extras().ending, (std::map<std::string, std::string>{{"S1", "documenting"}}));

  // No report within 20 minutes: failed; then a new end starts over.
  a.advanceWrapUps(state, RelayAgent::currentTime() + seconds(1201));
  EXPECT_EQ(a.extras().ending.at("S1"), "failed");
  EXPECT_TRUE(a.execute(command(Kind::end)).ok);
  EXPECT_EQ(a.extras().ending.at("S1"), "documenting");
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(AgentCommands, EndNowKillsAndTheWrapUpEndsWithTheSession) {
  RelayAgent& a = agent();
  a.setLatest(running());
  EXPECT_EQ(a.execute(command(Kind::endNow)).message, "Ending app");
  EXPECT_EQ(sent, std::vector<std::string>{"kill:S1:"});
  EXPECT_EQ(a.extras().ending.at("S1"), "exiting");
  a.advanceWrapUps(FeedState{});
  EXPECT_TRUE(a.extras().ending.empty());
}

// A conversation resumed in a second terminal runs in two processes under one id: the agent acts on the one it
// found, from the wrap-up's first text to its "/exit".
TEST_F(AgentCommands, EveryCommandAndTheEndOfASessionRunningTwiceFollowTheProcessFound) {
  RelayAgent& a = agent();
  FeedState state = runningTwice();
  Time started = endWithReport(state);
  a.advanceWrapUps(state, started + seconds(90));
  for (Kind kind : {Kind::reply, Kind::status, Kind::endNow}) EXPECT_TRUE(a.execute(command(kind, "yes")).ok);
  EXPECT_EQ(sent, (std::vector<std::string>{"send:S1:/abschluss", "send:S1:/exit", "send:S1:yes", "send:S1:/murvo",
                                            "kill:S1:"}));
  EXPECT_EQ(processes, std::vector<std::optional<std::int32_t>>(5, 8));

  // Its process ended while the conversation goes on in the other one: the end is done.
  ASSERT_EQ(a.extras().ending.at("S1"), "exiting");
  state.sessions.erase(state.sessions.begin());
  a.advanceWrapUps(state, started + seconds(91));
  EXPECT_FALSE(a.extras().ending.contains("S1"));
}

// A command naming a session running twice reaches the process the phone shows for it: the one whose status
// changed last, though the feed lists it second.
TEST_F(AgentCommands, ACommandForASessionRunningTwiceReachesTheProcessThePhoneShows) {
  const Date now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
  RelayAgent& a = agent();
  FeedState state = runningTwice();
  state.sessions[0].statusDate = now - seconds(60);
  state.sessions[1].statusDate = now - seconds(5);
  a.setLatest(state);
  for (Kind kind : {Kind::reply, Kind::status}) EXPECT_TRUE(a.execute(command(kind, "yes", std::nullopt, "S1")).ok);
  EXPECT_EQ(sent, (std::vector<std::string>{"send:S1:yes", "send:S1:/murvo"}));
  EXPECT_EQ(processes, std::vector<std::optional<std::int32_t>>(2, 7));
}

TEST_F(AgentCommands, WrapUpReportAndIdleTypeExit) {
  struct Case {
    const char* name;
    int reportOffset;  // report time relative to the documenting date, seconds
    bool busy;
    bool exitTyped;
  };
  const Case cases[] = {
      {"report 3 s before the wrap-up counts", -3, false, true},
      {"report 6 s before belongs to an earlier wrap-up", -6, false, false},
      {"report in but still busy", 10, true, false},
  };
  for (const auto& c : cases) {
    sent.clear();
    agent_.reset();
    RelayAgent& a = agent();
    FeedState state = running();
    a.setLatest(state);
    ASSERT_TRUE(a.execute(command(Kind::end)).ok);
    Time started = a.wrapUps().at("S1").since;
    LiveRecord live("S1", "/p/app", ProjectRef{"app", "/p/app"}, LiveState::working,
                    std::chrono::floor<seconds>(started));
    live.wrapUpDoneAt = std::chrono::floor<seconds>(started) + seconds(c.reportOffset);
    state.lives = {live};
    state.sessions[0].busy = c.busy;
    state.sessions[0].statusDate = std::chrono::floor<seconds>(started) + seconds(60);
    a.advanceWrapUps(state, started + seconds(90));
    bool typed = std::find(sent.begin(), sent.end(), "send:S1:/exit") != sent.end();
    EXPECT_EQ(typed, c.exitTyped) << c.name;
    EXPECT_EQ(a.wrapUps().at("S1").phase, c.exitTyped ? Phase::exiting : Phase::documenting) << c.name;
  }
}

TEST_F(AgentCommands, WrapUpTimeLimits) {
  RelayAgent& a = agent();
  FeedState state = running();
  a.setLatest(state);
  a.execute(command(Kind::endNow));
  Time t = a.wrapUps().at("S1").since;
  a.advanceWrapUps(state, t + seconds(30));
  EXPECT_EQ(a.wrapUps().at("S1").phase, Phase::exiting);
  a.advanceWrapUps(state, t + seconds(31));
  EXPECT_EQ(a.wrapUps().at("S1").phase, Phase::failed);
  Time failedAt = a.wrapUps().at("S1").since;
  a.advanceWrapUps(state, failedAt + seconds(600));
  EXPECT_EQ(a.wrapUps().count("S1"), 1u);
  a.advanceWrapUps(state, failedAt + seconds(601));
  EXPECT_EQ(a.wrapUps().count("S1"), 0u);
}

TEST_F(AgentCommands, FailedExitTurnsTheWrapUpFailed) {
  RelayAgent& a = agent();
  FeedState state = running();
  Time started = endWithReport(state);
  executeOK = false;
  a.advanceWrapUps(state, started + seconds(30));
  EXPECT_EQ(a.wrapUps().at("S1").phase, Phase::failed);
}

TEST_F(AgentCommands, DecisionOnAReplacedWrapUpIsDropped) {
  RelayAgent& a = agent();
  FeedState state = running();
  Time started = endWithReport(state);
  // While "/exit" is typed (and fails), the phone ends the session at once: its new entry stays.
  executeOK = false;
  onExecute = [&](const FeedCommand& c) {
    if (c.text == "/exit") {
      onExecute = nullptr;
      executeOK = true;
      a.execute(command(Kind::endNow));
      executeOK = false;
    }
  };
  a.advanceWrapUps(state, started + seconds(30));
  EXPECT_EQ(a.wrapUps().at("S1").phase, Phase::exiting);
}

TEST_F(AgentCommands, CompactWaitsUntilTheSessionIsIdle) {
  RelayAgent& a = agent();
  a.setLatest(running(true));
  EXPECT_EQ(a.execute(command(Kind::compact)).message, "app: /compact as soon as the session waits");
  EXPECT_EQ(a.execute(command(Kind::compact)).ok, true);
  EXPECT_EQ(a.extras().compactQueued, std::set<std::string>{"S1"});
  a.advanceCompacts(running(true));
  EXPECT_TRUE(sent.empty());
  a.advanceCompacts(running(false));
  EXPECT_EQ(sent, std::vector<std::string>{"send:S1:/compact"});
  EXPECT_TRUE(a.compacts().empty());
  // A session that ends first drops its queued compaction.
  a.execute(command(Kind::compact));
  a.advanceCompacts(FeedState{});
  EXPECT_TRUE(a.compacts().empty());
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(AgentCommands, CompactWaitsForAnOpenQuestionAndReachesTheProcessItWasAskedFor) {
  RelayAgent& a = agent();
  FeedState state = runningTwice();
  a.setLatest(state);
  ASSERT_TRUE(a.execute(command(Kind::compact)).ok);
  EXPECT_EQ(a.compacts(), (std::map<std::string, std::int32_t>{{"S1", 8}}));

  // Claude Code asks for an approval in that process: it did not take the command, which stays queued.
  executeOK = false;
  executeProblem = ClaudeScreen::questionOpen();
  a.advanceCompacts(state);
  EXPECT_EQ(a.compacts().size(), 1u) << "a compaction refused at a question is not dropped";
  EXPECT_EQ(a.extras().compactQueued, std::set<std::string>{"S1"});

  // The question answered, the next pass types it into the same process, wherever the feed now lists it.
  executeOK = true;
  std::swap(state.sessions[0], state.sessions[1]);
  a.advanceCompacts(state);
  EXPECT_EQ(sent, (std::vector<std::string>{"send:S1:/compact", "send:S1:/compact"}));
  EXPECT_EQ(processes, (std::vector<std::optional<std::int32_t>>{8, 8}));
  EXPECT_TRUE(a.compacts().empty());

  // Any other failure ends the request, as before.
  a.execute(command(Kind::compact));
  executeOK = false;
  executeProblem = "tmux: sending failed";
  a.advanceCompacts(state);
  EXPECT_TRUE(a.compacts().empty());
}

// A digit from the phone answers the approval request the phone showed. Made before the request open now had opened,
// it would answer that one instead, and is not typed. Other text waits in the input box and goes as before.
TEST_F(AgentCommands, ADigitMadeBeforeTheOpenApprovalRequestOpenedIsNotTyped) {
  Date opened = std::chrono::floor<seconds>(std::chrono::system_clock::now()) - seconds(5);
  FeedState told = running();  // the hook's notification told the request
  told.sessions[0].statusDate = opened;
  told.lives = {LiveRecord("S1", "/p/app", ProjectRef{"app", "/p/app"}, LiveState::permission, opened)};
  FeedState registered = running();  // only Claude Code's registry tells it yet
  registered.sessions[0].statusDate = opened;
  registered.sessions[0].waitingFor = "permission prompt";
  struct Case {
    const char* text;
    seconds made;  // from the request's opening
    bool typed;
  } cases[] = {{"1", seconds(-5), false}, {"yes", seconds(-5), true}, {"1", seconds(2), true}};
  for (const FeedState& state : {told, registered}) {
    sent.clear();
    agent_.reset();
    RelayAgent& a = agent();
    a.setLatest(state);
    for (const Case& each : cases) {
      SCOPED_TRACE(std::string(each.text) + " made " + std::to_string(each.made.count()) + " s");
      MobileCommand reply = command(Kind::reply, each.text);
      reply.createdAt = MobileDate(opened + each.made);
      MobileResult result = a.execute(reply);
      EXPECT_EQ(result.ok, each.typed) << result.message;
      if (!each.typed) {
        EXPECT_EQ(result.message, "Another approval request is open now \u2013 nothing was typed");
      }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"send:S1:yes", "send:S1:1"}));
  }
}

TEST_F(AgentCommands, StatusTypesTheStatusSkill) {
  RelayAgent& a = agent();
  a.setLatest(running());
  EXPECT_EQ(a.execute(command(Kind::status)).message, "app: status requested");
  EXPECT_EQ(sent, std::vector<std::string>{"send:S1:/murvo"});
  executeOK = false;
  EXPECT_EQ(a.execute(command(Kind::status)).message, "tmux: sending failed");
}

TEST_F(AgentCommands, TodoChangesOnKnownProjects) {
  RelayAgent& a = agent();
  ProjectRef project = ProjectResolver::resolve("/p/app", {});
  EXPECT_EQ(a.execute(command(Kind::todoAdd, "write tests")).message, "Unknown project");
  FeedState state;
  state.statuses = {ProjectStatus(project)};
  a.setLatest(state);

  EXPECT_EQ(a.execute(command(Kind::todoAdd, "  ")).message, "No text");
  EXPECT_FALSE(StatusStore::load(project));  // nothing changed, nothing saved
  EXPECT_EQ(a.execute(command(Kind::todoAdd, "!write tests")).message, "Todos of app changed");
  auto saved = StatusStore::load(project);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->todos.size(), 1u);
  EXPECT_TRUE(saved->todos[0].important);

  EXPECT_TRUE(a.execute(command(Kind::todoToggle, std::nullopt, 1)).ok);
  EXPECT_EQ(StatusStore::load(project)->todos[0].state, TodoState::done);
  EXPECT_TRUE(a.execute(command(Kind::todoToggle, std::nullopt, 1)).ok);
  EXPECT_EQ(StatusStore::load(project)->todos[0].state, TodoState::open);
  EXPECT_EQ(a.execute(command(Kind::todoToggle)).message, "No item #0 in the todo list");
  EXPECT_FALSE(a.execute(command(Kind::todoRemove, std::nullopt, 5)).ok);
  EXPECT_TRUE(a.execute(command(Kind::todoRemove, std::nullopt, 1)).ok);
  EXPECT_TRUE(StatusStore::load(project)->todos.empty());
}

}  // namespace
}  // namespace murvo
