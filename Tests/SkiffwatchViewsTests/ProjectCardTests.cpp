// The project card over a real model of a fixture home: its texts, its reply field and end control acting on the
// model, collapsing, the well of changed files of a real git repository, the wide panel's list of cards, and
// pictures of the cards.
#include <gtest/gtest.h>
#include <QAccessible>

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <set>

#include "AccessibleNames.hpp"
#include "Base/Subprocess.hpp"
#include "FixtureHome.hpp"
#include "Platform/Workspace.hpp"
#include "Skiffwatch/Views/Card/CardActionRow.hpp"
#include "Skiffwatch/Views/Card/EndControl.hpp"
#include "Skiffwatch/Views/Card/ExtraSessionLine.hpp"
#include "Skiffwatch/Views/Card/FilesWell.hpp"
#include "Skiffwatch/Views/Card/HintLine.hpp"
#include "Skiffwatch/Views/Card/InfoWell.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Card/WrapUpLine.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsSheet.hpp"
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Eventually.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Inbox.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Remembers what the card asked the desktop for.
struct RecordingWorkspace : Workspace {
  std::vector<std::string> calls;
  void open(const std::string& path) override { calls.push_back("open " + path); }
  void reveal(const std::string& path) override { calls.push_back("reveal " + path); }
  void copyText(const std::string& text) override { calls.push_back("copy " + text); }
};

void run(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<std::string> command{"git", "-C", folder};
  command.insert(command.end(), argv.begin(), argv.end());
  auto result = Subprocess::run(command);
  if (!result.ok()) throw std::runtime_error("git failed: " + result.err);
}

class CardViews : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    std::string web = root() + "/ask-a";
    LiveRecord record("s-ask-a", web, ProjectRef{"ask-a", web}, LiveState::permission, seconds());
    record.message = "Bash(rm -rf build && cmake --build build -j8)";
    LiveStore::save(record);
    ProjectStatus st = status(web, ProjectPhase::active);
    st.title = "Importer rewrite: streaming parser";
    st.nextSteps = {"Check the CSV edge cases in src/import.cpp and update the tests that cover quoting"};
    st.waitingFor = "the review of #412";
    st.progress = 40;
    StatusStore::save(st);
    ProjectStatus busy = status(root() + "/busy-a", ProjectPhase::active);
    busy.title = "Release notes";
    busy.nextSteps = {"Tag 2.4"};
    busy.userAction = "Please check the changelog wording";
    busy.todos = {todo(1, TodoState::done), todo(2, TodoState::done), todo(3, TodoState::active)};
    StatusStore::save(busy);
    model = makeDemo();
  }
  static TodoItem todo(std::int64_t id, TodoState state) {
    TodoItem t;
    t.id = id;
    t.text = "todo " + std::to_string(id);
    t.state = state;
    return t;
  }
  // A working session `id` in the project of `asking`.
  static SessionItem workingBeside(SessionItem asking, std::string id) {
    asking.id = std::move(id);
    asking.state = LiveState::working;
    asking.message.reset();
    return asking;
  }
  // The asking project with a working session after its asking one, and the same with the working one first.
  std::pair<ProjectItem, ProjectItem> askingThenWorking() const {
    ProjectItem asking = item("ask-a");
    if (asking.sessions.size() != 1) throw std::runtime_error("ask-a has one session");
    asking.sessions.push_back(workingBeside(asking.sessions.front(), "s-other"));
    ProjectItem reordered = asking;
    std::swap(reordered.sessions[0], reordered.sessions[1]);
    return {asking, reordered};
  }
  // The asking project with two more sessions after its asking one: "s-second" working, "s-third" waiting.
  ProjectItem askingWorkingWaiting() const {
    ProjectItem three = askingThenWorking().first;
    three.sessions.back().id = "s-second";
    SessionItem waiting = workingBeside(three.sessions.front(), "s-third");
    waiting.state = LiveState::waiting;
    three.sessions.push_back(waiting);
    return three;
  }
  ProjectItem item(const std::string& name) const {
    for (const ProjectItem& i : model->projects().items())
      if (i.name == name) return i;
    throw std::runtime_error("no project " + name);
  }
  std::unique_ptr<ProjectRow> card(const std::string& name) {
    auto row = std::make_unique<ProjectRow>(model->parts(), item(name), false, &workspace);
    row->resize(420, row->sizeHint().height());
    row->show();
    return row;
  }

  std::unique_ptr<AppModel> model;
  RecordingWorkspace workspace;
  test::ScopedLanguage english{"en"};
};

