// The model's commands and replies against Claude Code's own questions, as the screens of the real Claude Code
// show them: the switch answers its confirmation and keeps the user's default model, and nothing is typed while
// another question holds the keys.
#include "SkiffwatchActionsTests/AutomationFixture.hpp"
#include "Support/ClaudeCodeScreens.hpp"
#include "Support/Fixtures.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Typed = std::vector<std::pair<std::string, std::string>>;

namespace {

std::string screen(const std::string& name) { return test::readFixture("claude-code-2.1.346/screens/" + name); }

// One waiting session in an open model. The tests set the screens its terminal shows, listed in
// the order the exchange goes through them. Without an entry for the tty, commands are typed as at
// an empty prompt.
struct ClaudeQuestions : test::AutomationFixture {
  const std::string tty = "/dev/pts/31";
  std::string app;

  void SetUp() override {
    // The session is written before the model opens, so the tests can look it up without a
    // refresh.
    app = folder("app");
    session("s1", app, LiveState::waiting, 0s, tty);
    open();
  }
};

}  // namespace

// Switching a session's model also changes the default in the user's settings, so the model has to
// note the default beforehand and put it back afterwards, both when there was one and when there
// was none.
TEST_F(ClaudeQuestions, TheSwitchAnswersTheConfirmationOnceAndTellsOnlyWhatShowedWithTheUsersDefaultKept) {
  // Compared byte for byte at the end, so the layout has to survive as well as the values.
  const std::string settings = R"({
  "permissions": {
    "defaultMode": "default"
  },
  "env": {},
  "model": "opus"
})";
  home.write(".claude/settings.json", settings);
  terminalLog.screens[tty] = {screen("prompt.txt"), screen("model-question.txt"), screen("model-switched.txt")};
  // Claude Code saves the session's new model as the default for new sessions when the question is answered.
  terminalLog.onPress = [&] {
    // Changes the file at the moment the answer is pressed: the old default must have been read
    // before that, and the restore must come after it.
    home.write(".claude/settings.json", R"({
  "permissions": {
    "defaultMode": "default"
  },
  "env": {},
  "model": "sonnet"
})");
  };
  model->advisor().setPendingSwitch({"s1"});
  model->advisor().flushSwitches();
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/model sonnet"}}));
  // The answer goes out as a key press, kept apart from typed lines, and is pressed once.
  EXPECT_EQ(terminalLog.pressed, (Typed{{tty, "1"}}));
  EXPECT_EQ(model->panel().toast(), "app: switched to Sonnet");
  EXPECT_EQ(home.read(".claude/settings.json"), settings) << "the user's default, every other entry as it was";

  // Without a default of the user's, none is left behind.
  home.write(".claude/settings.json", "{\n  \"permissions\": {}\n}");
  terminalLog.screens[tty] = {screen("prompt.txt"), screen("model-switched.txt")};
  // No confirmation comes up in this half, so no key is pressed and the test writes the changed
  // default itself.
  terminalLog.onPress = nullptr;
  terminalLog.typed.clear();
  session("s2", app, LiveState::waiting, 0s, "/dev/pts/32");
  terminalLog.screens["/dev/pts/32"] = {screen("prompt.txt"), screen("model-switched.txt")};
  home.write(".claude/settings.json", "{\n  \"permissions\": {}\n}");
  // The new session has to be in the model's list before a switch is requested for it.
  model->refreshFast();
  settle(*model);
  model->advisor().setPendingSwitch({"s2"});
  model->advisor().flushSwitches();
  // Stands for Claude Code saving its default after the command. It comes between the flush and
  // the settling, so the flush must already have noted that no default was set.
  home.write(".claude/settings.json", "{\n  \"permissions\": {},\n  \"model\": \"sonnet\"\n}");
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "app: switched to Sonnet");
  // The entry is removed altogether, not left empty, and the layout around it is unchanged.
  EXPECT_EQ(home.read(".claude/settings.json"), "{\n  \"permissions\": {}\n}");
}

