// The card's reply field and end control typing into a real session, and a notification's click bringing one
// forward: the stand-in claude in a tmux server of the test's own, reporting through the real helper, and the card
// clicked and typed into like a user would.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>
#include <csignal>

#include "ModelFixture.hpp"
#include "Platform/TmuxTerminal.hpp"
#include "Skiffwatch/Views/Card/CardActionRow.hpp"
#include "Skiffwatch/Views/Card/EndControl.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Card/WrapUpLine.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

Instant realNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

struct CardEndToEnd : test::ModelFixture, ::testing::Test {
  std::unique_ptr<test::TerminalWorld> world;
  test::ScopedLanguage language{"en"};
  std::unique_ptr<AppModel> model;

  void SetUp() override {
    world = std::make_unique<test::TerminalWorld>(home, std::nullopt, true);
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    clock = realNow();
    terminal = std::make_unique<TmuxTerminal>(TmuxTerminal::Options{{"xterm"}});
    model = make();
  }
  // Starts a session in `name` and refreshes until the model lists it with its terminal.
  ProjectItem running(const std::string& name) {
    if (!model->sessionControl().newSession(world->folder("code/" + name))) throw std::runtime_error("no start");
    return listed(name, [](const ProjectItem& item) { return !item.sessions.empty() && item.sessions.front().tty; });
  }
  // The card of `project`, shown, with its reply field opened by its button.
  std::unique_ptr<ProjectRow> cardWithItsReplyOpen(const ProjectItem& project) {
    auto card = std::make_unique<ProjectRow>(model->parts(), project);
    card->resize(420, card->sizeHint().height());
    card->show();
    QTest::mouseClick(card->actions()->reply(), Qt::LeftButton);
    return card;
  }
  // The card of a session started in `name`, with the "1" of an approval written in its reply field.
  struct BegunReply {
    SessionItem session;
    std::unique_ptr<ProjectRow> card;
    QLineEdit* input;
  };
  BegunReply approvalBegunOnTheCardOf(const std::string& name) {
    ProjectItem project = running(name);
    BegunReply begun{project.sessions.front(), cardWithItsReplyOpen(project), nullptr};
    begun.input = begun.card->replyField()->input();
    QTest::keyClicks(begun.input, "1");
    return begun;
  }
  // Starts a second session in "app", ends `first` and refreshes until the second is the project's only session and
  // waits at its prompt.
  ProjectItem anotherTakesThePlaceOf(const SessionItem& first) {
    if (!model->sessionControl().newSession(world->folder("code/app")) || ::kill(first.pid, SIGTERM) != 0)
      throw std::runtime_error("no second session");
    ProjectItem project = listed("app", [&](const ProjectItem& item) {
      return item.sessions.size() == 1 && item.sessions.front().id != first.id && item.sessions.front().tty;
    });
    if (!world->shows(*project.sessions.front().tty, "claude args: \n")) throw std::runtime_error("no prompt");
    return project;
  }
  // Resumes the conversation of `first` in a second process beside it (in a window of its own, not the current one)
  // and refreshes until the project shows the conversation by that process, waiting at its prompt.
  ProjectItem resumedBeside(const SessionItem& first) {
    std::string resume = (home.path() / "bin/claude").string() + " --session-id " + first.id;
    world->tmux.run({"new-window", "-d", "-c", world->folder("code/app"), resume});
    ProjectItem project = listed("app", [&](const ProjectItem& item) {
      const SessionItem& shown = item.sessions.front();
      return item.sessions.size() == 1 && shown.id == first.id && shown.pid != first.pid && shown.tty;
    });
    if (!world->shows(*project.sessions.front().tty, "claude args: --session-id"))
      throw std::runtime_error("no prompt");
    return project;
  }
  // Waits until the reply sent from `input` was given back to it (refused) or typed into the pane of `tty`.
  bool refusedOrTyped(const QLineEdit& input, const std::string& tty) {
    return test::waitUntil([&] {
      settle(*model);
      return !input.text().isEmpty() || world->screen(tty).find("got: ") != std::string::npos;
    });
  }
  // Refreshes until the model lists the project `name` as `wanted` has it.
  ProjectItem listed(const std::string& name, const std::function<bool(const ProjectItem&)>& wanted) {
    std::optional<ProjectItem> found;
    bool ready = test::waitUntil(
        [&] {
          clock = realNow();
          model->refreshFast();
          settle(*model);
          for (const ProjectItem& item : model->projects().items())
            if (item.name == name && wanted(item)) found = item;
          return found.has_value();
        },
        30s);
    if (!ready) throw std::runtime_error("not listed as wanted: " + name);
    return *found;
  }
};

}  // namespace