// Under an order held by the pointer the first row may reach a session that does not ask while a later one does:
// nothing above that row shows the approval or invites the reply "1", which would reach the session that does not ask.
TEST_F(CardViews, AnApprovalBelowAHeldFirstRowIsNotOfferedAboveIt) {
  ProjectItem asking = item("ask-a");
  ASSERT_EQ(asking.sessions.size(), 1u);
  ProjectItem held = asking;
  held.sessions.insert(held.sessions.begin(), workingBeside(asking.sessions.front(), "s-other"));

  auto row = std::make_unique<ProjectRow>(model->parts(), held, false, &workspace);
  row->resize(420, row->sizeHint().height());
  row->show();
  CardTexts* texts = row->texts();
  EXPECT_TRUE(row->meta()->text().startsWith("Approval \u00b7 ")) << "the project still asks";
  EXPECT_FALSE(texts->messageBox()->isVisible());
  EXPECT_FALSE(texts->hint()->strong());
  EXPECT_EQ(texts->hint()->text()->source().find("\u201C1\u201D"), std::string::npos)
      << texts->hint()->text()->source();

  ProjectItem modelOrder = held;
  std::swap(modelOrder.sessions[0], modelOrder.sessions[1]);
  QCursor::setPos(row->mapToGlobal(QPoint(row->width() + 40, row->height() + 40)));
  row->setItem(modelOrder);  // the pointer is elsewhere: the asking session comes first
  EXPECT_TRUE(texts->messageBox()->isVisible());
  EXPECT_TRUE(texts->hint()->strong());
  EXPECT_EQ(texts->hint()->text()->source(), "Grant the approval in Terminal \u2013 or reply \u201C1\u201D here");
}

// A reply being written goes to the session it was begun for: the card keeps its rows' order, also without the
// pointer over it, until the field is empty again.
TEST_F(CardViews, AReplyBeingWrittenKeepsTheSessionItWasBegunFor) {
  ProjectItem asking, reordered;
  std::tie(asking, reordered) = askingThenWorking();

  auto row = std::make_unique<ProjectRow>(model->parts(), asking, false, &workspace);
  row->resize(420, row->sizeHint().height());
  row->show();
  QCursor::setPos(row->mapToGlobal(QPoint(row->width() + 40, row->height() + 40)));
  model->panel().setReplyOpen(asking.id);
  row->setItem(asking);
  QTest::keyClicks(row->replyField()->input(), "1");
  CardTexts* texts = row->texts();
  row->setItem(reordered);  // the other session came first in the model meanwhile
  EXPECT_TRUE(texts->messageBox()->isVisible()) << "the asking session stays in the first row, which the reply reaches";
  EXPECT_EQ(texts->hint()->text()->source(), "Grant the approval in Terminal \u2013 or reply \u201C1\u201D here");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row.get(), &leave);
  EXPECT_TRUE(texts->messageBox()->isVisible()) << "nor does the pointer leaving the card change it";

  row->replyField()->input()->clear();
  EXPECT_FALSE(texts->messageBox()->isVisible()) << "as soon as the field is empty the model's order follows";
}

// A digit written before the approval request the card shows now had opened was meant for another request, or for
// none: sent, it is refused and stays in the field, also from a card made anew meanwhile. Sent again, once the user
// has seen the new request, it goes.
TEST_F(CardViews, ADigitWrittenBeforeTheOpenApprovalRequestOpenedIsNotTyped) {
  ProjectItem asking = item("ask-a");
  asking.sessions.front().tty = "/dev/pts/9";
  auto row = card("ask-a");
  model->panel().setReplyOpen(asking.id);
  row->setItem(asking);
  QLineEdit* input = row->replyField()->input();
  QTest::keyClicks(input, "1");
  asking.sessions.front().since = clock + 1ms;  // the request open now came after the "1"
  clock += 2ms;
  row = card("ask-a");  // made anew (another language, say): the field goes on with the "1" written before
  row->setItem(asking);
  input = row->replyField()->input();
  ASSERT_EQ(input->text(), "1");

  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(model->panel().toast(), "Another approval request is open now \u2013 nothing was typed");
  EXPECT_EQ(input->text(), "1");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_NE(model->panel().toast(), "Another approval request is open now \u2013 nothing was typed")
      << "sent again, it goes on to the terminal";
}

// A control the keys rest on acts on the session the card showed when they reached it: the card keeps its rows'
// order, also without the pointer over it, until the keys leave the card or its window goes to the back.
TEST_F(CardViews, AControlTheKeysRestOnKeepsTheSessionItWasReachedFor) {
  ProjectItem asking, reordered;
  std::tie(asking, reordered) = askingThenWorking();

  QWidget window, elsewhere;
  auto column = new QVBoxLayout(&window);
  auto row = new ProjectRow(model->parts(), asking, false, &workspace, &window);
  auto beside = new QPushButton(QStringLiteral("beside"), &window);
  column->addWidget(row);
  column->addWidget(beside);
  window.resize(420, window.sizeHint().height());
  window.show();
  QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 40, window.height() + 40)));

  struct Leaving {
    std::string how;
    std::function<void()> leave;
  };
  const std::vector<Leaving> ways = {
      {"the keys going to a control beside the card", [&] { focusByKeyboard(*beside); }},
      {"the window going to the back",
       [&] {
         elsewhere.show();
         elsewhere.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
       }},
  };
  for (const Leaving& way : ways) {
    SCOPED_TRACE(way.how);
    model->wrapUps().set({});
    row->setItem(asking);
    clock += AimedTarget::settleTime;  // the asking session has been first a moment before the keys reach it
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    IconButton* stop = row->actions()->end()->stop();
    focusByKeyboard(*stop);
    ASSERT_TRUE(showsFocusRing(*stop));
    row->setItem(reordered);  // the other session came first in the model meanwhile
    EXPECT_TRUE(row->texts()->messageBox()->isVisible()) << "the asking session stays in the first row";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(model->wrapUps().find("s-ask-a")) << "the end asks the session the keys reached it for";
    EXPECT_FALSE(model->wrapUps().find("s-other"));

    way.leave();
    EXPECT_TRUE(test::runEventsUntil([&] { return !row->texts()->messageBox()->isVisible(); }, 5s))
        << "then the model's order follows";
    row->setItem(reordered);
    EXPECT_FALSE(row->texts()->messageBox()->isVisible());
  }
}