// The session's Claude Code ended once the switch was typed, and what runs in its pane now asks the same question:
// the answer is not pressed there.
TEST_F(ClaudeQuestions, TheSwitchAnswersNothingOnceItsSessionHasEnded) {
  terminalLog.screens[tty] = {screen("prompt.txt"), screen("model-question.txt")};
  // Ends the session as the command is typed, so it is still alive for the check before typing and
  // gone by the time the question shows.
  terminalLog.onType = [&] { ended("s1"); };
  model->advisor().setPendingSwitch({"s1"});
  model->advisor().flushSwitches();
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/model sonnet"}}));
  EXPECT_TRUE(terminalLog.pressed.empty());
  EXPECT_EQ(model->panel().toast(), "Session no longer running");
}

// A reply and a command are treated differently: the reply is refused at once with a toast, while
// compaction and switch stay pending and go out when the question is gone.
TEST_F(ClaudeQuestions, NothingIsTypedWhileAQuestionHoldsTheKeysAndCommandsWaitForItsAnswer) {
  terminalLog.screens[tty] = {screen("model-question.txt")};
  EXPECT_EQ(outcome([&](SessionControl::Outcome done) {
              model->sessionControl().sendReply("hello", *sessionWithId("s1"), *projectNamed("app"), done);
            }),
            false);
  EXPECT_EQ(model->panel().toast(), "Claude Code waits for an answer in its terminal");

  model->advisor().compact(*sessionWithId("s1"));
  model->advisor().setPendingSwitch({"s1"});
  model->advisor().flushSwitches();
  beat(2);
  EXPECT_TRUE(terminalLog.typed.empty());
  EXPECT_EQ(model->advisor().pendingCompact(), (std::set<std::string>{"s1"}));
  EXPECT_EQ(model->advisor().pendingSwitch(), (std::set<std::string>{"s1"}));

  terminalLog.screens.erase(tty);  // the user answered it: Claude Code takes what is typed
  beat(2);
  // Both commands wait for the same tab, and the compaction is typed before the switch.
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/compact"}, {tty, "/model sonnet"}}));
  EXPECT_TRUE(model->advisor().pendingCompact().empty());
  EXPECT_TRUE(model->advisor().pendingSwitch().empty());
}

// The live record still says waiting here, so it is the screen that tells the model a permission
// prompt is open. Such a prompt takes the reply "1" but no slash command.
TEST_F(ClaudeQuestions, AnApprovalIsTypedIntoThePermissionPromptButNoCommandIs) {
  terminalLog.screens[tty] = {screen("permission.txt")};
  EXPECT_EQ(outcome([&](SessionControl::Outcome done) {
              model->sessionControl().sendReply("1", *sessionWithId("s1"), *projectNamed("app"), done);
            }),
            true);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "1"}}));
  terminalLog.typed.clear();
  model->advisor().compact(*sessionWithId("s1"));
  settle(*model);
  EXPECT_TRUE(terminalLog.typed.empty());
}

TEST_F(ClaudeQuestions, ACommandThatNeverShowsIsReportedAsSuch) {
  terminalLog.screens[tty] = {screen("prompt.txt")};  // the line never shows as sent
  model->advisor().compact(*sessionWithId("s1"));
  // The model's wait for the command to show runs in real time and not on the test's clock, so
  // ticks would not shorten it; hence the wait of up to 15 seconds.
  EXPECT_TRUE(test::waitUntil([&] { return model->panel().toast() == "/compact did not show in Claude Code"; }, 15s));
  // A command that did not show is reported but not typed a second time.
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/compact"}}));
}

TEST_F(ClaudeQuestions, AReplyIsTypedOnlyWhereClaudeCodeTakesOneNotWhereAPrintedLineLooksLikeIt) {
  for (const std::string& version : test::claudeCodeVersions) {
    // Each screen comes with the toast expected when a reply is refused there; an empty text means
    // that the reply is accepted.
    for (const auto& [name, refusal] : test::repliesOnScreens()) {
      SCOPED_TRACE(version + " " + name);
      terminalLog.screens[tty] = {test::claudeCodeScreen(version, name)};
      // The recording goes on across rounds, so it is emptied to judge this screen alone.
      terminalLog.typed.clear();
      auto sent = outcome([&](SessionControl::Outcome done) {
        model->sessionControl().sendReply("1", *sessionWithId("s1"), *projectNamed("app"), done);
      });
      EXPECT_EQ(sent, refusal.empty());
      if (refusal.empty()) {
        EXPECT_EQ(terminalLog.typed, (Typed{{tty, "1"}}));
      } else {
        EXPECT_TRUE(terminalLog.typed.empty());
        EXPECT_EQ(model->panel().toast(), refusal);
      }
    }
  }
}

