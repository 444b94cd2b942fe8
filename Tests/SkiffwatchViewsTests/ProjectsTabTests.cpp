// The projects tab over a real model of a fixture home with a project in every group: its sections, captions and
// filters, the search with its folder rows and the offer to create a folder (real folders below a temporary
// root), the paused rows and the empty state; and PNGs of each in light and dark, English and German.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <set>

#include "FixtureHome.hpp"
#include "OpeningTerminal.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Views/Card/InfoWell.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Sheets/PausedRow.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsSheet.hpp"
#include "Skiffwatch/Views/Sheets/SearchResults.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PointerEvents.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The fixture home with a project waiting for the user, one waiting for somebody else and folders that are no
// project yet.
class ProjectsTab : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    registry(3990100, "s-reply-a", root() + "/reply-a", "idle");
    liveRecord("s-reply-a", root() + "/reply-a", LiveState::waiting);
    ProjectStatus waiting = status(root() + "/wait-x", ProjectPhase::active, 4h);
    waiting.waitingFor = "the review by Anna";
    StatusStore::save(waiting);
    for (std::string name : {"notes-archive", "Website", "paused-a"}) fs::create_directories(root() + "/" + name);
    auto terminalBackend = std::make_unique<test::OpeningTerminal>(neighbours);
    opening = terminalBackend.get();
    terminal = std::move(terminalBackend);
    model = makeDemo();
    model->refreshSlow();
    settle(*model);
  }
  // The demo mode that lets the registry entries count allows no terminal actions; starts are tested without it.
  void allowStarts() { env.set("WAYFELL_DEMO", std::nullopt); }

  // Shows the sheet with the pointer resting beside the list.
  bool showBesideThePointer(ProjectsSheet& sheet, int height = 900) {
    QCursor::setPos(QPoint(700, 500));
    sheet.resize(440, height);
    sheet.show();
    return QTest::qWaitForWindowExposed(&sheet);
  }
  // The same, as the active window.
  bool showActiveBesideThePointer(ProjectsSheet& sheet) {
    if (!showBesideThePointer(sheet)) return false;
    sheet.activateWindow();
    return QTest::qWaitForWindowActive(&sheet);
  }

  std::vector<std::string> names(const std::vector<ProjectRow*>& rows) const {
    std::vector<std::string> out;
    for (ProjectRow* row : rows) out.push_back(row->item().name);
    return out;
  }
  static PausedRow* pausedRow(const ProjectsSheet& sheet, const std::string& name) {
    for (PausedRow* each : sheet.pausedRows())
      if (each->item().name == name) return each;
    return nullptr;
  }
  std::vector<std::string> names(const std::vector<PausedRow*>& rows) const {
    std::vector<std::string> out;
    for (PausedRow* row : rows) out.push_back(row->item().name);
    return out;
  }
  ProjectItem item(const std::string& name) const {
    for (const ProjectItem& each : model->projects().items())
      if (each.name == name) return each;
    throw std::runtime_error("no project " + name);
  }
  void search(const std::string& query) {
    model->panel().setSearchVisible(true);
    model->panel().setSearchQuery(query);
  }

  test::ScopedLanguage english{"en"};
  test::RecordingWorkspace workspace;
  test::OpeningTerminal* opening = nullptr;
  std::unique_ptr<AppModel> model;
};

using test::enter;
using test::leave;

ProjectItem tabProject(const std::string& id, DisplayState state, bool sessions) {
  ProjectItem item;
  item.id = item.path = id;
  item.name = id;
  if (sessions) {
    SessionItem session;
    session.id = "s-" + id;
    session.state = state == DisplayState::permission ? LiveState::permission
                    : state == DisplayState::working  ? LiveState::working
                                                      : LiveState::waiting;
    item.sessions.push_back(session);
    return item;
  }
  if (state != DisplayState::paused) {
    ProjectStatus status;
    status.phase = state == DisplayState::done ? ProjectPhase::done : ProjectPhase::waiting;
    item.status = status;
  }
  return item;
}

// Records which widgets other than the state glyphs get a paint event.
class PaintsBesidesRings : public QObject {
 public:
  PaintsBesidesRings() { qApp->installEventFilter(this); }
  ~PaintsBesidesRings() override { qApp->removeEventFilter(this); }
  std::set<std::string> painted;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && !qobject_cast<StateGlyph*>(object))
      painted.insert(object->metaObject()->className());
    return false;
  }
};

// Records, as "class event", each widget inside `list` that is shown, hidden, moved, resized or laid out.
class ListChanges : public QObject {
 public:
  explicit ListChanges(const QWidget& list) : list_(list) { qApp->installEventFilter(this); }
  ~ListChanges() override { qApp->removeEventFilter(this); }
  std::multiset<std::string> seen;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    static const std::map<QEvent::Type, const char*> watched = {
        {QEvent::ShowToParent, "shown"}, {QEvent::HideToParent, "hidden"},    {QEvent::Move, "moved"},
        {QEvent::Resize, "resized"},     {QEvent::LayoutRequest, "laid out"},
    };
    auto kind = watched.find(event->type());
    if (kind != watched.end() && object->isWidgetType() && list_.isAncestorOf(static_cast<QWidget*>(object)))
      seen.insert(std::string(object->metaObject()->className()) + " " + kind->second);
    return false;
  }

 private:
  const QWidget& list_;
};

}  // namespace