TEST_F(CardEndToEnd, AReplyTypedOnTheCardArrivesInTheSessionsPane) {
  ProjectItem project = running("app");
  std::string tty = *project.sessions.front().tty;
  std::unique_ptr<ProjectRow> card = cardWithItsReplyOpen(project);
  ASSERT_TRUE(card->replyField()->isVisible());
  QLineEdit* input = card->replyField()->input();
  const std::string reply = R"(  fix "it"; $(touch pwned) C-c  )";
  QTest::keyClicks(input, QString::fromStdString(reply));
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_TRUE(world->shows(tty, R"(got: fix "it"; $(touch pwned) C-c)"
                                "\n"))
      << world->screen(tty);
  EXPECT_FALSE(std::filesystem::exists(world->folder("code/app") + "/pwned"));
  settle(*model);
  EXPECT_EQ(model->panel().toast(), "Sent to app");
  EXPECT_FALSE(model->panel().replyOpen());
  EXPECT_FALSE(card->replyField()->isVisible());
}

// A reply being written was meant for the session the card showed first: when that session ends meanwhile and the
// project's other session takes its place, the reply (here the "1" of an approval) is not typed into that one.
TEST_F(CardEndToEnd, AReplyBegunForASessionThatEndsIsNotTypedIntoTheOneThatTookItsPlace) {
  BegunReply begun = approvalBegunOnTheCardOf("app");
  const SessionItem& first = begun.session;
  QLineEdit* input = begun.input;

  ProjectItem project = anotherTakesThePlaceOf(first);
  begun.card->setItem(project);
  const std::string other = *project.sessions.front().tty;
  for (int attempt : {1, 2}) {  // sent again, it still goes to the session it was written for
    SCOPED_TRACE(attempt);
    clock += AimedTarget::settleTime;  // a while after the other session took the place
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(refusedOrTyped(*input, other));
    EXPECT_EQ(world->screen(other).find("got: "), std::string::npos) << world->screen(other);
    EXPECT_EQ(input->text(), "1") << "what was written stays, to be sent where the user means";
    EXPECT_EQ(model->sessionControl().terminalProblemText(), "Session no longer running");
  }
}

// A conversation resumed beside itself runs in two processes under one id, and the card shows the one whose status
// changed last. A reply begun while the card showed the first is typed into the first, though the card turned to the
// second meanwhile.
TEST_F(CardEndToEnd, AReplyBegunForOneProcessOfAConversationReachesItWhenTheCardTurnsToTheOther) {
  BegunReply begun = approvalBegunOnTheCardOf("app");
  const SessionItem& first = begun.session;
  QLineEdit* input = begun.input;

  ProjectItem project = resumedBeside(first);
  const std::string other = *project.sessions.front().tty;
  begun.card->setItem(project);
  clock += AimedTarget::settleTime;
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_TRUE(world->shows(*first.tty, "got: 1\n")) << world->screen(*first.tty);
  EXPECT_EQ(world->screen(other).find("got: "), std::string::npos) << world->screen(other);
}

// A notification about one process of a conversation resumed beside itself brings that process's pane forward,
// though the card has turned to the other process by the time of the click.
TEST_F(CardEndToEnd, ANotificationsClickBringsForwardTheProcessItWasAboutWhenTheCardShowsTheOther) {
  const SessionItem first = running("app").sessions.front();
  tick(*model);  // what holds at the start raises no alert
  const std::string second = *resumedBeside(first).sessions.front().tty;

  // Claude Code in the first process asks for an approval, as its registry entry tells.
  const std::string entryFile = ".claude/sessions/" + std::to_string(first.pid) + ".json";
  Json entry = Json::parse(home.read(entryFile));
  entry["status"] = "waiting";
  entry["waitingFor"] = "permission prompt";
  entry["statusUpdatedAt"] = Dates::toMilliseconds(realNow());
  home.write(entryFile, entry.dump());
  listed("app", [&](const ProjectItem& item) { return item.sessions.front().pid == first.pid; });
  tick(*model);
  ASSERT_EQ(neighbours.notifications.size(), 1u);
  const Notification notification = neighbours.notifications[0];
  EXPECT_EQ(notification.title, "app needs approval");

  // The second process works on a line, so the card shows it, and its window is the one in front.
  world->tmux.run({"send-keys", "-t", world->paneOn(second), "hello", "Enter"});
  ASSERT_TRUE(world->shows(second, "got: hello"));
  listed("app", [&](const ProjectItem& item) { return item.sessions.front().pid != first.pid; });
  auto tmuxSays = [&](const std::string& target, const std::string& format) {
    return test::firstLine(world->tmux.run({"display-message", "-p", "-t", target, format}).out);
  };
  const std::string tmuxSession = tmuxSays(world->paneOn(*first.tty), "#{session_id}");
  ASSERT_EQ(tmuxSays(world->paneOn(second), "#{session_id}"), tmuxSession);
  auto inFront = [&] { return tmuxSays(tmuxSession, "#{pane_tty}"); };
  world->tmux.run({"select-window", "-t", world->paneOn(second)});
  ASSERT_EQ(inFront(), second);

  neighbours.click(*notification.session);
  settle(*model);
  EXPECT_TRUE(test::waitUntil([&] { return inFront() == *first.tty; })) << inFront();
}