// Tries the same pending compaction against screens that merely resemble a free prompt or hold
// unsent text, both through a direct flush and through two ticks.
TEST_F(ClaudeQuestions, CommandsWaitWhileAQuestionTheUsersDraftOrATurnHoldsTheInput) {
  for (const std::string& version : test::claudeCodeVersions) {
    for (const char* name : {"model-question-after-answer.txt", "permission-box-lookalike.txt",
                             "prompt-draft-after-answer.txt", "prompt-draft-lines.txt", "working-40.txt"}) {
      SCOPED_TRACE(version + " " + name);
      terminalLog.screens[tty] = {test::claudeCodeScreen(version, name)};
      model->advisor().setPendingCompact({"s1"});
      model->advisor().flushSwitches();
      beat(2);
      EXPECT_TRUE(terminalLog.typed.empty());
      EXPECT_EQ(model->advisor().pendingCompact(), (std::set<std::string>{"s1"}));
    }
  }
  // The request of the last round is still pending, and it is this one that gets typed now.
  terminalLog.screens.erase(tty);  // the draft was sent: Claude Code waits at its empty prompt
  beat(2);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/compact"}}));
  EXPECT_TRUE(model->advisor().pendingCompact().empty());
}

// A request held back by a draft does not use up the one request a session gets: it stays due and
// is sent at a later check.
TEST_F(ClaudeQuestions, TheStatusRequestLeavesTheUsersDraftAsItIsAndAsksOnceItWasSent) {
  auto config = model->settings().config();
  config.integration.autoStatus = true;
  model->settings().setConfig(config);
  session("s1", app, LiveState::working, 0s, tty);
  // Four ticks include a check, so the session has been seen working before it waits.
  beat(4);
  session("s1", app, LiveState::waiting, 0s, tty);
  terminalLog.screens[tty] = {test::claudeCodeScreen("2.1.347", "prompt-draft-after-answer.txt")};
  clock += 120s;
  // These eight ticks hold two checks, the first after 120 + 1.5 seconds of waiting. The time is
  // up in both, so the draft alone holds the request back.
  beat(8);
  EXPECT_TRUE(terminalLog.typed.empty()) << "the draft would be sent with it";

  terminalLog.screens.erase(tty);
  beat(4);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/murvo"}}));
  EXPECT_EQ(model->panel().toast(), "\u201C/murvo\u201D sent to app (no status yet)");
}

// The command is typed at a free prompt, but what follows is a picker with the confirmation's
// title further up on the screen. The title alone must not count as the question.
TEST_F(ClaudeQuestions, TheSwitchAnswersNoOtherQuestionThoughItsTitleWasPrintedAbove) {
  std::vector<std::string> ttys;
  for (const std::string& version : test::claudeCodeVersions) {
    // The number is taken before the new entry is added, so the first session gets 40 and the
    // second 41. The version itself serves as the session's id.
    ttys.push_back("/dev/pts/" + std::to_string(40 + ttys.size()));
    session(version, app, LiveState::waiting, 0s, ttys.back());
    terminalLog.screens[ttys.back()] = {test::claudeCodeScreen(version, "prompt.txt"),
                                        test::claudeCodeScreen(version, "model-picker-after-answer.txt")};
  }
  model->refreshFast();
  settle(*model);
  model->advisor().setPendingSwitch({test::claudeCodeVersions[0], test::claudeCodeVersions[1]});
  model->advisor().flushSwitches();
  // Giving up on the confirmation takes real time, so the test waits until no work is pending
  // instead of ticking.
  EXPECT_TRUE(test::waitUntil([&] { return !model->hasPendingWork(); }, 15s));
  EXPECT_EQ(terminalLog.typed, (Typed{{ttys[0], "/model sonnet"}, {ttys[1], "/model sonnet"}}));
  EXPECT_TRUE(terminalLog.pressed.empty()) << "a key there would pick a model in the user's picker";
  // With nothing answered, the switch is reported as not shown and not as done.
  EXPECT_EQ(model->panel().toast(), "/model sonnet did not show in Claude Code");
}
