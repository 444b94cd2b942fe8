// The panel's actions with the real Claude Code: a start, replies and an approval from the card, the model
// advisor's switch with Claude Code's own question, compaction, the automatic status request, and both ends.
#include "Base/Text.hpp"
#include "ClaudeCodeTests/ClaudeCodeWorld.hpp"
#include "WayfellCore/ClaudeScreen.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using ClaudeCode = test::ClaudeCodeWorld;
using test::realNow;
using test::waitUntil;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The automatic status request on, and a session in "app" that answered once and now waits, without a status yet.
struct ClaudeCodeAskingForStatus : ClaudeCode {
  std::optional<SessionItem> answeredOnce() {
    auto config = model->settings().config();
    config.integration.autoStatus = true;
    model->settings().setConfig(config);
    api->setDelay(1500ms);
    auto session = started("app");
    bool answered = session && reply("hello", "app") && reaches(session->id, LiveState::working) &&
                    reaches(session->id, LiveState::waiting);
    api->setDelay(0ms);
    if (!answered) return std::nullopt;
    return session;
  }
};

// A new user's Claude Code, which starts in its auto mode.
struct ClaudeCodeInAutoMode : ClaudeCode {
  ClaudeCodeInAutoMode() { permissionMode.reset(); }
};

// The model advisor switches a session that has a conversation to Sonnet: Claude Code's question about the cached
// conversation is answered, and the user's default model in settings.json stays as it was.
void switchesAndKeepsTheUsersDefaultModel(ClaudeCode& test) {
  auto& world = test.world;
  auto& model = test.model;
  auto& home = test.home;
  auto session = test.started("app");
  ASSERT_TRUE(session);
  ASSERT_TRUE(test.reply("hello", "app"));  // a conversation in the cache: Claude Code asks before it switches
  ASSERT_TRUE(world->shows(*session->tty, "from the stand-in."));
  ASSERT_TRUE(test.reaches(session->id, LiveState::waiting));
  const std::string settingsBefore = home.read(".claude/settings.json");

  model->advisor().setPendingSwitch({session->id});
  model->advisor().flushSwitches();
  test.settle(*model);
  EXPECT_EQ(model->panel().toast(), "app: switched to Sonnet") << test.screen(*session);
  EXPECT_TRUE(holds(test.screen(*session), "Set model to Sonnet")) << test.screen(*session);
  EXPECT_EQ(home.read(".claude/settings.json"), settingsBefore) << "the user's default model stays";

  ASSERT_TRUE(test.reply("the first reply after the switch", "app"));
  ASSERT_TRUE(test.conversationHas("the first reply after the switch")) << test.screen(*session);
  EXPECT_TRUE(holds(test.api->turns().back().model, "sonnet")) << test.api->turns().back().model;
}

}  // namespace

TEST_F(ClaudeCode, AStartFromThePanelWorksWaitsAndIsApprovedAndAnsweredFromTheCard) {
  api->setDelay(1500ms);  // long enough to be seen working
  auto session = started("app");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->state, LiveState::waiting);

  ASSERT_TRUE(reply("hello from the card", "app"));
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Sent to app");
  EXPECT_TRUE(reaches(session->id, LiveState::working)) << screen(*session);
  EXPECT_TRUE(reaches(session->id, LiveState::waiting)) << screen(*session);
  EXPECT_TRUE(conversationHas("hello from the card"));

  const Instant beforeTheRequest = realNow();
  ASSERT_TRUE(reply("please use a TOOL", "app"));
  ASSERT_TRUE(reaches(session->id, LiveState::permission)) << screen(*session);
  auto record = LiveStore::load(session->id);
  EXPECT_TRUE(record && record->state != LiveState::permission)
      << "the approval shows from Claude Code's registry, before the hook's notification";

  // A text typed meanwhile waits above the open prompt: the card stays an approval until it is answered.
  ASSERT_TRUE(reply("and then the docs", "app"));
  settle(*model);
  EXPECT_EQ(model->panel().toast(),
            "Sent to app \u2013 it waits until the approval is answered (\u201C1\u201D approves)");
  bool stillAsking = true;
  EXPECT_TRUE(refreshUntil([&] {
    stillAsking = stillAsking && stateOf(session->id) == LiveState::permission;
    auto notified = LiveStore::load(session->id);
    return notified && notified->state == LiveState::permission;
  })) << "the hook's notification came";
  EXPECT_TRUE(stillAsking);
  EXPECT_TRUE(holds(screen(*session), "Do you want to proceed?")) << screen(*session);

  // The prompt keeps a line that begins with "/" from the input box, and the Enter after it would approve the tool.
  reply("/compact", "app");
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Claude Code waits for an answer in its terminal");
  EXPECT_TRUE(holds(screen(*session), "Do you want to proceed?")) << screen(*session);
  EXPECT_FALSE(holds(screen(*session), "The tool ran.")) << screen(*session);

  // A "1" written before this request opened was meant for another one, or for none: it is not typed.
  EXPECT_FALSE(model->sessionControl().sendReply("1", *sessionOf("app"), *projectNamed("app"), {}, beforeTheRequest));
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Another approval request is open now \u2013 nothing was typed");
  EXPECT_FALSE(holds(screen(*session), "The tool ran.")) << screen(*session);

  ASSERT_TRUE(reply("1", "app"));  // the approval as the card types it
  EXPECT_TRUE(world->shows(*session->tty, "The tool ran.")) << screen(*session);
  EXPECT_TRUE(conversationHas("and then the docs")) << screen(*session);
  EXPECT_TRUE(reaches(session->id, LiveState::waiting)) << screen(*session);
}