TEST(ProjectsPresenter, GroupsKeepTheListsOrderWithApprovalsBeforeThoseWaitingForTheUser) {
  test::ScopedLanguage english("en");
  std::vector<ProjectItem> shown = {
      tabProject("w1", DisplayState::waitingUser, true), tabProject("d1", DisplayState::done, false),
      tabProject("p1", DisplayState::permission, true),  tabProject("x1", DisplayState::waitingExternal, false),
      tabProject("k1", DisplayState::working, true),     tabProject("w2", DisplayState::waitingUser, true),
      tabProject("z1", DisplayState::paused, false),     tabProject("p2", DisplayState::permission, true)};
  auto ids = [](const std::vector<ProjectItem>& items) {
    std::vector<std::string> out;
    for (const ProjectItem& item : items) out.push_back(item.id);
    return out;
  };
  ProjectGroups groups = groupProjects(shown);
  EXPECT_EQ(ids(groups.needsYou), (std::vector<std::string>{"p1", "p2", "w1", "w2"}));
  EXPECT_EQ(ids(groups.working), std::vector<std::string>{"k1"});
  EXPECT_EQ(ids(groups.waitingOthers), std::vector<std::string>{"x1"});
  EXPECT_EQ(ids(groups.paused), (std::vector<std::string>{"d1", "z1"}));

  // Without anyone needing the user the working caption moves up; only active: the last two go.
  groups.needsYou.clear();
  auto sections = projectSections(groups, false);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].caption, "WORKING \u00b7 1");
  EXPECT_EQ(sections[0].spaceAbove, 5);
  EXPECT_EQ(sections[2].caption, "PAUSED \u00b7 2");
  EXPECT_EQ(projectSections(groups, true).size(), 1u);
  groups.working.clear();
  EXPECT_TRUE(projectSections(groups, true).empty());  // a blank tab: no sections and no empty state
}

// While the list holds its order a card keeps its section with its new state, but a project whose session ended
// (or one whose session began) changes between the sections with sessions and those without at once: an ended
// card never stays counted among those that need the user.
TEST(ProjectsPresenter, AHeldOrderKeepsThePlacesButAnEndedSessionLeavesTheNeedsYouSectionAtOnce) {
  auto ids = [](const std::vector<ProjectItem>& items) {
    std::vector<std::string> out;
    for (const ProjectItem& item : items) out.push_back(item.id);
    return out;
  };
  const std::map<SectionKind, std::vector<std::string>> shown = {
      {SectionKind::needsYou, {"asked", "ended", "gone"}},
      {SectionKind::working, {"busy"}},
      {SectionKind::paused, {"resting"}},
  };
  ProjectGroups now = groupProjects({
      tabProject("asked", DisplayState::working, true),           // answered: works now
      tabProject("ended", DisplayState::waitingExternal, false),  // its session ended; its status waits on others
      tabProject("joined", DisplayState::waitingUser, true), tabProject("busy", DisplayState::working, true),
      tabProject("resting", DisplayState::working, true),  // a session began
  });
  ProjectGroups held = inShownOrder(now, shown);
  EXPECT_EQ(ids(held.needsYou), (std::vector<std::string>{"asked", "joined"}));
  EXPECT_EQ(ids(held.working), (std::vector<std::string>{"busy", "resting"}));
  EXPECT_EQ(ids(held.waitingOthers), std::vector<std::string>{"ended"});
  EXPECT_TRUE(held.paused.empty());
}

TEST(ProjectsPresenter, SearchStartsAtTheFirstCharacterThatIsNoBlank) {
  struct Case {
    bool visible;
    std::string query;
    bool results;
  };
  for (const Case& c : {Case{true, "", false}, Case{true, " \t ", false}, Case{false, "ask", false},
                        Case{true, " ask", true}, Case{true, "\n", true}})
    EXPECT_EQ(showsSearchResults(c.visible, c.query), c.results) << c.query;
}

TEST(ProjectsPresenter, APausedLineShowsTheFirstStepAsPlainTextAndAShortAge) {
  test::ScopedLanguage english("en");
  auto now = std::chrono::system_clock::now();
  ProjectItem item = tabProject("/code/a", DisplayState::done, false);
  item.fallbackSteps = {"read [the plan](docs/plan.md)"};
  item.lastActivity = toInstant(std::chrono::floor<std::chrono::seconds>(now - 20s));
  PausedLineLook look = pausedRowLook(item, now);
  EXPECT_EQ(look.glyph, GlyphKind::paused);
  EXPECT_EQ(look.nextStep, "read the plan");  // the status has no steps: the plan's first one
  EXPECT_EQ(look.age, "just now");
  EXPECT_TRUE(look.finder);
  item.status->nextSteps = {"ship it"};
  item.lastActivity = toInstant(std::chrono::floor<std::chrono::seconds>(now - 3h));
  look = pausedRowLook(item, now);
  EXPECT_EQ(look.nextStep, "ship it");
  EXPECT_EQ(look.age, "3 hr.");
  item.id = item.path = "srv-box:/code/a";
  item.lastActivity.reset();
  look = pausedRowLook(item, now);
  EXPECT_FALSE(look.finder);
  EXPECT_EQ(look.age, "");
}