// A reply begun right after the other session took the place of one that ended was meant for the one that ended: it
// is refused, not typed into the other. Written once the other has been shown a moment, it reaches that one.
TEST_F(CardEndToEnd, AReplyBegunRightAfterAnotherSessionTookTheFirstPlaceIsNotTypedIntoIt) {
  ProjectItem project = running("app");
  const SessionItem first = project.sessions.front();
  std::unique_ptr<ProjectRow> card = cardWithItsReplyOpen(project);
  QLineEdit* input = card->replyField()->input();

  project = anotherTakesThePlaceOf(first);
  const std::string other = *project.sessions.front().tty;
  card->setItem(project);
  QTest::keyClicks(input, "1");
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(refusedOrTyped(*input, other));
  EXPECT_EQ(input->text(), "1");
  EXPECT_EQ(world->screen(other).find("got: "), std::string::npos) << world->screen(other);
  EXPECT_EQ(model->sessionControl().terminalProblemText(), "Session no longer running");

  input->clear();
  clock += AimedTarget::settleTime;
  QTest::keyClicks(input, "2");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_TRUE(world->shows(other, "got: 2\n")) << world->screen(other);
}

TEST_F(CardEndToEnd, TheEndControlsSecondClickStartsTheDocumentedEndAndADoubleClickTypesNothing) {
  ProjectItem project = running("app");
  const SessionItem session = project.sessions.front();
  ProjectRow card(model->parts(), project);
  card.resize(420, card.sizeHint().height());
  card.show();
  EndControl* end = card.actions()->end();

  QTest::mouseClick(end->stop(), Qt::LeftButton);
  ASSERT_TRUE(end->confirm()->isVisible());
  clock += 200ms;  // the second click of a double click
  QTest::mouseClick(end->confirm(), Qt::LeftButton);
  EXPECT_EQ(model->wrapUps().find(session.id)->phase.kind, WrapUp::Phase::Kind::confirming);
  EXPECT_TRUE(end->confirm()->isVisible());

  clock += 1s;
  QTest::mouseClick(end->confirm(), Qt::LeftButton);
  ASSERT_EQ(model->wrapUps().find(session.id)->phase.kind, WrapUp::Phase::Kind::documenting);
  EXPECT_TRUE(world->shows(*session.tty, "got: /abschluss\n"));
  std::string screen = world->screen(*session.tty);
  EXPECT_EQ(screen.find("got: /abschluss"), screen.rfind("got: /abschluss")) << "typed once: " << screen;
  EXPECT_TRUE(card.wrapUpLine()->isVisible());
  EXPECT_FALSE(card.actions()->isVisible());  // the row waits while the session documents
  EXPECT_TRUE(end->stop()->isVisible() || !card.actions()->isVisible());

  QTest::mouseClick(card.wrapUpLine()->cancel(), Qt::LeftButton);
  EXPECT_FALSE(model->wrapUps().find(session.id));
  EXPECT_FALSE(card.wrapUpLine()->isVisible());
  EXPECT_TRUE(card.actions()->isVisible());
}

// A right-to-left override in a folder name would show "invoice", the override and "gpj.exe" as "invoiceexe.jpg";
// the session started there is listed under the folder's name, and its card shows that name without the override.
TEST_F(CardEndToEnd, ASessionInAFolderWithABidirectionalOverrideShowsItsNameWithoutIt) {
  ProjectItem project = running("invoice\u202Egpj.exe");
  ProjectRow card(model->parts(), project);
  card.resize(420, card.sizeHint().height());
  card.show();
  EXPECT_EQ(card.name()->fullText().toStdString(), "invoicegpj.exe");
}
