// The phone's commands on the desktop: each kind through the model's own actions, with its checks and texts.
#include <gtest/gtest.h>

#include "Skiffwatch/Model/PhoneCommandRunner.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "SkiffwatchActionsTests/ActionsFixture.hpp"
#include "Support/LockHolder.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using CommandKind = MobileCommand::Kind;
using PhaseKind = WrapUp::Phase::Kind;

namespace {

struct PhoneCommands : test::ActionsFixture {
  std::unique_ptr<PhoneCommandRunner> runner;

  void begin(bool withSession = true) {
    start(withSession);
    runner = std::make_unique<PhoneCommandRunner>();
    runner->setModel(model.get());
  }
  MobileCommand command(CommandKind kind, std::optional<std::string> text = std::nullopt,
                        std::optional<std::int64_t> todo = std::nullopt, std::optional<std::string> project = {}) {
    MobileCommand made(kind, model->phoneSnapshot().macId(), project.value_or(app()), std::nullopt, std::move(text),
                       std::nullopt, todo, "phone");
    made.createdAt = MobileDate(clock);
    return made;
  }
  // The answer, once the command's action has ended.
  MobileResult run(const MobileCommand& made) {
    std::optional<MobileResult> result;
    runner->execute(made, [&](MobileResult answer) {
      EXPECT_FALSE(result) << "one answer per command";
      result = std::move(answer);
    });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    settle(*model);
    return result.value_or(MobileResult{made.id, false, "no answer", MobileDate::now()});
  }
  // A server "S" whose session runs under the id of this computer's session "s1".
  void runTheSameIdOnAServer() {
    configure([&](WayfellConfig& c) { c.servers = {ServerConfig{"S", "dev-box", "Dev", true, true}}; });
    model->settings().setConfig(WayfellConfig::load());
    model->remote().sync(model->settings().config().servers);
    FeedSession namesake(4242, "s1", "/srv/app", ProjectRef{"app", "/srv/app"}, false, std::nullopt, std::nullopt,
                         std::nullopt, "/dev/pts/3", false);
    namesake.tmuxSession = "murvo-app";
    namesake.tmuxPane = "%1";
    FeedState state;
    state.sessions.push_back(namesake);
    links.hello("dev-box");
    links.state("dev-box", state);
    settle(*model);
    ASSERT_EQ(model->projects().items().size(), 2u);
  }
  // What the server's "s1" was sent: the texts typed, and "kill" for an end at once.
  std::vector<std::string> sentToServer() {
    std::vector<std::string> sent;
    for (const auto& line : links.lines("dev-box")) {
      auto feed = FeedCommand::decode(line);
      if (feed && feed->session == "s1") sent.push_back(feed->kind == FeedCommand::Kind::kill ? "kill" : *feed->text);
    }
    return sent;
  }
  std::vector<TodoItem> todos() const {
    auto status = StatusStore::load(ProjectRef{"app", app()});
    return status ? status->todos : std::vector<TodoItem>{};
  }
  void setTodos(std::vector<std::pair<std::string, TodoState>> items) {
    TodoStore::update(ProjectRef{"app", app()}, [&](std::vector<TodoItem>& list) {
      for (const auto& [text, state] : items) {
        TodoStore::add({text}, list);
        TodoStore::set({list.back().id}, state, list);
      }
    });
    model->refreshFast();
    settle(*model);
  }
};

}  // namespace

TEST_F(PhoneCommands, AReplyIsTypedIntoItsSessionWithinItsLengthInCharacters) {
  begin();
  MobileResult sent = run(command(CommandKind::reply, "  yes, go on \n"));
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.message, "Sent to app");
  EXPECT_EQ(typedTexts(), std::vector<std::string>{"yes, go on"});

  std::string longest;
  for (int i = 0; i < 4000; ++i) longest += "\u00e9";  // 4000 characters, 8000 bytes
  EXPECT_TRUE(run(command(CommandKind::reply, longest)).ok);
  struct Case {
    std::string text;
    const char* why;
    std::string message;
  } refused[] = {{" \n\t ", "only blanks", "No text"},
                 {longest + "x", "4001 characters", "Text too long: at most 4000 characters"},
                 {"", "empty", "No text"}};
  for (const auto& each : refused) {
    MobileResult result = run(command(CommandKind::reply, each.text));
    EXPECT_FALSE(result.ok) << each.why;
    EXPECT_EQ(result.message, each.message) << each.why;
  }
  EXPECT_EQ(typedTexts().size(), 2u);
}