TEST_F(ProjectsTab, EveryGroupShowsUnderItsCaptionInOrderAndTheActiveFilterHidesTheLastTwo) {
  ProjectsSheet sheet(model->parts(), &workspace);
  sheet.resize(440, 900);
  sheet.show();
  EXPECT_EQ(sheet.captions(), (std::vector<std::string>{"NEEDS YOU \u00b7 4", "WORKING \u00b7 2",
                                                        "WAITING FOR OTHERS \u00b7 1", "\u25be PAUSED \u00b7 4"}));
  EXPECT_EQ(names(sheet.cards()),
            (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "reply-a", "busy-a", "busy-b", "wait-x"}));
  auto paused = names(sheet.pausedRows());
  std::sort(paused.begin(), paused.end());
  EXPECT_EQ(paused, (std::vector<std::string>{"done-a", "paused-a", "paused-b", "paused-c"}));
  EXPECT_EQ(sheet.emptyState(), nullptr);

  // Folding the paused section keeps its header and count; the choice is the model's.
  ProjectRow* first = sheet.cards().front();
  QTest::mouseClick(sheet.pausedHeader(), Qt::LeftButton);
  EXPECT_FALSE(model->panel().pausedOpen());
  EXPECT_EQ(sheet.captions().back(), "\u25b8 PAUSED \u00b7 4");
  EXPECT_TRUE(sheet.pausedRows().empty());
  EXPECT_EQ(sheet.cards().front(), first);  // cards are kept across rebuilds

  model->panel().setOnlyActive(true);
  EXPECT_EQ(sheet.captions(), (std::vector<std::string>{"NEEDS YOU \u00b7 4", "WORKING \u00b7 2"}));
  EXPECT_EQ(sheet.cards().size(), 6u);

  test::ScopedLanguage german("de");
  model->panel().setOnlyActive(false);
  EXPECT_EQ(sheet.captions(), (std::vector<std::string>{"BRAUCHT DICH \u00b7 4", "ARBEITET \u00b7 2",
                                                        "WARTET AUF ANDERE \u00b7 1", "\u25b8 PAUSIERT \u00b7 4"}));
}

TEST_F(ProjectsTab, ASheetHoldingRowsBackMakesThoseBelowTheGivenHeightRightAfterItsFirstFrame) {
  const std::vector<std::string> allCards{"ask-a", "ask-b", "ask-c", "reply-a", "busy-a", "busy-b", "wait-x"};
  ProjectsSheet::holdBackRowsOfNextSheet(QSize(440, 120));
  ProjectsSheet sheet(model->parts(), &workspace);
  EXPECT_FALSE(sheet.cards().empty());
  EXPECT_LT(sheet.cards().size(), allCards.size()) << "the rows below 120 pixels wait for the first frame";
  EXPECT_TRUE(sheet.pausedRows().empty());

  sheet.resize(440, 900);
  sheet.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.pausedRows().size() == 4; }));
  EXPECT_EQ(names(sheet.cards()), allCards);

  ProjectsSheet next(model->parts(), &workspace);
  EXPECT_EQ(names(next.cards()), allCards) << "only the next sheet made holds rows back";
}

TEST_F(ProjectsTab, SearchListsProjectsAndFoldersAndOffersANewFolderOnlyForANewName) {
  ProjectsSheet sheet(model->parts(), &workspace);
  sheet.resize(440, 900);
  sheet.show();
  search("   ");
  EXPECT_FALSE(sheet.showsSearch());
  EXPECT_EQ(sheet.captions().size(), 4u);

  search("PAUSED-A");  // a project's name in other case: no offer to create it
  ASSERT_TRUE(sheet.showsSearch());
  SearchResults* results = sheet.searchResults();
  EXPECT_EQ(results->look().projectsCaption, "RESULTS \u00b7 1");
  EXPECT_EQ(names(results->pausedRows()), std::vector<std::string>{"paused-a"});
  EXPECT_EQ(results->createButton(), nullptr);

  search(" a ");  // part of names: cards for running or waiting projects, paused rows for the rest, folders
  EXPECT_EQ(names(results->cards()),
            (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "reply-a", "busy-a", "wait-x"}));
  EXPECT_EQ(results->pausedRows().size(), 4u);
  ASSERT_EQ(results->folderRows().size(), 1u);
  EXPECT_EQ(results->look().foldersCaption, "MORE FOLDERS \u00b7 1");
  EXPECT_EQ(results->folderRows()[0]->ref().name, "notes-archive");
  ASSERT_NE(results->createButton(), nullptr);
  EXPECT_EQ(results->look().createOffer, "Create folder \u201ca\u201d and start Claude");

  search("website");  // a folder of this computer counts as exact
  EXPECT_EQ(results->createButton(), nullptr);
  ASSERT_EQ(results->folderRows().size(), 1u);
  FolderResultRow* folder = results->folderRows()[0];
  ASSERT_NE(folder->finderButton(), nullptr);
  QTest::mouseClick(folder->finderButton(), Qt::LeftButton);
  EXPECT_EQ(workspace.calls, (std::vector<test::RecordedCall>{{"open", root() + "/Website"}}));
  EXPECT_TRUE(model->panel().searchVisible());  // the file manager leaves the search open
  allowStarts();
  QTest::mouseClick(folder->newButton(), Qt::LeftButton);
  ASSERT_EQ(opening->opened.size(), 1u);
  EXPECT_EQ(opening->opened[0], (std::pair<std::string, std::string>{"claude", root() + "/Website"}));
  EXPECT_FALSE(model->panel().searchVisible());
  EXPECT_EQ(model->panel().searchQuery(), "");
  EXPECT_FALSE(sheet.showsSearch());
}