// When the card's first session ends, the project's next one takes its place under the pointer or the keys. A press
// that comes right then, or that was under way (a screen reader's press clicks 100 ms after it), was meant for the
// one that ended: it ends or compacts no other. Once the new first session has been shown a moment, the buttons act
// on it.
TEST_F(CardViews, APressMeantForTheSessionThatLeftTheFirstPlaceActsOnNoOther) {
  registry(3990100, "s-other", root() + "/ask-a", "busy");  // a compaction waits while it works
  model->refreshFast();
  settle(*model);
  ProjectItem asking = item("ask-a");
  ASSERT_EQ(asking.sessions.size(), 2u);
  ASSERT_EQ(asking.sessions.front().id, "s-ask-a");
  ProjectItem askingEnded = asking;
  askingEnded.sessions.erase(askingEnded.sessions.begin());
  const SessionItem other = askingEnded.sessions.front();
  ProjectRow row(model->parts(), asking, false, &workspace);
  row.resize(420, row.sizeHint().height());
  row.show();
  QCursor::setPos(row.mapToGlobal(QPoint(row.width() + 40, row.height() + 40)));
  auto endedOrCompacted = [&] { return model->wrapUps().find(other) || model->advisor().compactPending(other); };

  struct Press {
    std::string how;
    std::function<void(QAbstractButton&)> pressAsTheFirstSessionEnds;
  };
  const std::vector<Press> presses = {
      {"a click right after",
       [&](QAbstractButton& button) {
         row.setItem(askingEnded);
         QTest::mouseClick(&button, Qt::LeftButton);
       }},
      {"a click begun before",
       [&](QAbstractButton& button) {
         QTest::mousePress(&button, Qt::LeftButton);
         row.setItem(askingEnded);
         QTest::mouseRelease(&button, Qt::LeftButton);
       }},
      {"a screen reader's press",
       [&](QAbstractButton& button) {
         QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(&button);
         ASSERT_TRUE(readable && readable->actionInterface());
         readable->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         row.setItem(askingEnded);
         ASSERT_TRUE(test::runEventsUntil([&] { return !button.isDown(); }, 5s));
       }},
  };
  CardActionRow* actions = row.actions();
  for (const Press& press : presses) {
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(actions->compact()), static_cast<QAbstractButton*>(actions->end()->stop())}) {
      SCOPED_TRACE(press.how + " on " + button->toolTip().toStdString());
      row.setItem(asking);
      clock += AimedTarget::settleTime;
      ASSERT_TRUE(button->isVisible());
      press.pressAsTheFirstSessionEnds(*button);
      EXPECT_FALSE(endedOrCompacted());
    }
  }

  clock += AimedTarget::settleTime;
  QTest::mouseClick(actions->end()->stop(), Qt::LeftButton);
  ASSERT_TRUE(model->wrapUps().find(other)) << "the session shown a moment is the one pressed for";
  EXPECT_EQ(model->wrapUps().find(other)->phase.kind, WrapUp::Phase::Kind::confirming);
  QTest::mouseClick(actions->compact(), Qt::LeftButton);
  EXPECT_TRUE(model->advisor().compactPending(other));
}