// A digit from the phone answers the approval request the phone showed. Made before the request open now had opened,
// it would answer that one instead, and is not typed. Other text waits in the input box and goes as before.
TEST_F(PhoneCommands, ADigitMadeBeforeTheOpenApprovalRequestOpenedIsNotTyped) {
  begin();
  claudeEntry(claude.pid(), "s1", app(), "waiting", clock - 5s, test::realNow(), "permission prompt");
  model->refreshFast();
  settle(*model);
  ASSERT_EQ(session().state, LiveState::permission);
  struct Case {
    const char* text;
    std::chrono::seconds made;  // from now
    bool typed;
  } cases[] = {{"1", -10s, false}, {"yes", -10s, true}, {"1", -2s, true}};
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.text) + " made " + std::to_string(each.made.count()) + " s");
    MobileCommand reply = command(CommandKind::reply, each.text);
    reply.createdAt = MobileDate(clock + each.made);
    MobileResult result = run(reply);
    EXPECT_EQ(result.ok, each.typed) << result.message;
    if (!each.typed) {
      EXPECT_EQ(result.message, "Another approval request is open now \u2013 nothing was typed");
    }
  }
  EXPECT_EQ(typedTexts(), (std::vector<std::string>{"yes", "1"}));
}

TEST_F(PhoneCommands, AReplyReachesTheSessionWithoutTheControlCharactersItCarried) {
  begin();
  // ^C, the end of a bracketed paste, a clipboard write, a carriage return and ^D; tab and line feed stay.
  MobileResult sent =
      run(command(CommandKind::reply, "yes\x03\x1b[201~ go\x1b]52;c;ZXZpbA==\x07\r\x04\ton\nnext\u009b2J"));
  EXPECT_TRUE(sent.ok) << sent.message;
  EXPECT_EQ(typedTexts(), std::vector<std::string>{"yes[201~ go]52;c;ZXZpbA==\ton\nnext2J"});
  EXPECT_EQ(run(command(CommandKind::reply, "\x03\x04\r")).message, "No text") << "nothing left to type";
  EXPECT_EQ(typedTexts().size(), 1u);
}

TEST_F(PhoneCommands, AgeIsCheckedFirstAndPermissionsGateTheirKinds) {
  begin();
  MobileCommand old = command(CommandKind::reply, "hi", std::nullopt, "/nowhere");
  old.createdAt = MobileDate(clock - 121s);
  EXPECT_EQ(run(old).message, "Command expired (older than 2 min)");
  MobileCommand recent = command(CommandKind::reply, "hi");
  recent.createdAt = MobileDate(clock - 119s);
  EXPECT_TRUE(run(recent).ok);

  WayfellConfig config = model->settings().config();
  config.mobile.allowReplies = false;
  model->settings().setConfig(config);
  for (CommandKind kind : {CommandKind::reply, CommandKind::status, CommandKind::compact, CommandKind::todoAdd}) {
    EXPECT_EQ(run(command(kind, "x")).message, "Not allowed on the computer (Settings › Phone app)");
  }
  MobileResult started = run(command(CommandKind::start));
  EXPECT_TRUE(started.ok) << started.message;
  EXPECT_EQ(started.message, "app: session starting");
  config.mobile.allowStartStop = false;
  model->settings().setConfig(config);
  EXPECT_EQ(run(command(CommandKind::end)).message, "Not allowed on the computer (Settings › Phone app)");
  EXPECT_TRUE(run(command(CommandKind::hello)).ok);
}

TEST_F(PhoneCommands, ANamedSessionThatIsGoneIsNoSessionAndUnknownProjectsAreRefused) {
  begin();
  MobileCommand gone = command(CommandKind::reply, "hi");
  gone.session = "not-running";
  EXPECT_EQ(run(gone).message, "No running session");
  EXPECT_EQ(run(command(CommandKind::reply, "hi", std::nullopt, root() + "/other")).message, "No running session");
  EXPECT_EQ(run(command(CommandKind::todoAdd, "write docs", std::nullopt, root() + "/other")).message,
            "Project not found");
  EXPECT_FALSE(StatusStore::load(ProjectRef{"other", root() + "/other"}));
  EXPECT_EQ(run(command(CommandKind::start, std::nullopt, std::nullopt, root() + "/gone")).message,
            "Project not found");
  EXPECT_TRUE(typedTexts().empty());
  EXPECT_TRUE(terminalLog.opened.empty());
}

