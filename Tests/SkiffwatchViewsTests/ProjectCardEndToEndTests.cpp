// The card's reply field and end control typing into a real session: the stand-in claude in a tmux server of the
// test's own, reporting through the real helper, and the card clicked and typed into like a user would.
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
  ProjectRow card(model->parts(), project);
  card.resize(420, card.sizeHint().height());
  card.show();
  QTest::mouseClick(card.actions()->reply(), Qt::LeftButton);
  ASSERT_TRUE(card.replyField()->isVisible());
  QLineEdit* input = card.replyField()->input();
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
  EXPECT_FALSE(card.replyField()->isVisible());
}

// A reply being written was meant for the session the card showed first: when that session ends meanwhile and the
// project's other session takes its place, the reply (here the "1" of an approval) is not typed into that one.
TEST_F(CardEndToEnd, AReplyBegunForASessionThatEndsIsNotTypedIntoTheOneThatTookItsPlace) {
  ProjectItem project = running("app");
  const SessionItem first = project.sessions.front();
  ProjectRow card(model->parts(), project);
  card.resize(420, card.sizeHint().height());
  card.show();
  QTest::mouseClick(card.actions()->reply(), Qt::LeftButton);
  QLineEdit* input = card.replyField()->input();
  QTest::keyClicks(input, "1");

  ASSERT_TRUE(model->sessionControl().newSession(world->folder("code/app")));
  ASSERT_EQ(::kill(first.pid, SIGTERM), 0);
  project = listed("app", [&](const ProjectItem& item) {
    return item.sessions.size() == 1 && item.sessions.front().id != first.id && item.sessions.front().tty;
  });
  card.setItem(project);
  const std::string other = *project.sessions.front().tty;
  ASSERT_TRUE(world->shows(other, "claude args: \n")) << world->screen(other);
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] {
    settle(*model);
    return input->text() == "1" || world->screen(other).find("got: ") != std::string::npos;
  })) << "neither refused nor typed";
  EXPECT_EQ(world->screen(other).find("got: "), std::string::npos) << world->screen(other);
  EXPECT_EQ(input->text(), "1") << "what was written stays, to be sent where the user means";
  EXPECT_EQ(model->sessionControl().terminalProblemText(), "Session no longer running");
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