TEST_F(ProjectsTab, WhileAFieldInTheListHasTheFocusTheCardsKeepTheirOrderAndShowNewStatesInPlace) {
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showActiveBesideThePointer(sheet));
  auto cardOf = [&](const std::string& name) {
    for (ProjectRow* card : sheet.cards())
      if (card->item().name == name) return card;
    return static_cast<ProjectRow*>(nullptr);
  };
  auto position = [&](const std::string& name) {
    auto shown = names(sheet.cards());
    return std::find(shown.begin(), shown.end(), name) - shown.begin();
  };
  // A reply is being typed on the first working card.
  QTest::mouseClick(cardOf("busy-a")->actions()->reply(), Qt::LeftButton);
  QLineEdit* field = cardOf("busy-a")->replyField()->input();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
  ASSERT_FALSE(sheet.underMouse());
  const std::vector<std::string> before = names(sheet.cards());

  // The other working project asks for an approval: its card shows it where it stands.
  liveRecord("s-busy-b", root() + "/busy-b", LiveState::permission);
  tick(*model);
  ASSERT_EQ(item("busy-b").displayState(), DisplayState::permission);
  EXPECT_EQ(names(sheet.cards()), before);
  EXPECT_TRUE(cardOf("busy-b")->meta()->text().startsWith("Approval"))
      << cardOf("busy-b")->meta()->text().toStdString();
  EXPECT_TRUE(sheet.orderHeld());

  // The focus leaves the list: the approval joins the others above the working card.
  field->clearFocus();
  EXPECT_FALSE(sheet.orderHeld());
  EXPECT_LT(position("busy-b"), position("busy-a"));

  // With the focus back in the field, no pause of the keys ends the hold: only the focus leaving does.
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  liveRecord("s-busy-b", root() + "/busy-b", LiveState::working);
  tick(*model);
  EXPECT_LT(position("busy-b"), position("busy-a"));
  EXPECT_TRUE(
      test::runEventsThroughout([&] { return sheet.orderHeld() && position("busy-b") < position("busy-a"); }, 3s))
      << "the order gave way while the field had the focus";
  EXPECT_TRUE(field->hasFocus()) << "the field being typed into stays";
  field->clearFocus();
  EXPECT_FALSE(sheet.orderHeld());
  EXPECT_GT(position("busy-b"), position("reply-a"));
}

// While the order is held, the list still shows which projects there are: one that joins comes in at the end of
// its section, one that goes leaves; the cards shown keep their places.
// The reply field takes the keyboard only from its button: the cards made anew with it open leave the keyboard
// with the field the user types into (the panel's search, say), whatever made them.
TEST_F(ProjectsTab, ACardMadeAnewWithItsReplyFieldOpenLeavesTheKeyboardWhereItWas) {
  QWidget window;
  auto column = new QVBoxLayout(&window);
  auto typing = new QLineEdit;
  column->addWidget(typing);
  auto sheet = new ProjectsSheet(model->parts(), &workspace);
  column->addWidget(sheet, 1);
  QCursor::setPos(QPoint(700, 500));
  window.resize(440, 900);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto shownField = [&] {
    const std::vector<ProjectRow*>& cards = sheet->showsSearch() ? sheet->searchResults()->cards() : sheet->cards();
    for (ProjectRow* card : cards)
      if (card->item().name == "reply-a") return card->replyField()->isVisible();
    return false;
  };

  struct Rebuild {
    std::string what;
    std::function<void()> happen;
  };
  const std::vector<Rebuild> rebuilds = {
      {"the field open in the model", [&] { model->panel().setReplyOpen(item("reply-a").id); }},
      {"a search", [&] { search("r"); }},
      {"the search going on", [&] { search("re"); }},
      {"a refresh",
       [&] {
         liveRecord("s-reply-a", root() + "/reply-a", LiveState::working);
         tick(*model);
       }},
      {"the search closing", [&] { model->panel().setSearchVisible(false); }},
  };
  for (const Rebuild& rebuild : rebuilds) {
    typing->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing->hasFocus(); }));
    rebuild.happen();
    ASSERT_TRUE(QTest::qWaitFor(shownField)) << rebuild.what << ": the card shows no open reply field";
    EXPECT_TRUE(test::runEventsThroughout([&] { return typing->hasFocus(); }, 500ms))
        << rebuild.what << " moved the keyboard to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
  }
}

TEST_F(ProjectsTab, WhileTheOrderIsHeldAProjectThatJoinsComesInAndOneThatGoesLeaves) {
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showBesideThePointer(sheet));
  ASSERT_EQ(names(sheet.cards()),
            (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "reply-a", "busy-a", "busy-b", "wait-x"}));
  ProjectRow* first = sheet.cards().front();
  QCursor::setPos(first->mapToGlobal(first->rect().center()));
  ASSERT_TRUE(test::runEventsUntil([&] { return sheet.underMouse(); }, 5s));

  // busy-a asks for an approval, busy-b's session ends and busy-c starts one.
  liveRecord("s-busy-a", root() + "/busy-a", LiveState::permission);
  fs::remove(home.path() / ".claude/sessions/3990005.json");
  registry(3990200, "s-busy-c", root() + "/busy-c", "busy");
  tick(*model);
  EXPECT_TRUE(sheet.orderHeld());
  EXPECT_EQ(names(sheet.cards()),
            (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "reply-a", "busy-a", "busy-c", "wait-x"}));
  EXPECT_EQ(sheet.captions(), (std::vector<std::string>{"NEEDS YOU \u00b7 4", "WORKING \u00b7 2",
                                                        "WAITING FOR OTHERS \u00b7 1", "\u25be PAUSED \u00b7 4"}));
  EXPECT_EQ(sheet.cards().front(), first) << "the card under the pointer stays";

  // The pointer leaves: busy-a joins the approvals.
  QCursor::setPos(QPoint(700, 500));
  EXPECT_TRUE(test::runEventsUntil([&] { return !sheet.orderHeld(); }, 5s));
  EXPECT_EQ(names(sheet.cards()),
            (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "busy-a", "reply-a", "busy-c", "wait-x"}));
}