TEST_F(PhoneCommands, TodoCommandsEditTheStatusFileOrSayWhyNot) {
  begin();
  MobileResult added = run(command(CommandKind::todoAdd, "  !ship it \n"));
  EXPECT_EQ(added.message, "app: todo list updated");
  ASSERT_EQ(todos().size(), 1u);
  EXPECT_EQ(todos()[0].text, "ship it");
  EXPECT_TRUE(todos()[0].important);

  setTodos({{"done one", TodoState::done}, {"active one", TodoState::active}});
  EXPECT_TRUE(run(command(CommandKind::todoToggle, std::nullopt, 2)).ok);
  EXPECT_TRUE(run(command(CommandKind::todoToggle, std::nullopt, 3)).ok);
  EXPECT_EQ(todos()[1].state, TodoState::open);
  EXPECT_EQ(todos()[2].state, TodoState::done);

  auto before = todos();
  EXPECT_EQ(run(command(CommandKind::todoAdd, " \n")).message, "No text");
  for (CommandKind kind : {CommandKind::todoToggle, CommandKind::todoRemove, CommandKind::todoImportant}) {
    EXPECT_EQ(run(command(kind)).message, "Todo not found");
  }
  EXPECT_EQ(run(command(CommandKind::todoToggle, std::nullopt, 9)).message, "Todo not found");
  EXPECT_EQ(run(command(CommandKind::todoRemove, std::nullopt, 9)).message, "No item #9 in the todo list");
  EXPECT_EQ(todos(), before);
  EXPECT_TRUE(run(command(CommandKind::todoRemove, std::nullopt, 1)).ok);
  EXPECT_EQ(todos().size(), 2u);
}

TEST_F(PhoneCommands, ATodoEditWhileAnotherProgramHoldsTheListsLockFailsSayingSo) {
  begin();
  setTodos({{"one", TodoState::open}});
  test::LockHolder holder(StatusStore::url(ProjectRef{"app", app()}));
  MobileResult refused = run(command(CommandKind::todoToggle, std::nullopt, 1));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "The todo list is locked by another program right now \u2013 please try again");
  holder.release();
  EXPECT_EQ(todos()[0].state, TodoState::open);
  EXPECT_TRUE(run(command(CommandKind::todoToggle, std::nullopt, 1)).ok);
  EXPECT_EQ(todos()[0].state, TodoState::done);
}

// A list that cannot be saved (here a folder stands where the status file goes) says why, in the panel and to the
// phone, rather than blaming a terminal.
TEST_F(PhoneCommands, ATodoEditThatCannotBeSavedTellsThePanelAndThePhoneWhy) {
  begin();
  auto file = StatusStore::url(ProjectRef{"app", app()});
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "in-the-way");
  MobileResult refused = run(command(CommandKind::todoAdd, "one more"));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.message.starts_with("Todo list not saved: ")) << refused.message;
  EXPECT_EQ(model->panel().toast(), refused.message);
}

TEST_F(PhoneCommands, StatusCompactAndEndGoThroughTheModelsActions) {
  begin();
  MobileResult status = run(command(CommandKind::status));
  EXPECT_EQ(status.message, "Status requested in app (/murvo)");
  MobileResult compact = run(command(CommandKind::compact));
  EXPECT_EQ(compact.message, "app: /compact once the session waits");
  MobileResult end = run(command(CommandKind::end));
  EXPECT_EQ(end.message, "app: documenting, then ending");
  // The compaction is the model's to type when the session is idle (a look-alike process here is never typed into).
  auto typed = typedTexts();
  std::erase(typed, "/compact");
  EXPECT_EQ(typed, (std::vector<std::string>{"/murvo", "/abschluss"}));
  EXPECT_EQ(phase(), WrapUp::Phase::Kind::documenting);
}

TEST_F(PhoneCommands, AFailedActionSaysWhatTheTerminalSaid) {
  begin();
  terminalLog.failing[tty] = TerminalError{TerminalError::Kind::tabNotFound, "send-keys", ""};
  MobileResult reply = run(command(CommandKind::reply, "hi"));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, "Terminal error: Terminal tab not found");
  runner->setModel(nullptr);
  EXPECT_EQ(run(command(CommandKind::hello)).message, "Computer not ready");
}