// The helper's status line shows the other session waiting above Claude Code's hints, whose "esc to interrupt" a
// narrow pane cuts short.
TEST_F(ClaudeCode, AReplyDuringATurnIsSentAndWaitsInClaudeCodesQueueAtEveryPaneWidth) {
  auto statusLine = test::runProgram({test::helperBinary(), "setup", "statusline", "on"});
  ASSERT_EQ(statusLine.status, 0) << statusLine.out << statusLine.err;
  project("app");  // trusted before the other session starts, which keeps Claude Code's state as it read it
  ASSERT_TRUE(started("shop"));
  auto session = started("app");
  ASSERT_TRUE(session);
  ASSERT_TRUE(world->shows(*session->tty, "shop is waiting for you")) << screen(*session);
  api->setDelay(3000ms);  // a turn long enough to reply during it
  const std::string pane = world->paneOn(*session->tty);
  auto visible = [&] { return world->tmux.run({"capture-pane", "-p", "-t", pane}).out; };
  for (int columns : {80, 40}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const std::string during = "sent during the turn at " + std::to_string(columns);
    world->tmux.run({"resize-window", "-t", pane, "-x", std::to_string(columns)});
    ASSERT_TRUE(reply("a turn at " + std::to_string(columns), "app"));
    ASSERT_TRUE(waitUntil([&] { return holds(visible(), "esc to interru"); })) << visible();

    ASSERT_TRUE(reply(during, "app"));
    settle(*model);
    EXPECT_EQ(model->panel().toast(), "Sent to app") << visible();
    EXPECT_TRUE(conversationHas(during)) << visible();
    ASSERT_TRUE(waitUntil([&] { return !holds(visible(), "esc to interru"); })) << "both turns are done";
  }
}

// The question of an edit's approval names the file, and wraps over two lines where the pane is too narrow for it.
// At one width the user has scrolled the pane back (tmux's copy mode), where typed keys would be tmux's own.
TEST_F(ClaudeCode, AnEditIsApprovedFromTheCardAtEveryPaneWidth) {
  auto session = started("app");
  ASSERT_TRUE(session);
  const std::string pane = world->paneOn(*session->tty);
  for (int columns : {120, 80, 40}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const std::string file = "notes-on-the-colours-of-the-logo-and-the-panel-" + std::to_string(columns) + ".txt";
    world->tmux.run({"resize-window", "-t", pane, "-x", std::to_string(columns)});
    home.write("code/app/" + file, "one\n");
    ASSERT_TRUE(reply("EDIT: " + session->cwd + "/" + file, "app"));
    ASSERT_TRUE(reaches(session->id, LiveState::permission)) << screen(*session);
    ASSERT_TRUE(world->shows(*session->tty, "Do you want to make this edit to")) << screen(*session);
    if (columns == 80) {
      world->tmux.run({"copy-mode", "-u", "-t", pane});
      ASSERT_EQ(world->tmux.run({"display-message", "-p", "-t", pane, "#{pane_in_mode}"}).out, "1\n");
    }

    ASSERT_TRUE(reply("1", "app"));
    settle(*model);
    EXPECT_EQ(model->panel().toast(), "Sent to app") << screen(*session);
    EXPECT_TRUE(waitUntil([&] { return home.read("code/app/" + file) == "two\n"; })) << screen(*session);
    ASSERT_TRUE(reaches(session->id, LiveState::waiting)) << screen(*session);
  }
}

TEST_F(ClaudeCode, TheAdvisorsSwitchAnswersClaudeCodesQuestionAndKeepsTheUsersDefaultModel) {
  switchesAndKeepsTheUsersDefaultModel(*this);
}