// A session that ends while the list holds its order takes its card out of the sections of running sessions at
// once: the captions never count an ended card among those that need the user.
TEST_F(ProjectsTab, WhileTheOrderIsHeldAnEndedSessionsCardLeavesNeedsYouAtOnce) {
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showBesideThePointer(sheet));
  ProjectRow* first = sheet.cards().front();
  QCursor::setPos(first->mapToGlobal(first->rect().center()));
  ASSERT_TRUE(test::runEventsUntil([&] { return sheet.underMouse(); }, 5s));

  ProjectStatus documented = status(root() + "/ask-b", ProjectPhase::waiting);
  documented.waitingFor = "the client";
  StatusStore::save(documented);
  fs::remove(home.path() / ".claude/sessions/3990002.json");  // ask-b's session ended
  tick(*model);
  EXPECT_TRUE(sheet.orderHeld());
  EXPECT_EQ(names(sheet.cards()),
            (std::vector<std::string>{"ask-a", "ask-c", "reply-a", "busy-a", "busy-b", "wait-x", "ask-b"}));
  EXPECT_EQ(sheet.captions(), (std::vector<std::string>{"NEEDS YOU \u00b7 3", "WORKING \u00b7 2",
                                                        "WAITING FOR OTHERS \u00b7 2", "\u25be PAUSED \u00b7 4"}));
  EXPECT_EQ(sheet.cards().front(), first) << "the card under the pointer stays";
}

// A project that joins a section above the card under the pointer scrolls the list by its height: the card stays
// where it is on the screen.
TEST_F(ProjectsTab, AProjectJoiningAboveThePointedCardLeavesThatCardWhereItIsOnTheScreen) {
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showBesideThePointer(sheet, 300));
  ProjectRow* pointed = sheet.cards()[5];
  ASSERT_EQ(pointed->item().name, "busy-b");
  sheet.ensureWidgetVisible(pointed);
  const QPoint spot = pointed->mapToGlobal(pointed->rect().center());
  QCursor::setPos(spot);
  ASSERT_TRUE(test::runEventsUntil([&] { return sheet.underMouse(); }, 5s));

  // ask-d asks for an approval: it joins the end of the first section.
  registry(3990201, "s-ask-d", root() + "/ask-d", "idle");
  liveRecord("s-ask-d", root() + "/ask-d", LiveState::permission);
  tick(*model);
  ASSERT_TRUE(sheet.orderHeld());
  EXPECT_EQ(names(sheet.cards()),
            (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "reply-a", "ask-d", "busy-a", "busy-b", "wait-x"}));
  EXPECT_EQ(pointed->mapToGlobal(pointed->rect().center()), spot);
  QWidget* under = QApplication::widgetAt(spot);
  EXPECT_TRUE(under && pointed->isAncestorOf(under)) << "another card slid under the pointer";
}

// A click on a card gives the list itself the focus; the order it held gives way as soon as the pointer leaves.
TEST_F(ProjectsTab, AfterAClickInTheListTheHeldOrderGivesWayWhenThePointerLeaves) {
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showActiveBesideThePointer(sheet));
  const std::vector<std::string> before = names(sheet.cards());
  ProjectRow* working = sheet.cards()[before.size() - 2];
  ASSERT_EQ(working->item().name, "busy-b");
  QCursor::setPos(working->mapToGlobal(working->rect().center()));
  ASSERT_TRUE(test::runEventsUntil([&] { return sheet.underMouse(); }, 5s));

  liveRecord("s-busy-b", root() + "/busy-b", LiveState::permission);
  tick(*model);
  EXPECT_TRUE(sheet.orderHeld());
  EXPECT_EQ(names(sheet.cards()), before);
  QTest::mouseClick(working, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(QApplication::focusWidget() && sheet.isAncestorOf(QApplication::focusWidget()));

  QCursor::setPos(QPoint(700, 500));
  EXPECT_TRUE(test::runEventsUntil([&] { return !sheet.orderHeld(); }, 1s)) << "the order stayed held";
  EXPECT_NE(names(sheet.cards()), before);
}