// The phone hears why its own command failed, never an earlier failure of another action.
TEST_F(PhoneCommands, ACommandForASessionWithoutATerminalSaysSoAfterAnotherFailure) {
  begin();
  terminalLog.failing[tty] = TerminalError{TerminalError::Kind::notInTmux, "send-keys", tty};
  ASSERT_EQ(run(command(CommandKind::reply, "hi")).message, "Session isn't running in tmux – replies need tmux");
  LiveRecord live = *LiveStore::load("s1");
  live.tty.reset();
  LiveStore::save(live);
  after(0ms);
  ASSERT_FALSE(session().tty);
  for (CommandKind kind : {CommandKind::reply, CommandKind::status}) {
    MobileResult result = run(command(kind, "yes"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Terminal tab not found");
  }
  EXPECT_TRUE(terminalLog.typed.empty());
}

// A registry entry outlives a Claude Code that did not end cleanly, and the pid it names may belong to another
// program by now, with a terminal of its own: the phone's texts reach only the process that wrote the entry.
TEST_F(PhoneCommands, NothingIsTypedForASessionWhosePidNamesAProcessThatStartedAfterItsEntry) {
  begin();
  struct Case {
    const char* what;
    std::optional<Instant> registered;
    std::string refusal;
  };
  // An entry older than its pid's process is a session that is over: the list no longer holds it.
  const Case cases[] = {
      {"registered an hour before its pid's process started", test::realNow() - 1h, "No running session"},
      {"an entry without the time it registered", std::nullopt, "Session no longer running"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    claudeEntry(claude.pid(), "s1", app(), "idle", clock - 60s, c.registered);
    after(0ms);
    for (CommandKind kind : {CommandKind::reply, CommandKind::status, CommandKind::end}) {
      MobileResult result = run(command(kind, "yes"));
      EXPECT_FALSE(result.ok) << result.message;
      EXPECT_EQ(result.message, c.refusal);
    }
    EXPECT_EQ(phase(), std::nullopt) << "no wrap-up under way";
  }
  EXPECT_TRUE(terminalLog.typed.empty());

  claudeEntry(claude.pid(), "s1", app(), "idle", clock - 60s);
  after(0ms);
  EXPECT_TRUE(run(command(CommandKind::reply, "yes")).ok) << "its own process";
  EXPECT_EQ(typedTexts(), std::vector<std::string>{"yes"});
}

// The same session id can run on two machines (a conversation resumed on both): the phone's end and compaction
// reach the session of the project they name, on that machine, and never its namesake on the other.
TEST_F(PhoneCommands, EndAndCompactionReachTheNamedSessionOnItsOwnMachineWhenAnotherMachineRunsTheSameId) {
  begin();
  ASSERT_NO_FATAL_FAILURE(runTheSameIdOnAServer());
  for (CommandKind kind : {CommandKind::compact, CommandKind::end, CommandKind::endNow}) {
    MobileCommand made = command(kind, std::nullopt, std::nullopt, "srv-S:/srv/app");
    made.session = "s1";
    MobileResult result = run(made);
    EXPECT_TRUE(result.ok) << result.message;
  }
  EXPECT_EQ(sentToServer(), (std::vector<std::string>{"/compact", "/abschluss", "kill"}));
  EXPECT_TRUE(typedTexts().empty()) << "nothing typed into this computer's s1";
  EXPECT_TRUE(ProcessUtil::isAlive(claude.pid())) << "this computer's s1 still runs";
}

// Each machine's session of one id has a wrap-up of its own: the first tap on one's End asks for its confirmation
// also while the other's waits for its own, and the second tap documents that one alone.
TEST_F(PhoneCommands, EachMachinesSessionOfOneIdHasAWrapUpOfItsOwn) {
  begin();
  ASSERT_NO_FATAL_FAILURE(runTheSameIdOnAServer());
  auto server = model->projects().findSession("srv-S:/srv/app", "s1");
  auto local = model->projects().findSession(app(), "s1");
  ASSERT_TRUE(server && local);
  const SessionItem serverSession = *server->second, localSession = *local->second;
  model->wrapUps().endTapped(serverSession, *server->first);
  clock += 1s;
  model->wrapUps().endTapped(localSession, *local->first);
  EXPECT_EQ(model->wrapUps().find(sessionKey(localSession))->phase.kind, PhaseKind::confirming)
      << "the other machine's confirmation is not this one's";
  EXPECT_TRUE(typedTexts().empty());
  clock += 1s;
  model->wrapUps().endTapped(serverSession, *server->first);
  settle(*model);
  EXPECT_EQ(model->wrapUps().find(sessionKey(serverSession))->phase.kind, PhaseKind::documenting);
  EXPECT_EQ(model->wrapUps().find(sessionKey(localSession))->phase.kind, PhaseKind::confirming);
  EXPECT_EQ(sentToServer(), std::vector<std::string>{"/abschluss"});
  EXPECT_TRUE(typedTexts().empty());
}