// The keys rest on a further session's line that goes (its session ended) while they hold the order: the line goes,
// the card shows the sessions that are left, and the keys stay in the card.
TEST_F(CardViews, ALineTheKeysRestOnGoesWithItsSession) {
  ProjectItem three = askingWorkingWaiting();
  ProjectItem reordered = three;
  std::rotate(reordered.sessions.begin(), reordered.sessions.begin() + 2, reordered.sessions.end());
  ProjectItem secondEnded = reordered;
  std::erase_if(secondEnded.sessions, [](const SessionItem& s) { return s.id == "s-second"; });

  auto row = card("ask-a");
  row->setItem(three);
  row->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(row.get()));
  QCursor::setPos(row->mapToGlobal(QPoint(row->width() + 40, row->height() + 40)));
  ASSERT_EQ(row->extraLines().size(), 2u);
  focusByKeyboard(*row->extraLines()[0]->jump());
  row->setItem(reordered);  // held by the keys
  ASSERT_EQ(row->extraLines()[0]->sessionId(), "s-second");
  row->setItem(secondEnded);
  QApplication::processEvents();
  ASSERT_EQ(row->extraLines().size(), 1u);
  EXPECT_NE(row->extraLines()[0]->sessionId(), "s-second");
  EXPECT_TRUE(QApplication::focusWidget() && row->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(CardViews, TheRemoteButtonOpensOnlyClaudesWebApplicationAndThroughTheDesktop) {
  struct Case {
    std::string url;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      {"https://claude.ai/code/session_01", {"open https://claude.ai/code/session_01"}},
      {"https://example.com/code/session_01", {}},
      {"http://claude.ai/code/session_01", {}},
  };
  for (const Case& c : cases) {
    workspace.calls.clear();
    ProjectItem shown = item("ask-a");
    ASSERT_FALSE(shown.sessions.empty());
    shown.sessions.front().remoteURL = c.url;
    ProjectRow row(model->parts(), shown, false, &workspace);
    row.remoteButton()->click();
    EXPECT_EQ(workspace.calls, c.calls) << c.url;
  }
}

TEST_F(CardViews, AnApprovalCardShowsItsTextsMessageAndControls) {
  auto row = card("ask-a");
  EXPECT_EQ(row->name()->fullText(), "ask-a");
  EXPECT_TRUE(row->meta()->text().startsWith("Approval \u00b7 "));
  CardTexts* texts = row->texts();
  EXPECT_EQ(texts->title()->fullText(), "Importer rewrite: streaming parser");
  EXPECT_EQ(texts->step()->lineLimit(), 1);
  EXPECT_TRUE(texts->chevron()->isVisible());  // the step is long: the block folds
  EXPECT_TRUE(texts->messageBox()->isVisible());
  EXPECT_FALSE(texts->noStatus()->isVisible());
  EXPECT_TRUE(texts->waitingRow()->isVisible());
  EXPECT_TRUE(texts->hint()->strong());
  EXPECT_EQ(texts->hint()->text()->source(), "Grant the approval in Terminal \u2013 or reply \u201C1\u201D here");
  EXPECT_EQ(row->progressLabel()->text(), "40%");
  CardActionRow* actions = row->actions();
  EXPECT_TRUE(actions->jump()->isVisible() && actions->end()->isVisible() && actions->reply()->isVisible());
  EXPECT_FALSE(actions->resume()->isVisible() || actions->viewOnly()->isVisible());

  QTest::mouseClick(texts, Qt::LeftButton);  // unfolds the texts for every card of the project
  EXPECT_TRUE(model->panel().expandedTexts().contains(item("ask-a").id));
  EXPECT_FALSE(texts->step()->lineLimit());
  EXPECT_GT(texts->step()->heightForWidth(200), 1.5 * texts->step()->fontMetrics().lineSpacing());
}

// A screen reader reads each button of a card by its name: the symbol buttons by their help.
TEST_F(CardViews, EveryButtonOfACardReadsWithAName) {
  for (const char* name : {"ask-a", "busy-a"}) {
    auto row = card(name);
    EXPECT_EQ(test::unnamedButtons(*row), std::vector<std::string>{}) << name;
  }
  auto row = card("ask-a");
  QAccessibleInterface* jump = QAccessible::queryAccessibleInterface(row->actions()->jump());
  ASSERT_TRUE(jump);
  EXPECT_EQ(jump->text(QAccessible::Name), "Jump to Terminal");
}

// A screen reader reads the buttons of the card's action row and of each further session's line in the order they
// stand, from left to right.
TEST_F(CardViews, AScreenReaderReadsEachLinesButtonsFromLeftToRight) {
  ProjectItem two = item("ask-a");
  ASSERT_EQ(two.sessions.size(), 1u);
  two.sessions.push_back(workingBeside(two.sessions.front(), "s-newer"));
  ProjectRow row(model->parts(), two, false, &workspace);
  row.resize(420, row.sizeHint().height());
  row.show();
  ASSERT_EQ(row.extraLines().size(), 1u);
  for (QWidget* line : {static_cast<QWidget*>(row.actions()), static_cast<QWidget*>(row.extraLines().front())}) {
    std::vector<QAccessibleInterface*> read = test::buttonsInReadingOrder(*line);
    ASSERT_GE(read.size(), 2u);
    std::string names;
    for (QAccessibleInterface* button : read) names += button->text(QAccessible::Name).toStdString() + " | ";
    for (std::size_t i = 1; i < read.size(); ++i)
      EXPECT_LT(read[i - 1]->rect().left(), read[i]->rect().left()) << names;
  }
}

// A card of three sessions reads its own buttons (for its first session) and those of each further session's line
// apart: a line's buttons say the session's place and state, in the interface's language.
TEST_F(CardViews, AScreenReaderTellsEachFurtherSessionsButtonsFromTheCardsOwn) {
  struct Case {
    const char* language;
    std::vector<std::string> secondLine, thirdLine;
  };
  const Case cases[] = {
      {"en",
       {"Jump to Terminal, session 2, working", "End session (documents first), session 2, working",
        "Really end?, session 2, working"},
       {"Jump to Terminal, session 3, waiting for you", "End session (documents first), session 3, waiting for you",
        "Really end?, session 3, waiting for you"}},
      {"de",
       {"Zum Terminal springen, Session 2, arbeitet", "Session beenden (dokumentiert vorher), Session 2, arbeitet",
        "Wirklich beenden?, Session 2, arbeitet"},
       {"Zum Terminal springen, Session 3, wartet auf dich",
        "Session beenden (dokumentiert vorher), Session 3, wartet auf dich",
        "Wirklich beenden?, Session 3, wartet auf dich"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    test::ScopedLanguage language{c.language};
    ProjectItem three = askingWorkingWaiting();
    ProjectRow row(model->parts(), three, false, &workspace);
    row.resize(420, row.sizeHint().height());
    row.show();
    ASSERT_EQ(row.extraLines().size(), 2u);
    auto namesOf = [](ExtraSessionLine* line) {
      std::vector<std::string> names;
      for (QWidget* button : {static_cast<QWidget*>(line->jump()), static_cast<QWidget*>(line->end()->stop()),
                              static_cast<QWidget*>(line->end()->confirm())})
        names.push_back(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).toStdString());
      return names;
    };
    EXPECT_EQ(namesOf(row.extraLines()[0]), c.secondLine);
    EXPECT_EQ(namesOf(row.extraLines()[1]), c.thirdLine);
    std::set<QString> read;
    for (QAbstractButton* button : row.findChildren<QAbstractButton*>())
      if (button->isVisibleTo(&row)) {
        EXPECT_TRUE(read.insert(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name)).second)
            << "two buttons of the card read alike: " << button->accessibleName().toStdString();
      }
  }
}

TEST_F(CardViews, StatusTextsShowTheirLinksAndCodeSpansAndAClickBesideThemFoldsTheTexts) {
  std::string path = root() + "/busy-b";
  ProjectStatus st = status(path, ProjectPhase::active);
  st.nextSteps = {
      "Read [the guide](https://example.com/guide) and run `make test` before the release of the "
      "streaming importer for the large customer files"};
  st.waitingFor = "the review in [PR 12](https://example.com/pr/12)";
  st.userAction = "Check `docs/notes.md` first";
  StatusStore::save(st);
  model = makeDemo();
  auto row = card("busy-b");
  CardTexts* texts = row->texts();
  // Folded: one line each with the markup gone and the links in place.
  EXPECT_EQ(texts->step()->lineLimit(), 1);
  QString step = texts->step()->shownText();
  EXPECT_TRUE(step.startsWith("Read the guide and run make test")) << step.toStdString();
  EXPECT_TRUE(step.endsWith(QChar(0x2026))) << step.toStdString();
  EXPECT_EQ(texts->step()->heightForWidth(texts->step()->width()), texts->step()->height());
  EXPECT_TRUE(texts->step()->text().contains("href=\"https://example.com/guide\""));
  EXPECT_TRUE(texts->step()->text().contains("href=\"wayfell-copy:make%20test\""));
  EXPECT_EQ(texts->waiting()->shownText(), "the review in PR 12");
  EXPECT_TRUE(texts->waiting()->text().contains("href=\"https://example.com/pr/12\""));
  EXPECT_EQ(texts->hint()->text()->shownText(), "Check docs/notes.md first");
  EXPECT_TRUE(texts->hint()->text()->text().contains("wayfell-copy:docs/notes.md"));

  // A click on the link opens the page; a click beside the links unfolds the texts.
  const QFontMetrics metrics(texts->step()->font());
  const int lineMiddle = metrics.lineSpacing() / 2;
  QTest::mouseClick(texts->step(), Qt::LeftButton, {}, QPoint(metrics.horizontalAdvance("Read the gu"), lineMiddle));
  EXPECT_EQ(workspace.calls, std::vector<std::string>{"open https://example.com/guide"});
  EXPECT_FALSE(model->panel().expandedTexts().contains(item("busy-b").id));
  QTest::mouseClick(texts->step(), Qt::LeftButton, {}, QPoint(2, lineMiddle));
  EXPECT_TRUE(model->panel().expandedTexts().contains(item("busy-b").id));
  EXPECT_FALSE(texts->step()->lineLimit());
  EXPECT_EQ(texts->step()->shownText().toStdString(),
            "Read the guide and run make test before the release of the streaming importer for the large customer "
            "files");
}

TEST_F(CardViews, TheInfoWellShowsTheLinksOfItsStepsDoneEntriesAndNote) {
  std::string path = root() + "/paused-a";
  ProjectStatus st = status(path, ProjectPhase::active);
  st.nextSteps = {"Fix [the parser](https://example.com/parser)"};
  st.done = {{"Ran `cargo test`", seconds()}};
  st.note = "See [the plan](https://example.com/plan)";
  StatusStore::save(st);
  model = makeDemo();
  auto row = card("paused-a");
  model->panel().toggleExpansion(item("paused-a").id, ExpansionTab::info);
  ASSERT_TRUE(row->infoWell()->isVisible());
  std::map<QString, QString> shown;  // the text as shown, and its rich text
  for (LinkedTextView* view : row->infoWell()->findChildren<LinkedTextView*>())
    if (!view->isHidden()) shown[view->shownText()] = view->text();
  ASSERT_TRUE(shown.count("Fix the parser"));
  EXPECT_TRUE(shown["Fix the parser"].contains("href=\"https://example.com/parser\""));
  ASSERT_TRUE(shown.count("Ran cargo test"));
  EXPECT_TRUE(shown["Ran cargo test"].contains("href=\"wayfell-copy:cargo%20test\""));
  ASSERT_TRUE(shown.count("See the plan"));
  EXPECT_TRUE(shown["See the plan"].contains("href=\"https://example.com/plan\""));
}

// Most cards never show these parts, so each is made when first shown, in its place in the card's layout and
// among its children (the order a screen reader reads them in): the field below the buttons, the files well
// above the information well.
TEST_F(CardViews, TheReplyFieldAndTheWellsAreMadeWhenFirstShownInTheirPlaces) {
  auto a = card("busy-a");
  EXPECT_TRUE(a->findChildren<ReplyField*>().isEmpty());
  EXPECT_TRUE(a->findChildren<FilesWell*>().isEmpty());
  EXPECT_TRUE(a->findChildren<InfoWell*>().isEmpty());

  model->panel().toggleExpansion(item("busy-a").id, ExpansionTab::info);
  ASSERT_TRUE(test::waitUntil([&] { return !a->findChildren<InfoWell*>().isEmpty(); }));
  model->panel().toggleExpansion(item("busy-a").id, ExpansionTab::files);
  ASSERT_TRUE(test::waitUntil([&] { return !a->findChildren<FilesWell*>().isEmpty(); }));
  QTest::mouseClick(a->actions()->reply(), Qt::LeftButton);
  ASSERT_EQ(a->findChildren<ReplyField*>().size(), 1);
  EXPECT_TRUE(a->replyField()->isVisible());
  EXPECT_TRUE(a->filesWell()->isVisible());
  EXPECT_FALSE(a->infoWell()->isVisible());

  std::vector<QWidget*> expected{a->actions(), a->replyField(), a->filesWell(), a->infoWell()};
  std::vector<QWidget*> children;
  for (QObject* child : a->children())
    if (std::find(expected.begin(), expected.end(), child) != expected.end())
      children.push_back(static_cast<QWidget*>(child));
  EXPECT_EQ(children, expected);
  auto below = [](QWidget* upper, QWidget* lower) { return upper->geometry().bottom() < lower->geometry().top(); };
  EXPECT_TRUE(
      test::waitUntil([&] { return below(a->actions(), a->replyField()) && below(a->replyField(), a->filesWell()); }));
}

// The lines a card shows only now and then are made when first shown, each in its place in the card's layout and
// among its children, whichever comes first.
TEST_F(CardViews, TheOccasionalLinesAreMadeWhenFirstShownInTheirPlaces) {
  auto b = card("busy-b");
  EXPECT_FALSE(b->contextRow() || b->notesRow() || b->progressRow() || b->wrapUpLine());
  EXPECT_TRUE(b->findChildren<TodoLine*>().isEmpty());
  EXPECT_TRUE(b->findChildren<ReportLine*>().isEmpty());

  // In turn from the bottom up, so that each line goes in above those made before it.
  ProjectItem shown = item("busy-b");
  const std::string session = shown.sessions.front().id;
  WrapUp wrapUp;
  wrapUp.phase = WrapUp::Phase::documenting(seconds());
  wrapUp.sessionId = session;
  wrapUp.projectName = shown.name;
  model->wrapUps().set({{session, wrapUp}});
  ProjectStatus st = status(shown.path, ProjectPhase::active);
  st.reports = {ReportRef{"Weekly summary", seconds(1h), "weekly.md"}};
  shown.status = st;
  b->setItem(shown);
  st.progress = 40;
  shown.status = st;
  b->setItem(shown);
  st.todos = {todo(1, TodoState::done), todo(2, TodoState::active)};
  shown.status = st;
  b->setItem(shown);
  InboxStore::add("check the migration", ProjectRef{shown.name, shown.path});
  model->details().reloadInboxCounts();
  SessionMetrics metrics;
  metrics.sessionId = session;
  metrics.contextPercent = 85;
  model->details().setMetrics({{session, metrics}});

  auto* todoLine = b->findChild<TodoLine*>();
  auto* reportLine = b->findChild<ReportLine*>();
  ASSERT_TRUE(b->contextRow() && b->notesRow() && todoLine && b->progressRow() && reportLine && b->wrapUpLine());
  std::vector<QWidget*> expected{b->texts(),       b->contextRow(), b->notesRow(),  todoLine,
                                 b->progressRow(), reportLine,      b->wrapUpLine()};
  std::vector<QWidget*> children;
  for (QObject* child : b->children())
    if (std::find(expected.begin(), expected.end(), child) != expected.end())
      children.push_back(static_cast<QWidget*>(child));
  EXPECT_EQ(children, expected);
  auto inReadingOrder = [&] {
    for (std::size_t i = 1; i < expected.size(); ++i)
      if (!expected[i]->isVisible() || expected[i - 1]->geometry().bottom() >= expected[i]->geometry().top())
        return false;
    return true;
  };
  EXPECT_TRUE(test::waitUntil(inReadingOrder));
}

TEST_F(CardViews, TheReplyButtonMovesTheOneFieldAndEscapeClosesIt) {
  auto a = card("ask-a");
  auto b = card("busy-a");
  QTest::mouseClick(a->actions()->reply(), Qt::LeftButton);
  EXPECT_EQ(model->panel().replyOpen(), item("ask-a").id);
  EXPECT_TRUE(a->replyField()->isVisible());
  QTest::mouseClick(b->actions()->reply(), Qt::LeftButton);
  EXPECT_EQ(model->panel().replyOpen(), item("busy-a").id);
  EXPECT_FALSE(a->replyField()->isVisible());
  EXPECT_TRUE(b->replyField()->isVisible());
  QTest::mouseClick(b->actions()->reply(), Qt::LeftButton);
  EXPECT_FALSE(model->panel().replyOpen());

  QTest::mouseClick(b->actions()->reply(), Qt::LeftButton);
  QLineEdit* input = b->replyField()->input();
  EXPECT_TRUE(test::waitUntil([&] { return input->hasFocus(); })) << "the field takes the keyboard";
  QTest::keyClicks(input, "not sent");
  QTest::keyClick(input, Qt::Key_Escape);
  EXPECT_FALSE(model->panel().replyOpen());
  EXPECT_FALSE(b->replyField()->isVisible());
  QTest::mouseClick(b->actions()->reply(), Qt::LeftButton);
  EXPECT_EQ(b->replyField()->input()->text(), "");  // reopened, it starts empty
}

TEST_F(CardViews, AReplyThatCannotBeTypedStaysInTheFieldABlankOneGoes) {
  auto b = card("busy-a");
  model->panel().setReplyOpen(item("busy-a").id);
  QLineEdit* input = b->replyField()->input();
  EXPECT_FALSE(b->replyField()->send()->isEnabled());
  QTest::keyClicks(input, "   ");
  EXPECT_FALSE(b->replyField()->send()->isEnabled());  // blanks only
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(input->text(), "");
  EXPECT_FALSE(model->panel().toast());  // nothing was sent

  QTest::keyClicks(input, "run the tests");
  EXPECT_TRUE(b->replyField()->send()->isEnabled());
  QTest::keyClick(input, Qt::Key_Return);  // the demo session has no terminal to type into
  EXPECT_EQ(input->text(), "run the tests");
  EXPECT_EQ(model->panel().replyOpen(), item("busy-a").id);
}

TEST_F(CardViews, TheEndControlAsksFirstAndCollapsingKeepsTheActions) {
  auto b = card("busy-a");
  EndControl* end = b->actions()->end();
  EXPECT_TRUE(end->stop()->isVisible());
  QTest::mouseClick(end->stop(), Qt::LeftButton);
  EXPECT_TRUE(end->confirm()->isVisible());
  EXPECT_EQ(end->confirm()->text(), "Really end?");
  EXPECT_FALSE(b->wrapUpLine() && b->wrapUpLine()->isVisible());  // confirming shows no line
  model->wrapUps().cancel(item("busy-a").sessions.front().id);
  EXPECT_TRUE(end->stop()->isVisible());

  EXPECT_TRUE(b->texts()->isVisible());
  QTest::mouseClick(b->collapseButton(), Qt::LeftButton);
  EXPECT_TRUE(model->panel().collapsedCards().contains(item("busy-a").id));
  EXPECT_FALSE(b->texts()->isVisible());
  EXPECT_TRUE(b->progressRow()->isVisible());
  EXPECT_EQ(b->progressLabel()->text(), "2/3");
  EXPECT_TRUE(b->actions()->isVisible());
  model->panel().toggleExpansion(item("busy-a").id, ExpansionTab::info);  // an open well shows the whole card
  EXPECT_TRUE(b->texts()->isVisible());
  EXPECT_FALSE(b->collapseButton()->isVisible());
  EXPECT_FALSE(b->texts()->step()->lineLimit());  // and unfolds its texts
}

// Each card moves its age on with the clock; cards made at different moments do it at the same one, so that a list
// of them wakes the application once for all their ages rather than once for each card.
TEST_F(CardViews, CardsMadeAtDifferentMomentsMoveTheirAgesOnTogether) {
  auto ageTimer = [](const ProjectRow& row) {
    QList<QTimer*> timers = row.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return timers.size() == 1 ? timers.front() : nullptr;
  };
  auto first = card("ask-a");
  auto made = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::eventually([&] { return std::chrono::steady_clock::now() - made >= 40ms; }, 5s, 5ms));
  auto second = card("busy-a");
  QTimer* firstTimer = ageTimer(*first);
  QTimer* secondTimer = ageTimer(*second);
  ASSERT_TRUE(firstTimer && secondTimer);
  ASSERT_TRUE(firstTimer->isActive() && secondTimer->isActive());
  // The same moment, or a step apart when a step fell between the two (the first card's then is overdue).
  int apart = std::abs(firstTimer->remainingTime() - secondTimer->remainingTime());
  EXPECT_TRUE(apart <= 10 || apart >= 29900) << apart << " ms apart";
  EXPECT_LE(secondTimer->remainingTime(), 30000);
}