// What the list shows on the screen, from the top: each caption's text and each row's project name.
std::vector<std::string> onTheScreen(const ProjectsSheet& sheet) {
  std::vector<const QWidget*> shown;
  for (const QObject* child : sheet.widget()->children())
    if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible())
      shown.push_back(static_cast<const QWidget*>(child));
  std::sort(shown.begin(), shown.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
  std::vector<std::string> texts;
  for (const QWidget* widget : shown) {
    if (auto card = qobject_cast<const ProjectRow*>(widget)) {
      texts.push_back(card->item().name);
    } else if (auto row = qobject_cast<const PausedRow*>(widget)) {
      texts.push_back(row->item().name);
    } else {
      auto labels = widget->findChildren<SectionLabel*>();
      std::sort(labels.begin(), labels.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
      std::string caption;
      for (const SectionLabel* label : labels)
        if (label->isVisible()) caption += (caption.empty() ? "" : " ") + label->text().toStdString();
      texts.push_back(caption);
    }
  }
  return texts;
}

// Whatever moves rows between sections or brings sections and rows in and out, the screen shows each caption above
// the rows of its section, in the order the list gives them.
TEST_F(ProjectsTab, AfterEachChangeTheScreenShowsTheCaptionsAndRowsInTheListsOrder) {
  struct Change {
    std::string what;
    std::function<void()> happen;
  };
  const std::vector<Change> changes = {
      {"a working project asks for an approval",
       [&] {
         liveRecord("s-busy-b", root() + "/busy-b", LiveState::permission);
         tick(*model);
       }},
      {"a waiting session ends",
       [&] {
         fs::remove(home.path() / ".claude/sessions/3990002.json");
         tick(*model);
       }},
      {"a project joins with an approval",
       [&] {
         registry(3990201, "s-ask-d", root() + "/ask-d", "idle");
         liveRecord("s-ask-d", root() + "/ask-d", LiveState::permission);
         tick(*model);
       }},
      {"the approval is answered",
       [&] {
         liveRecord("s-busy-b", root() + "/busy-b", LiveState::working);
         tick(*model);
       }},
      {"only active projects", [&] { model->panel().setOnlyActive(true); }},
      {"all projects again", [&] { model->panel().setOnlyActive(false); }},
      {"the paused section folds", [&] { model->panel().setPausedOpen(false); }},
      {"and opens", [&] { model->panel().setPausedOpen(true); }},
  };
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showBesideThePointer(sheet));
  // The captions and rows in the order the list gives them: each caption counts the rows that follow it.
  auto inTheListsOrder = [&] {
    std::vector<std::string> texts;
    std::vector<std::string> cards = names(sheet.cards());
    std::vector<std::string> paused = names(sheet.pausedRows());
    auto card = cards.begin();
    for (const std::string& caption : sheet.captions()) {
      texts.push_back(caption);
      if (caption.find("PAUSED") != std::string::npos) {
        texts.insert(texts.end(), paused.begin(), paused.end());
        continue;
      }
      auto count = std::stoul(caption.substr(caption.rfind(' ') + 1));
      for (std::size_t n = 0; n < count && card != cards.end(); ++n) texts.push_back(*card++);
    }
    return texts;
  };
  for (const Change& change : changes) {
    const std::vector<std::string> before = inTheListsOrder();
    change.happen();
    ASSERT_NE(inTheListsOrder(), before) << change.what << " changed nothing";
    EXPECT_TRUE(test::runEventsUntil([&] { return onTheScreen(sheet) == inTheListsOrder(); }, 5s))
        << change.what << ": on the screen " << testing::PrintToString(onTheScreen(sheet)) << ", in the list "
        << testing::PrintToString(inTheListsOrder());
  }
}

TEST_F(ProjectsTab, TheCreateOfferMakesTheFolderBelowTheFirstRootAndStartsThere) {
  ProjectsSheet sheet(model->parts(), &workspace);
  sheet.show();
  search("..");  // would leave the root: not offered, and the model refuses it too
  EXPECT_TRUE(sheet.searchResults()->look().nothingFound);
  EXPECT_EQ(sheet.searchResults()->createButton(), nullptr);
  EXPECT_FALSE(model->projectActions().createProject(".."));
  EXPECT_TRUE(opening->opened.empty());

  allowStarts();
  search("client/app ");
  QAbstractButton* create = sheet.searchResults()->createButton();
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(sheet.searchResults()->look().createOffer, "Create folder \u201cclient/app\u201d and start Claude");
  QTest::mouseClick(create, Qt::LeftButton);
  EXPECT_TRUE(fs::is_directory(root() + "/client-app"));
  ASSERT_EQ(opening->opened.size(), 1u);
  EXPECT_EQ(opening->opened[0].second, root() + "/client-app");
  EXPECT_FALSE(model->panel().searchVisible());
  EXPECT_EQ(model->panel().searchQuery(), "");

  configure([](WayfellConfig& c) { c.projectRoots.clear(); });
  model->settings().setConfig(WayfellConfig::load());
  search("brand-new");  // without a root nothing can be created
  EXPECT_TRUE(sheet.searchResults()->look().nothingFound);
  EXPECT_EQ(sheet.searchResults()->createButton(), nullptr);
}

TEST_F(ProjectsTab, FortyFiveMatchingFoldersAreCountedAndFortyListed) {
  for (int i = 0; i < 45; ++i) fs::create_directories(root() + "/lib-" + std::to_string(100 + i));
  model->refreshSlow();
  settle(*model);
  SearchResults results(model->parts(), workspace);
  results.showResults("lib-");
  EXPECT_EQ(results.look().foldersCaption, "MORE FOLDERS \u00b7 45");
  EXPECT_EQ(results.folderRows().size(), 40u);
}

// The slow refresh comes every 45 s with the same folders mostly: the paused rows' ages move on where they stand,
// and the list is filled anew only when the folders changed.
TEST_F(ProjectsTab, TheSlowRefreshMovesThePausedAgesOnAndBringsNewFoldersToTheSearch) {
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showBesideThePointer(sheet));
  QAbstractButton* header = sheet.pausedHeader();
  PausedRow* row = nullptr;
  for (PausedRow* each : sheet.pausedRows())
    if (each->item().name == "paused-a") row = each;
  ASSERT_TRUE(header && row);
  std::string before = row->age()->text().toStdString();
  clock += 50h;
  const std::chrono::system_clock::time_point later = clock;
  ASSERT_NE(pausedRowLook(row->item(), later).age, before);
  model->refreshSlow();
  settle(*model);
  EXPECT_EQ(row->age()->text().toStdString(), pausedRowLook(row->item(), later).age);
  EXPECT_EQ(sheet.pausedHeader(), header) << "the same folders and projects: the list stays as it was laid out";

  search("fresh");
  ASSERT_TRUE(sheet.showsSearch());
  EXPECT_TRUE(sheet.searchResults()->folderRows().empty());
  fs::create_directories(root() + "/fresh-folder");
  model->refreshSlow();
  settle(*model);
  ASSERT_EQ(sheet.searchResults()->folderRows().size(), 1u);
}