TEST_F(ClaudeCodeInAutoMode, TheAdvisorsSwitchAnswersClaudeCodesQuestionAndKeepsTheUsersDefaultModel) {
  switchesAndKeepsTheUsersDefaultModel(*this);
}

// Pickers whose key help wraps in the pane's width: a reply would pick in them (a model saved as the user's
// default, another conversation resumed), so none is typed while one is open.
TEST_F(ClaudeCodeInAutoMode, AReplyIntoAnOpenPickerIsRefusedAndChangesNothing) {
  auto session = started("app");
  ASSERT_TRUE(session);
  const std::string pane = world->paneOn(*session->tty);
  const std::string settingsBefore = home.read(".claude/settings.json");
  struct Picker {
    const char* command;
    const char* title;
    int columns;
  };
  for (const auto& [command, title, columns] :
       {Picker{"/resume", "Resume session", 80}, Picker{"/model", "Select model", 55}}) {
    SCOPED_TRACE(command);
    world->tmux.run({"resize-window", "-t", pane, "-x", std::to_string(columns)});
    world->tmux.run({"send-keys", "-t", pane, "-l", command});
    world->tmux.run({"send-keys", "-t", pane, "Enter"});
    ASSERT_TRUE(waitUntil([&] { return ClaudeScreen::view(screen(*session)) != ClaudeScreen::View::prompt; }));
    ASSERT_TRUE(world->shows(*session->tty, title));

    ASSERT_TRUE(reply("2", "app"));
    settle(*model);
    EXPECT_EQ(model->panel().toast(), "Claude Code waits for an answer in its terminal") << screen(*session);
    world->tmux.run({"send-keys", "-t", pane, "Escape"});
    ASSERT_TRUE(waitUntil([&] { return ClaudeScreen::view(screen(*session)) == ClaudeScreen::View::prompt; }))
        << screen(*session);
  }
  EXPECT_EQ(home.read(".claude/settings.json"), settingsBefore) << "no model was picked";
  for (const auto& turn : api->turns()) EXPECT_NE(Text::trimWhitespaceAndNewlines(turn.userText), "2");
}

TEST_F(ClaudeCode, NothingIsTypedIntoAQuestionOfClaudeCodesAndCommandsWaitForItsAnswer) {
  auto session = started("app");
  ASSERT_TRUE(session);
  // The answer ends as a permission prompt does: the question opened below is another one all the same.
  ASSERT_TRUE(reply("hello, PROCEED", "app"));
  ASSERT_TRUE(world->shows(*session->tty, "Do you want to proceed?"));
  ASSERT_TRUE(reaches(session->id, LiveState::waiting));
  // The user asks for another model in the terminal and leaves Claude Code's question open.
  const std::string pane = world->paneOn(*session->tty);
  world->tmux.run({"send-keys", "-t", pane, "-l", "/model sonnet"});
  world->tmux.run({"send-keys", "-t", pane, "Enter"});
  ASSERT_TRUE(world->shows(*session->tty, "Switch model?"));

  ASSERT_TRUE(reply("a reply the question would swallow", "app"));  // handed to the terminal, which looks first
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Claude Code waits for an answer in its terminal");
  model->advisor().compact(*session);
  settle(*model);
  EXPECT_EQ(model->advisor().pendingCompact(), (std::set<std::string>{session->id})) << "waits for the answer";
  EXPECT_TRUE(holds(screen(*session), "Switch model?")) << "the question is still open";

  world->tmux.run({"send-keys", "-t", pane, "Escape"});
  ASSERT_TRUE(refreshUntil([&] { return model->advisor().pendingCompact().empty() && !model->hasPendingWork(); }));
  EXPECT_EQ(model->panel().toast(), "app: compacting context");
  EXPECT_TRUE(world->shows(*session->tty, "Compacted")) << screen(*session);
  for (const auto& turn : api->turns()) EXPECT_FALSE(holds(turn.userText, "would swallow"));
}

TEST_F(ClaudeCodeAskingForStatus, ASessionWithoutStatusIsAskedForItOnceItWaitedAndItsStatusArrives) {
  auto session = answeredOnce();
  ASSERT_TRUE(session);

  // Two minutes on, as the model's clock goes.
  ASSERT_TRUE(waitUntil([&] {
    clock = realNow() + 125s;
    tick(*model, 4);
    return model->panel().toast() == "\u201C/murvo\u201D sent to app (no status yet)";
  })) << screen(*session);
  // The skill's status command runs under the helper's permission: nobody approves it.
  bool asked = false;
  EXPECT_TRUE(refreshUntil([&] {
    asked = asked || stateOf(session->id) == LiveState::permission;
    auto status = StatusStore::load(ProjectRef{"app", session->cwd});
    return status && status->title == "Work package, max. 60 chars";
  })) << screen(*session);
  EXPECT_FALSE(asked) << screen(*session);
  auto status = StatusStore::load(ProjectRef{"app", session->cwd});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->nextSteps, (std::vector<std::string>{"Most important next step", "\u2026"}));
  ASSERT_EQ(status->done.size(), 1u);
  EXPECT_EQ(status->done[0].text, "Newly done");
}