TEST_F(CardViews, TheFilesWellShowsTheChangesOfARealRepository) {
  std::string folder = root() + "/busy-a";
  std::filesystem::create_directories(folder);
  run({"init", "-q", "-b", "trunk"}, folder);
  home.write("code/busy-a/kept.txt", "one\n");
  home.write("code/busy-a/gone.txt", "two\n");
  run({"add", "."}, folder);
  run({"-c", "user.name=t", "-c", "user.email=t@example.org", "commit", "-q", "-m", "first"}, folder);
  home.write("code/busy-a/kept.txt", "changed\n");
  std::filesystem::remove(folder + "/gone.txt");
  home.write("code/busy-a/src/new.cpp", "int main() {}\n");

  auto b = card("busy-a");
  QTest::mouseClick(b->actions()->files(), Qt::LeftButton);
  EXPECT_EQ(model->panel().expansion(), (Expansion{item("busy-a").id, ExpansionTab::files}));
  FilesWell* well = b->filesWell();
  ASSERT_TRUE(well->isVisible());
  ASSERT_TRUE(test::waitUntil([&] { return model->details().git().contains(folder); }, 20s));
  EXPECT_EQ(well->title()->text(), "CHANGED \u00b7 trunk");
  EXPECT_EQ(well->count()->text(), "3 FILES");
  ASSERT_EQ(well->lineCount(), 3);
  std::set<QString> statuses;
  for (int i = 0; i < 3; ++i) {
    auto labels = well->line(i)->findChildren<TextLabel*>();
    statuses.insert(labels[0]->text() + " " + well->line(i)->toolTip());
  }
  EXPECT_EQ(statuses, (std::set<QString>{QString::fromStdString("M " + folder + "/kept.txt"),
                                         QString::fromStdString("D " + folder + "/gone.txt"),
                                         QString::fromStdString("? " + folder + "/src/new.cpp")}));
  QWidget* line = well->line(0);
  QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
  ASSERT_EQ(workspace.calls.size(), 1u);
  EXPECT_TRUE(workspace.calls[0].starts_with("open " + folder + "/") || workspace.calls[0].starts_with("reveal "));

  // By keys as well: each line is a Tab stop that reads as the path it shows, and Enter opens it.
  std::set<QString> names;
  for (int i = 0; i < 3; ++i) {
    QWidget* each = well->line(i);
    EXPECT_TRUE(each->focusPolicy() & Qt::TabFocus);
    QString name = QAccessible::queryAccessibleInterface(each)->text(QAccessible::Name);
    EXPECT_EQ(name, each->findChildren<ElidedText*>().front()->fullText());
    names.insert(name);
  }
  EXPECT_EQ(names, (std::set<QString>{"kept.txt", "gone.txt", "src/new.cpp"}));
  QWidget* second = well->line(1);
  focusByKeyboard(*second);
  QTest::keyClick(second, Qt::Key_Return);
  ASSERT_EQ(workspace.calls.size(), 2u);
  QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
  ASSERT_EQ(workspace.calls.size(), 3u);
  EXPECT_EQ(workspace.calls[1], workspace.calls[2]) << "Enter does what a click does";

  auto buttons = well->findChildren<QAbstractButton*>();
  auto all = std::find_if(buttons.begin(), buttons.end(), [](auto* b) { return b->text() == "All files \u2026"; });
  ASSERT_NE(all, buttons.end());
  (*all)->click();
  QWidget* browser = QApplication::activePopupWidget();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(browser)->text(QAccessible::Name), "All files")
      << "the file browser's window reads as what it is";
  browser->close();

  QTest::mouseClick(b->actions()->files(), Qt::LeftButton);  // closes again
  EXPECT_FALSE(model->panel().expansion());
  EXPECT_FALSE(well->isVisible());
}