TEST_F(ProjectsTab, APausedRowTradesBadgeAndAgeForItsButtonsAndOpensTheDetailsWell) {
  ProjectsSheet sheet(model->parts(), &workspace);
  sheet.resize(440, 900);
  sheet.show();
  PausedRow* row = pausedRow(sheet, "paused-a");
  PausedRow* other = pausedRow(sheet, "done-a");
  ASSERT_TRUE(row && other);
  EXPECT_EQ(row->step()->fullText(), "continue");
  EXPECT_EQ(other->glyph()->kind(), GlyphKind::paused);  // done shows the paused glyph
  EXPECT_TRUE(row->age()->isVisible());
  EXPECT_FALSE(row->resumeButton()->isVisible());
  enter(*row);
  EXPECT_FALSE(row->age()->isVisible());
  EXPECT_TRUE(row->resumeButton()->isVisible());
  EXPECT_TRUE(row->finderButton()->isVisible());
  allowStarts();
  QTest::mouseClick(row->resumeButton(), Qt::LeftButton);
  settle(*model);
  ASSERT_EQ(opening->opened.size(), 1u);
  EXPECT_EQ(opening->opened[0].second, root() + "/paused-a");
  leave(*row);
  EXPECT_TRUE(row->age()->isVisible());

  QTest::mouseClick(row->line(), Qt::LeftButton, {}, QPoint(4, 10));
  ASSERT_TRUE(model->panel().expansion());
  EXPECT_EQ(model->panel().expansion()->tab, ExpansionTab::info);
  EXPECT_TRUE(row->infoWell()->isVisible());
  QTest::mouseClick(other->line(), Qt::LeftButton, {}, QPoint(4, 10));  // the one well moves
  EXPECT_FALSE(row->infoWell()->isVisible());
  EXPECT_TRUE(other->infoWell()->isVisible());
  QTest::mouseClick(other->line(), Qt::LeftButton, {}, QPoint(4, 10));
  EXPECT_FALSE(model->panel().expansion());
}

TEST(EmptyProjectsState, WithoutAnyProjectItPointsToTheSettingsWhileTheIntegrationIsMissing) {
  test::ModelFixture fixture;
  test::ScopedLanguage english("en");
  auto model = fixture.make();
  int opened = 0;
  model->hooks.onOpenSettings = [&] { ++opened; };
  ProjectsSheet sheet(model->parts());
  sheet.show();
  ASSERT_NE(sheet.emptyState(), nullptr);
  EXPECT_TRUE(sheet.captions().empty());
  EXPECT_EQ(sheet.emptyState()->look().integrationMissing, "The Claude integration is not set up yet.");
  ASSERT_NE(sheet.emptyState()->settingsButton(), nullptr);
  QTest::mouseClick(sheet.emptyState()->settingsButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(emptyProjectsLook(true).integrationMissing);
}

// By keys alone: the line is a stop that reads as the project, its state and next step and shows the ring; Enter and
// Space open and close the details as a click does; the buttons the pointer shows come with the focus, right after
// the line, and go with it.
TEST_F(ProjectsTab, APausedRowIsReachedOpenedAndResumedByKeys) {
  ProjectsSheet sheet(model->parts(), &workspace);
  sheet.resize(440, 900);
  sheet.show();
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  PausedRow* row = pausedRow(sheet, "paused-a");
  PausedRow* other = pausedRow(sheet, "done-a");
  ASSERT_TRUE(row && other);
  QWidget* line = row->line();
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(line);
  EXPECT_EQ(reader->role(), QAccessible::Button);
  EXPECT_EQ(reader->text(QAccessible::Name), "paused-a, paused, continue");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(other->line())->text(QAccessible::Name), "done-a, completed");
  auto ringAt = [](QWidget& widget) {
    QImage picture = widget.grab().toImage();
    return picture.pixelColor(picture.width() / 2, 1) == Theme::of(&widget).link;
  };
  EXPECT_FALSE(ringAt(*line));

  focusByKeyboard(*line);
  ASSERT_TRUE(line->hasFocus());
  EXPECT_TRUE(ringAt(*line));
  EXPECT_TRUE(row->resumeButton()->isVisible());
  EXPECT_TRUE(row->finderButton()->isVisible());
  EXPECT_FALSE(row->age()->isVisible());
  QTest::keyClick(line, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), row->resumeButton());
  QTest::keyClick(row->resumeButton(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), row->finderButton());
  QTest::keyClick(row->finderButton(), Qt::Key_Backtab);
  QTest::keyClick(row->resumeButton(), Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), line);

  struct Key {
    Qt::Key key;
    bool opens;
  };
  for (Key each :
       {Key{Qt::Key_Return, true}, Key{Qt::Key_Return, false}, Key{Qt::Key_Space, true}, Key{Qt::Key_Space, false}}) {
    QTest::keyClick(line, each.key);
    EXPECT_EQ(row->infoWell()->isVisible(), each.opens) << "key " << each.key;
  }

  focusByKeyboard(*other->line());
  EXPECT_FALSE(row->resumeButton()->isVisible()) << "the focus left the row";
  EXPECT_TRUE(row->age()->isVisible());
  EXPECT_TRUE(other->resumeButton()->isVisible());
  enter(*row);
  EXPECT_TRUE(row->resumeButton()->isVisible()) << "the pointer still shows them";
}