TEST_F(ClaudeCodeAskingForStatus, TheUsersDraftStaysAsItIsAndTheStatusRequestWaitsUntilItWasSent) {
  auto session = answeredOnce();
  ASSERT_TRUE(session);
  // The user starts a line in the terminal and leaves it there.
  const std::string pane = world->paneOn(*session->tty);
  world->tmux.run({"send-keys", "-t", pane, "-l", "half a thought"});
  ASSERT_TRUE(world->shows(*session->tty, "half a thought"));

  ASSERT_TRUE(reply("a reply from the card", "app"));
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Claude Code's input holds unsent text");
  clock = realNow() + 125s;  // two minutes on: the status request's turn
  tick(*model, 8);           // two passes of the request
  EXPECT_TRUE(world->shows(*session->tty, "\u276F\u00A0half a thought")) << screen(*session);

  world->tmux.run({"send-keys", "-t", pane, "Enter"});
  ASSERT_TRUE(conversationHas("half a thought"));
  ASSERT_TRUE(reaches(session->id, LiveState::waiting));
  EXPECT_TRUE(waitUntil([&] {
    clock = realNow() + 125s;
    tick(*model, 4);
    return model->panel().toast() == "\u201C/murvo\u201D sent to app (no status yet)";
  })) << screen(*session);
  for (const auto& turn : api->turns()) {
    EXPECT_FALSE(holds(turn.userText, "a reply from the card"));
    EXPECT_FALSE(holds(turn.userText, "half a thought/murvo")) << "the request typed after the draft";
  }
}

TEST_F(ClaudeCode, TheDocumentedEndWaitsForTheStampAndTheImmediateEndEndsAtOnce) {
  project("shop");
  auto documented = started("app");
  auto immediate = started("shop");
  ASSERT_TRUE(documented && immediate);

  const ProjectItem app = *projectNamed("app");
  model->wrapUps().endTapped(*documented, app);
  clock += 1s;
  model->wrapUps().endTapped(*documented, app);
  ASSERT_TRUE(model->endRemotely(projectNamed("shop")->path, immediate->id, true));

  EXPECT_TRUE(refreshUntil(
      [&] { return !model->wrapUps().find(documented->id) && !model->wrapUps().find(immediate->id); }, 90s))
      << screen(*documented);
  EXPECT_TRUE(refreshUntil([&] { return !world->tmux.hasSession("murvo-app"); })) << "its window goes";
  EXPECT_TRUE(conversationHas("# Wrap up the session")) << "documented by the wrap-up skill";
  EXPECT_TRUE(refreshUntil([&] { return stateOf(immediate->id) == LiveState::ended; }));
  EXPECT_TRUE(refreshUntil([&] { return world->paneOn(*immediate->tty).empty(); })) << "its pane closes";
}

// A Bash command's `cd` moves the session's shell, and Claude Code reports that folder with each hook event: the
// session of a project outside the project folders stays with its project, and no card comes up for the subfolder.
TEST_F(ClaudeCode, ASessionWhoseShellWentIntoASubfolderStaysWithItsProject) {
  const std::string folder = world->folder("elsewhere/app");
  world->folder("elsewhere/app/web");
  trustProject(home, folder, permissionMode);
  ASSERT_TRUE(model->sessionControl().newSession(folder));
  auto session = sessionOf("app");
  ASSERT_TRUE(session);
  ASSERT_TRUE(test::eventually([&] { return ClaudeScreen::view(screen(*session)) == ClaudeScreen::View::prompt; }));

  ASSERT_TRUE(reply("RUN: cd web", "app"));
  ASSERT_TRUE(refreshUntil([&] {
    auto live = LiveStore::load(session->id);
    return live && live->cwd == folder + "/web" && live->state == LiveState::waiting;
  })) << screen(*session);
  EXPECT_EQ(LiveStore::load(session->id)->projectPath, folder);
  EXPECT_EQ(projectNamed("web"), nullptr);
  ASSERT_NE(projectNamed("app"), nullptr);
  EXPECT_EQ(projectNamed("app")->sessions.size(), 1u);
}