TEST_F(CardViews, TheWidePanelListsACardForEachProjectWithASessionInTheModelsOrder) {
  ProjectsSheet list(model->parts(), &workspace);
  list.resize(440, 800);
  list.show();
  std::vector<std::string> names;
  for (ProjectRow* row : list.cards()) names.push_back(row->item().name);
  EXPECT_EQ(names, (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "busy-a", "busy-b"}));
  ProjectRow* first = list.cards().front();
  model->panel().setReplyOpen(first->item().id);
  tick(*model);  // a rebuild keeps the card, and with it the open field
  EXPECT_EQ(list.cards().front(), first);
  EXPECT_TRUE(first->replyField()->isVisible());
}

TEST_F(CardViews, TheInfoWellOpensBelowTheCardWithItsPills) {
  auto row = card("paused-a");
  QTest::mouseClick(row->actions()->info(), Qt::LeftButton);
  ASSERT_TRUE(row->infoWell()->isVisible());
  EXPECT_EQ(row->infoWell()->look()->steps, std::vector<std::string>{"continue"});
  auto pills = row->infoWell()->findChildren<PillButton*>();
  ASSERT_EQ(pills.size(), 2u);
  EXPECT_EQ(pills[0]->text(), "New session");
  EXPECT_EQ(pills[1]->text(), "Hide");
  QTest::mouseClick(pills[1], Qt::LeftButton);  // marks the project done in its status file
  EXPECT_EQ(StatusStore::load(ProjectRef{"paused-a", root() + "/paused-a"})->phase, ProjectPhase::done);
  QTest::mouseClick(row->actions()->info(), Qt::LeftButton);
  EXPECT_FALSE(row->infoWell()->isVisible());
}

TEST_F(CardViews, Gallery) {
  model->panel().toggleExpansion(item("busy-a").id, ExpansionTab::files);
  for (std::string name : {"ask-a", "busy-a", "paused-a"}) {
    auto path = test::gallery("card-" + name, [&](const test::Variant&) {
      auto row = std::make_unique<ProjectRow>(model->parts(), item(name), false, &workspace);
      row->setFixedWidth(420);
      return row;
    });
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  model->panel().toggleExpansion(item("paused-a").id, ExpansionTab::info);
  auto info = test::gallery("card-paused-a-info", [&](const test::Variant&) {
    auto row = std::make_unique<ProjectRow>(model->parts(), item("paused-a"), false, &workspace);
    row->setFixedWidth(420);
    return row;
  });
  EXPECT_TRUE(std::filesystem::exists(info));
  auto list = test::gallery("card-list", [&](const test::Variant&) {
    auto view = std::make_unique<ProjectsSheet>(model->parts(), &workspace);
    view->resize(440, 900);
    return view;
  });
  EXPECT_TRUE(std::filesystem::exists(list));
}

}  // namespace