TEST_F(ProjectsTab, Gallery) {
  model->panel().toggleExpansion(item("paused-b").id, ExpansionTab::info);
  auto sheet = test::gallery("projects-tab", [&](const test::Variant&) {
    auto view = std::make_unique<ProjectsSheet>(model->parts(), &workspace);
    view->setFixedSize(460, 1900);
    return view;
  });
  EXPECT_TRUE(fs::exists(sheet));
  model->panel().setExpansion(std::nullopt);
  auto row = test::gallery("paused-row", [&](const test::Variant&) {
    auto view = std::make_unique<PausedRow>(model->parts(), item("paused-c"), workspace);
    view->setFixedWidth(420);
    return view;
  });
  EXPECT_TRUE(fs::exists(row));
  search("a");
  auto results = test::gallery("projects-search", [&](const test::Variant&) {
    auto view = std::make_unique<ProjectsSheet>(model->parts(), &workspace);
    view->setFixedSize(460, 1500);
    return view;
  });
  EXPECT_TRUE(fs::exists(results));
  search("paus");
  auto paused = test::gallery("projects-search-paused", [&](const test::Variant&) {
    auto view = std::make_unique<ProjectsSheet>(model->parts(), &workspace);
    view->setFixedSize(460, 260);
    for (PausedRow* row : view->findChildren<PausedRow*>())
      if (row->item().name == "paused-b") enter(*row);
    return view;
  });
  EXPECT_TRUE(fs::exists(paused));
  search("zzz-new");
  auto none = test::gallery("projects-search-none", [&](const test::Variant&) {
    auto view = std::make_unique<ProjectsSheet>(model->parts(), &workspace);
    view->setFixedSize(460, 160);
    return view;
  });
  EXPECT_TRUE(fs::exists(none));
  test::ModelFixture empty;
  auto emptyModel = empty.make();
  auto emptyPath = test::gallery("projects-empty", [&](const test::Variant&) {
    auto view = std::make_unique<ProjectsSheet>(emptyModel->parts());
    view->setFixedSize(440, 320);
    return view;
  });
  EXPECT_TRUE(fs::exists(emptyPath));
}

// The panel floats open all day with its working rings pulsing and the model ticking: while nothing changes, the
// rings' frames and the ticks repaint nothing else, no card, no list, no window.
TEST_F(ProjectsTab, WhileNothingChangesOnlyTheRingsAreDrawn) {
  ProjectsSheet sheet(model->parts(), &workspace);
  sheet.resize(440, 900);
  PaintsBesidesRings paints;
  sheet.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return paints.painted.count("murvo::ProjectRow") > 0; }, 20s))
      << "the first paint of the window";
  // The first ticks still bring what the model's background reads found since it was made.
  for (int n = 0; n < 2; ++n) {
    tick(*model);
    QCoreApplication::processEvents();
  }
  paints.painted.clear();
  for (int n = 0; n < 4; ++n) {
    tick(*model);
    EXPECT_TRUE(test::runEventsThroughout([&] { return paints.painted.empty(); }, 300ms));
  }
  EXPECT_EQ(paints.painted, std::set<std::string>{});
}

// With 200 sessions each refresh that touched every card took tens of milliseconds of relayout: a refresh that
// brings nothing new shows, hides, moves, resizes and lays out nothing in the list.
TEST_F(ProjectsTab, ARefreshThatBringsNothingNewLeavesEveryRowAsItIs) {
  struct Case {
    const char* refresh;
    std::function<void(AppModel&)> run;
  };
  const Case cases[] = {
      {"the tick", [](AppModel& m) { tick(m); }},
      {"the slow refresh",
       [](AppModel& m) {
         m.refreshSlow();
         settle(m);
       }},
  };
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showBesideThePointer(sheet));
  // The first ticks still bring what the model's background reads found since it was made.
  for (int n = 0; n < 2; ++n) tick(*model);
  test::runEventsThroughout([] { return true; }, 200ms);
  ASSERT_FALSE(sheet.cards().empty());
  ASSERT_FALSE(sheet.pausedRows().empty());
  for (const Case& c : cases) {
    ListChanges changes(sheet);
    c.run(*model);
    test::runEventsThroughout([] { return true; }, 300ms);
    EXPECT_EQ(changes.seen, std::multiset<std::string>{}) << c.refresh;
  }
}

// A refresh that brings nothing new for a card leaves its look as it was worked out, but what follows the clock
// still moves on: its age, and the waiting time a screen reader hears.
TEST_F(ProjectsTab, ACardARefreshLeavesAsItWasStillShowsItsAgeMoveOn) {
  struct Case {
    const char* refresh;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"another project's new state",
       [&] {
         ProjectStatus waiting = status(root() + "/wait-x", ProjectPhase::active, 4h);
         waiting.waitingFor = "the second review";
         StatusStore::save(waiting);
         tick(*model);
         ASSERT_EQ(item("wait-x").status->waitingFor, "the second review");
       }},
      {"the slow refresh",
       [&] {
         model->refreshSlow();
         settle(*model);
       }},
  };
  ProjectsSheet sheet(model->parts(), &workspace);
  ASSERT_TRUE(showBesideThePointer(sheet));
  tick(*model, 2);  // the first ticks still bring what the model's background reads found since it was made
  QCoreApplication::processEvents();
  ProjectRow* card = nullptr;
  for (ProjectRow* each : sheet.cards())
    if (each->item().name == "reply-a") card = each;
  ASSERT_TRUE(card);
  for (const Case& c : cases) {
    clock += 7min;
    const std::chrono::system_clock::time_point now = clock;
    ASSERT_NE(card->meta()->text().toStdString(), cardMeta(card->item(), now)) << c.refresh;
    ASSERT_NE(card->accessibleName().toStdString(), spokenName(card->item(), now)) << c.refresh;
    c.run();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->meta()->text().toStdString(), cardMeta(card->item(), now)) << c.refresh;
    EXPECT_EQ(card->accessibleName().toStdString(), spokenName(card->item(), now)) << c.refresh;
  }
}
