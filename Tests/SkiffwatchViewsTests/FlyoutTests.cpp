// The flyout card: its texts from plain items, and the card over a real model with its actions and pictures.
#include <gtest/gtest.h>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <mutex>

#include "FixtureHome.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Views/Card/EndControl.hpp"
#include "Skiffwatch/Views/Card/HintLine.hpp"
#include "Skiffwatch/Views/Card/WrapUpLine.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Strip/FlyoutView.hpp"
#include "Skiffwatch/Views/Strip/NarrowView.hpp"
#include "Skiffwatch/Views/WorkItems/JobViews.hpp"
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"
#include "Skiffwatch/Views/WorkItems/SessionHintViews.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "Support/NamedProcess.hpp"
#include "Support/PointerEvents.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Fmt.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// A fixed moment handed to the look functions, so that the expected ages do not depend on the real
// clock.
const std::chrono::system_clock::time_point now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h;

// The state began five minutes before now, which differs from the two hours of a project's last
// activity, so a test can tell which of the two an age came from.
SessionItem flyoutSession(const std::string& id, LiveState state, std::optional<std::string> message = std::nullopt) {
  SessionItem s;
  s.id = id;
  s.state = state;
  s.message = std::move(message);
  s.since = std::chrono::floor<std::chrono::milliseconds>(now - 5min);
  return s;
}

// The name also makes the id and the path: "web" becomes "/code/web", which is the id that lookups
// in these tests must use.
ProjectItem flyoutProject(const std::string& name, std::vector<SessionItem> sessions) {
  ProjectItem item;
  item.id = "/code/" + name;
  item.name = name;
  item.path = item.id;
  item.sessions = std::move(sessions);
  item.lastActivity = std::chrono::floor<std::chrono::milliseconds>(now - 2h);
  return item;
}

// An empty list still gives a status, and the card treats that differently from a project that has
// no status at all.
ProjectStatus status(std::vector<std::string> steps) {
  ProjectStatus st;
  st.title = "Importer rewrite";
  st.nextSteps = std::move(steps);
  return st;
}

TEST(FlyoutContent, PausedNameWinsUnknownIdsShowNothingAndAllProjectsAreSearched) {
  ProjectItem odd = flyoutProject("odd", {});
  odd.id = "__paused";
  std::vector<ProjectItem> items{odd, flyoutProject("a", {})};
  // A project with this very id is in the list, and the paused group still wins over it.
  EXPECT_TRUE(flyoutContent(std::string("__paused"), std::nullopt, items).paused);
  EXPECT_FALSE(flyoutContent(std::string("__paused"), std::nullopt, items).item);
  EXPECT_EQ(flyoutContent(std::string("/code/a"), std::nullopt, items).item->name, "a");
  // An id that matches no project gives neither the group nor a card, the same as when nothing is
  // open.
  auto none = flyoutContent(std::string("/code/gone"), std::nullopt, items);
  EXPECT_FALSE(none.paused || none.item);
  EXPECT_FALSE(flyoutContent(std::nullopt, std::nullopt, items).item);
}

// A tile's session makes the card: the project with that session alone; a session that is gone shows no card
// rather than another session of the project.
TEST(FlyoutContent, ATilesSessionMakesTheCardOfThatSessionAlone) {
  std::vector<ProjectItem> items{flyoutProject(
      "alpha", {flyoutSession("B", LiveState::permission, "Bash(ls /)"), flyoutSession("A", LiveState::waiting)})};
  struct Case {
    std::optional<std::string> session;
    std::vector<std::string> shown;  // the card's sessions; empty: no card
  };
  const Case cases[] = {
      {std::nullopt, {"B", "A"}},
      {std::string("A"), {"A"}},
      {std::string("B"), {"B"}},
      {std::string("gone"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session.value_or("-"));
    FlyoutContent content = flyoutContent(std::string("/code/alpha"), c.session, items);
    std::vector<std::string> shown;
    // Without an item the list stays empty, which is what the case of the session that has gone
    // expects.
    if (content.item)
      for (const SessionItem& session : content.item->sessions) shown.push_back(session.id);
    EXPECT_EQ(shown, c.shown);
    EXPECT_FALSE(content.paused);
  }
  // B stands first and asks for an approval, so a look built from the whole project would be red.
  // Narrowed to A, it takes its glyph and colour from A's waiting state.
  CardLook waiting =
      cardLook(*flyoutContent(std::string("/code/alpha"), std::string("A"), items).item, std::nullopt, false, now);
  EXPECT_EQ(waiting.glyph, GlyphKind::waiting);
  EXPECT_EQ(waiting.stateColor, &Theme::orange);
  EXPECT_EQ(waiting.session->id, "A");
  EXPECT_FALSE(waiting.approval) << "the approval is B's";
}

TEST(FlyoutCard, ApprovalStateIsRedWithTheMessageAndAStrongHint) {
  // Labels and ages are compared as texts below, so the language is fixed before any look is made.
  test::ScopedLanguage english("en");
  ProjectItem item = flyoutProject("web", {flyoutSession("s1", LiveState::permission, "Bash(make install)"),
                                           flyoutSession("s2", LiveState::working)});
  // After the item come the text of the hint, whether the end is waiting for its confirmation, and
  // the moment from which ages are counted.
  CardLook look = cardLook(item, std::string("Grant the approval in Terminal"), false, now);
  EXPECT_EQ(look.glyph, GlyphKind::permission);
  // The age is that of the first session's state, five minutes, and not the two hours since the
  // project's last activity.
  EXPECT_EQ(look.stateLine, label(DisplayState::permission) + " \u00b7 " + Fmt::ago(now - 5min, now));
  EXPECT_EQ(look.stateColor, &Theme::red);
  EXPECT_EQ(look.approval, "Bash(make install)");
  EXPECT_TRUE(look.strongHint);
  EXPECT_FALSE(look.noStatusYet) << "the approval is asked for, not a status";
  EXPECT_EQ(look.session->id, "s1");  // always the project's first session
  EXPECT_EQ(look.endTitle, "End");

  // The message stays in the item and the state alone changes, so the missing approval below is
  // decided by the state.
  item.sessions[0].state = LiveState::waiting;  // the message shows in approval only
  CardLook waiting = cardLook(item, std::nullopt, true, now);
  EXPECT_EQ(waiting.approval, std::nullopt);
  EXPECT_EQ(waiting.stateColor, &Theme::orange);
  EXPECT_FALSE(waiting.strongHint);
  EXPECT_TRUE(waiting.confirmingEnd);
  EXPECT_EQ(waiting.endTitle, "Really end?");
  // With no approval asked for, a project that has a session but neither a status nor a plan gets
  // this note.
  EXPECT_TRUE(waiting.noStatusYet);
}

TEST(FlyoutCard, StepsComeFromTheStatusElseThePlanAndNoStatusOnlyWithSessions) {
  struct Case {
    std::optional<std::vector<std::string>> statusSteps;  // none: no status
    std::vector<std::string> fallback;
    bool sessions;
    std::optional<std::string> step;
    bool noStatus;
  };
  // A step of the status comes before the plan, and the plan steps in when the status is missing
  // or has no steps. The note about a missing status needs three things: no status, no plan step
  // and a session. The fifth row has an empty status and so gets no note; the last has no session
  // and gets none either.
  for (const Case& c : std::vector<Case>{
           {std::vector<std::string>{"ship it"}, {"plan step"}, true, "ship it", false},
           {std::vector<std::string>{}, {"plan step"}, true, "plan step", false},
           {std::nullopt, {"plan step"}, true, "plan step", false},
           {std::nullopt, {}, true, std::nullopt, true},
           {std::vector<std::string>{}, {}, true, std::nullopt, false},
           {std::nullopt, {}, false, std::nullopt, false},
       }) {
    ProjectItem item = flyoutProject(
        "p", c.sessions ? std::vector{flyoutSession("s", LiveState::working)} : std::vector<SessionItem>{});
    if (c.statusSteps) item.status = status(*c.statusSteps);
    item.fallbackSteps = c.fallback;
    CardLook look = cardLook(item, std::nullopt, false, now);
    EXPECT_EQ(look.nextStep, c.step);
    EXPECT_EQ(look.noStatusYet, c.noStatus);
  }
}

TEST(FlyoutCard, WithoutSessionsTheAgeIsTheProjectsLastActivity) {
  test::ScopedLanguage german("de");
  ProjectItem item = flyoutProject("p", {});
  // The end is passed as waiting for its confirmation, but with no session there is nothing to
  // end, so confirmingEnd stays false.
  CardLook look = cardLook(item, std::nullopt, true, now);
  EXPECT_FALSE(look.session);
  EXPECT_FALSE(look.confirmingEnd);
  // With no session to take an age from, the line falls back to the project's last activity two
  // hours ago and to the label for paused.
  EXPECT_EQ(look.stateLine, label(DisplayState::paused) + " \u00b7 " + Fmt::ago(now - 2h, now));
  EXPECT_EQ(look.stateColor, &Theme::fg3);
}

TEST(PausedGroup, CountsAllPausedAndDoneListsSixWithShortAges) {
  test::ScopedLanguage english("en");
  std::vector<ProjectItem> shown;
  for (int i = 0; i < 8; ++i) shown.push_back(flyoutProject("p" + std::to_string(i), {}));
  // A live session keeps this project out of the group.
  shown.push_back(flyoutProject("busy", {flyoutSession("s", LiveState::working)}));
  ProjectItem blocked = flyoutProject("blocked", {});
  blocked.status = status({});
  // Something to wait for keeps this one out as well: ten projects go in and eight are counted.
  blocked.status->waitingFor = "the review";
  shown.push_back(blocked);
  // A project without a known last activity keeps its place in the rows and shows an empty age.
  shown[1].lastActivity.reset();
  PausedGroupLook look = pausedGroupLook(shown, now);
  EXPECT_EQ(look.title, "8 projects with open steps");
  // The title counts the whole group, while the rows stop at six.
  ASSERT_EQ(look.rows.size(), 6u);
  EXPECT_EQ(look.rows[0].age, shortAge(Fmt::ago(now - 2h, now)));
  EXPECT_FALSE(look.rows[0].age.ends_with(" ago"));
  EXPECT_EQ(look.rows[1].age, "");
}

// While the rows hold their order: the rows shown keep their places (one that went is left out), the others
// follow in the list's order, and still only six are listed; the count is the whole group's.
TEST(PausedGroup, HeldRowsKeepTheirPlacesAndNewOnesFollow) {
  test::ScopedLanguage english("en");
  std::vector<ProjectItem> shown;
  // The held order is a, b, c, d, e, f. With b gone, five rows keep their places as a, c, d, e, f.
  // The sixth place goes to the first project of this list that was not held, which is "new", and
  // g and h are left without a row.
  for (std::string id : {"new", "d", "c", "a", "e", "f", "g", "h"}) shown.push_back(flyoutProject(id, {}));
  std::vector<std::string> held;
  for (std::string name : {"a", "b", "c", "d", "e", "f"}) held.push_back("/code/" + name);  // "b" has gone since
  PausedGroupLook look = pausedGroupLook(shown, now, held);
  std::vector<std::string> rows;
  for (const PausedRowLook& row : look.rows) rows.push_back(row.name);
  EXPECT_EQ(rows, (std::vector<std::string>{"a", "c", "d", "e", "f", "new"}));
  EXPECT_EQ(look.title, "8 projects with open steps");
  // Feeds the ids just shown back in as the held order. The result must stay the same, or the rows
  // would move at each refresh.
  std::vector<std::string> shownRows;
  for (const PausedRowLook& row : look.rows) shownRows.push_back(row.id);
  EXPECT_EQ(look.rows, pausedGroupLook(shown, now, shownRows).rows) << "a second look moved the rows";
}

TEST(PausedGroup, ShortAgeDropsOnlyTheAgoWords) {
  // The word may stand at either end, "vor " in front in German and " ago" behind in English.
  // Texts with neither pass through unchanged.
  EXPECT_EQ(shortAge("vor 2 Std."), "2 Std.");
  EXPECT_EQ(shortAge("3 hr. ago"), "3 hr.");
  EXPECT_EQ(shortAge("just now"), "just now");
  EXPECT_EQ(shortAge("gerade eben"), "gerade eben");
  EXPECT_EQ(shortAge(""), "");
}

// Provides a project whose session asks for an approval and whose next step contains markup
// characters, with a demo model over it. Tests choose what the flyout shows through the model's
// panel and then build the view.
class FlyoutViews : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    std::string web = root() + "/ask-a";
    LiveRecord record("s-ask-a", web, ProjectRef{"ask-a", web}, LiveState::permission, seconds());
    record.message = "Bash(rm -rf build && cmake --build build -j8)";
    LiveStore::save(record);
    ProjectStatus st = status(web, ProjectPhase::active);
    st.title = "Importer rewrite: streaming parser";
    st.nextSteps = {"Check the <b>CSV</b> edge cases in src/import.cpp and update the tests"};
    StatusStore::save(st);
    // Built last, after the record and the status have been saved, because the tests show the
    // flyout at once without a refresh in between.
    model = makeDemo();
  }
  std::unique_ptr<AppModel> model;
  // Being a member, it holds from before SetUp until the fixture is destroyed, so each text made
  // in a test is English unless the test chooses otherwise.
  test::ScopedLanguage english{"en"};
};

// What a rich text reads as on the screen.
std::string shownText(const QLabel& label) {
  // Parsing the label's HTML turns escaped characters back into text and drops real tags. An
  // escaped <b> therefore survives in the result, while a rendered one would be missing from it.
  QTextDocument document;
  document.setHtml(label.text());
  return document.toPlainText().toStdString();
}

TEST_F(FlyoutViews, CardOfTheFirstApprovalShowsItsTextsAndActions) {
  model->panel().setFlyout(root() + "/ask-a");
  FlyoutView flyout(model->parts());
  flyout.show();
  FlyoutCard* card = flyout.card();
  ASSERT_TRUE(card->isVisible());
  EXPECT_FALSE(flyout.pausedGroup()->isVisible());
  EXPECT_TRUE(card->stateLine()->text().startsWith("needs approval \u00b7 "));
  // Markup of the status stays text: only links and code spans are rendered.
  EXPECT_EQ(shownText(*card->stepText()), "Check the <b>CSV</b> edge cases in src/import.cpp and update the tests");
  EXPECT_TRUE(card->approvalBox()->isVisible());
  EXPECT_EQ(card->approval()->text(), "Bash(rm -rf build && cmake --build build -j8)");
  EXPECT_TRUE(card->toTerminal()->isVisible() && card->end()->isVisible());
  EXPECT_FALSE(card->resume()->isVisible());
  EXPECT_EQ(flyout.width(), FlyoutView::cardWidth);

  // Takes the third icon button in the order of the card's children, so a button created before it
  // would change which one is clicked.
  QTest::mouseClick(card->findChildren<IconButton*>()[2], Qt::LeftButton);  // details
  EXPECT_EQ(model->panel().mode(), PanelMode::wide);
  // The wide panel opens on the project the flyout was showing, at its info tab.
  EXPECT_EQ(model->panel().expansion(), (Expansion{root() + "/ask-a", ExpansionTab::info}));
}

// Where the row has room, the state line stays on one line: a line of some twenty characters ("arbeitet · vor
// 20 Min.") wrapped before its last word though the row had room for twice as much.
TEST_F(FlyoutViews, TheFolderButtonOpensTheProjectsFolderThroughTheDesktopItWasGiven) {
  // Passed to the view in place of its default workspace, so the click leaves a recorded call that
  // can be compared.
  test::RecordingWorkspace workspace;
  model->panel().setFlyout(root() + "/ask-a");
  FlyoutView flyout(model->parts(), nullptr, workspace);
  flyout.show();
  QTest::mouseClick(flyout.card()->folderButton(), Qt::LeftButton);
  EXPECT_EQ(workspace.calls, (std::vector<test::RecordedCall>{{"open", root() + "/ask-a"}}));
}

TEST_F(FlyoutViews, TheStateLineStaysOnOneLineWhereTheRowHasRoom) {
  std::string path = root() + "/slow-a";
  std::filesystem::create_directories(path);
  // The status changed twenty minutes ago and the session began thirty minutes ago, both in
  // milliseconds. The state line must show the 20, which is checked before its width is measured.
  Json entry = {{"pid", 3996001},
                {"sessionId", "s-slow-a"},
                {"cwd", path},
                {"status", "busy"},
                {"kind", "interactive"},
                {"statusUpdatedAt", Dates::toMilliseconds(clock) - 20 * 60000},
                {"startedAt", Dates::toMilliseconds(clock) - 30 * 60000}};
  home.write(".claude/sessions/3996001.json", entry.dump());
  liveRecord("s-slow-a", path, LiveState::working);
  // The model from SetUp was made before this session existed, so it is replaced by one built over
  // the new files.
  model = makeDemo();
  for (const char* language : {"en", "de"}) {
    // Chosen before the flyout is built and released after it at the end of each pass, so each
    // language gets a view of its own.
    test::ScopedLanguage chosen(language);
    model->panel().setFlyout(path);
    FlyoutView flyout(model->parts());
    flyout.show();
    // Lets the pending layout run; sizes read before that would not be the final ones.
    QApplication::processEvents();
    TextLabel* line = flyout.card()->stateLine();
    int needed = line->fontMetrics().horizontalAdvance(line->text());
    ASSERT_TRUE(line->text().contains(QStringLiteral("20"))) << line->text().toStdString();
    // A condition for the test rather than its claim: if the text were wider than the whole row,
    // wrapping would be right and the checks below would say nothing.
    ASSERT_LT(needed, line->parentWidget()->width()) << language << ": no room to test";
    EXPECT_GE(line->width(), needed) << language << ": " << line->text().toStdString();
    // Less than two line spacings high means that the text takes a single line.
    EXPECT_LT(line->height(), 2 * line->fontMetrics().lineSpacing()) << language << ": " << line->text().toStdString();
  }
}

// A terminal that brings forward every tab it is asked for and remembers which; the model asks from its queue.
struct FocusingTerminal : test::FixedTerminal {
  using FixedTerminal::FixedTerminal;
  // Returns no error, so the model takes each request as done.
  std::optional<TerminalError> focus(const std::string& tty) override {
    std::lock_guard lock(mutex);
    focused.push_back(tty);
    return std::nullopt;
  }
  // Hands out a copy made under the lock, so the test can compare it while the model's queue may
  // still be adding to the original.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return focused;
  }
  std::mutex mutex;
  std::vector<std::string> focused;
};

// Project "alpha" with two sessions: B asks for an approval, A waits at its prompt. Each tile of the strip opens
// the flyout of its own session, and the flyout's actions reach that session.
class FlyoutOfATile : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    alpha = root() + "/alpha";
    std::filesystem::create_directories(alpha);
    // Processes named as Claude Code's: the terminal's actions run only outside the demo mode.
    registry(claudeB.pid(), "s-alpha-b", alpha, "idle");
    registry(claudeA.pid(), "s-alpha-a", alpha, "idle");
    recordStates(LiveState::permission, LiveState::waiting, "Bash(ls /)");
    auto focusing = std::make_unique<FocusingTerminal>(neighbours);
    // Keeps a plain pointer before the ownership moves to the fixture's terminal. It is needed
    // later to read which tabs were asked for, and it stays valid as long as that terminal does.
    focuser = focusing.get();
    terminal = std::move(focusing);
    model = make();
    model->panel().setMode(PanelMode::narrow);
  }
  // B's and A's live records, on their own terminals; the one that asks for an approval asks for `approval`.
  void recordStates(LiveState b, LiveState a, const std::string& approval) {
    for (auto [id, state, tty] :
         {std::tuple{"s-alpha-b", b, "/dev/pts/71"}, std::tuple{"s-alpha-a", a, "/dev/pts/72"}}) {
      // Both records carry the same project, so the two sessions appear under one item and differ
      // in id, state and tty. B is on /dev/pts/71 and A on /dev/pts/72, which is how the tests
      // tell whose tab was brought forward.
      LiveRecord record(id, alpha, ProjectRef{"alpha", alpha}, state, seconds());
      record.tty = tty;
      // The text goes with whichever session asks, so a second call with the states swapped moves
      // the approval from one session to the other.
      if (state == LiveState::permission) record.message = approval;
      LiveStore::save(record);
    }
  }
  // Gives a null pointer when the strip has no tile for the session, so callers check the result
  // before they use it.
  NarrowTile* tileOf(const NarrowView& strip, const std::string& session) const {
    for (NarrowTile* tile : strip.tiles())
      if (tile->running().session.id == session) return tile;
    return nullptr;
  }
  // Two processes of their own, since the registry entries in SetUp need a separate pid for each
  // session. As members they last for the whole test.
  test::NamedProcess claudeA{home.path() / "bin", "claude"}, claudeB{home.path() / "bin", "claude"};
  std::string alpha;
  FocusingTerminal* focuser = nullptr;
  std::unique_ptr<AppModel> model;
  test::ScopedLanguage english{"en"};
};

TEST_F(FlyoutOfATile, EachTileShowsItsOwnSessionAndItsActionsReachOnlyThatSession) {
  // The strip and the flyout know nothing of each other here. Both are built over the same model,
  // and a tile under the pointer changes the panel's state, which the flyout then shows.
  NarrowView strip(model->parts());
  strip.show();
  FlyoutView flyout(model->parts());
  flyout.show();
  NarrowTile* tileA = tileOf(strip, "s-alpha-a");
  NarrowTile* tileB = tileOf(strip, "s-alpha-b");
  ASSERT_TRUE(tileA && tileB);
  EXPECT_EQ(tileB->kind(), GlyphKind::permission);
  EXPECT_EQ(tileA->kind(), GlyphKind::waiting);
  // A screen reader hears each tile with its own session's state.
  EXPECT_TRUE(tileA->accessibleName().startsWith("alpha, waiting for you, ")) << tileA->accessibleName().toStdString();
  EXPECT_TRUE(tileB->accessibleName().startsWith("alpha, needs approval, ")) << tileB->accessibleName().toStdString();

  // The strip's window gives the flyout the height its card asks for; a window of its own would be cut to two
  // thirds of the screen.
  auto shownWhole = [&] { flyout.resize(flyout.sizeHint()); };
  test::enter(*tileA);
  shownWhole();
  EXPECT_EQ(model->panel().flyoutSession(), "s-alpha-a");
  EXPECT_TRUE(tileA->selected());
  EXPECT_FALSE(tileB->selected()) << "the ring marks the tile whose session the flyout shows";
  FlyoutCard* card = flyout.card();
  ASSERT_TRUE(card->isVisible());
  EXPECT_TRUE(card->stateLine()->text().startsWith("waiting for you \u00b7 "))
      << card->stateLine()->text().toStdString();
  EXPECT_FALSE(card->approvalBox()->isVisible()) << "the approval is B's";
  // The first press does not end the session. It opens a wrap-up that waits for a confirmation,
  // and the button's text changes to ask for it.
  QTest::mouseClick(card->end(), Qt::LeftButton);
  EXPECT_TRUE(model->wrapUps().find("s-alpha-a")) << "the end asks A for its confirmation";
  EXPECT_FALSE(model->wrapUps().find("s-alpha-b"));
  EXPECT_EQ(card->end()->text(), "Really end?");
  QTest::mouseClick(card->toTerminal(), Qt::LeftButton);
  // The request runs on the model's queue, so the test waits for the terminal to see it instead of
  // checking at once.
  EXPECT_TRUE(test::waitUntil([&] { return !focuser->seen().empty(); }));
  EXPECT_EQ(focuser->seen(), (std::vector<std::string>{"/dev/pts/72"}));

  // The pointer leaves one tile before it enters the next, as a real one does, and the same flyout
  // then changes over to B.
  test::leave(*tileA);
  test::enter(*tileB);
  shownWhole();
  EXPECT_EQ(model->panel().flyoutSession(), "s-alpha-b");
  EXPECT_TRUE(card->stateLine()->text().startsWith("needs approval \u00b7 "))
      << card->stateLine()->text().toStdString();
  EXPECT_TRUE(card->approvalBox()->isVisible());
  EXPECT_EQ(card->approval()->text(), "Bash(ls /)");
  EXPECT_EQ(card->end()->text(), "End") << "A's confirmation is not B's";
  QTest::mouseClick(card->toTerminal(), Qt::LeftButton);
  // The list still holds the request made for A, so the second entry is the one that belongs to B.
  EXPECT_TRUE(test::waitUntil([&] { return focuser->seen().size() == 2; }));
  EXPECT_EQ(focuser->seen().back(), "/dev/pts/71");
}

// The flyout of a whole project acts on its first session. When another session takes the first place while the
// flyout shows, an End or a dismissal of the advisor's hint pressed right then was meant for the one before; once the
// new one has been seen, they reach it.
TEST_F(FlyoutOfATile, APressAsAnotherSessionTakesTheFirstPlaceReachesNeither) {
  // Both sessions get a hint, so a dismissal that reached the wrong one would show as a missing
  // entry.
  model->advisor().setHints({{"s-alpha-a", ModelHint{25}}, {"s-alpha-b", ModelHint{25}}});
  model->panel().setFlyout(alpha);
  FlyoutView flyout(model->parts());
  flyout.show();
  FlyoutCard* card = flyout.card();
  ASSERT_EQ(card->approval()->text(), "Bash(ls /)") << "B asks and comes first";
  ASSERT_TRUE(card->advisor()->isVisible());

  // Swaps the roles: B now works and A asks with a text of its own. The new text on the card
  // proves that A has taken the first place before anything is pressed.
  recordStates(LiveState::working, LiveState::permission, "Bash(pwd)");
  model->refreshFast();
  settle(*model);
  ASSERT_EQ(card->approval()->text(), "Bash(pwd)") << "A asks now and comes first";
  auto ended = [&](const char* session) { return model->wrapUps().find(session).has_value(); };
  auto hinted = [&](const char* session) { return model->advisor().hints().contains(session); };
  // Pressed while the test clock still stands where it was when the first session changed, so both
  // presses must be dropped.
  QTest::mouseClick(card->end(), Qt::LeftButton);
  QTest::mouseClick(card->advisor()->dismissButton(), Qt::LeftButton);
  EXPECT_FALSE(ended("s-alpha-a") || ended("s-alpha-b"));
  EXPECT_TRUE(hinted("s-alpha-a") && hinted("s-alpha-b"));

  // Moves the fixture's clock on by the settle time instead of sleeping, after which the new
  // session counts as seen and the same two presses are accepted.
  clock += AimedTarget::settleTime;
  QTest::mouseClick(card->end(), Qt::LeftButton);
  QTest::mouseClick(card->advisor()->dismissButton(), Qt::LeftButton);
  // Both actions now reach A and leave B as it was, without a wrap-up and with its hint.
  EXPECT_TRUE(ended("s-alpha-a"));
  EXPECT_FALSE(ended("s-alpha-b"));
  EXPECT_FALSE(hinted("s-alpha-a"));
  EXPECT_TRUE(hinted("s-alpha-b"));
}

// The flyout has no reply field: its approval hint sends the user to the terminal only, in either language.
TEST_F(FlyoutOfATile, TheApprovalHintOffersNoReplyTheFlyoutLacks) {
  for (auto [language, text] :
       {std::pair{"en", "Grant the approval in Terminal"}, std::pair{"de", "Freigabe im Terminal erteilen"}}) {
    test::ScopedLanguage chosen(language);
    // Names the session that asks, so the card holds B alone and its hint is about the approval.
    model->panel().setFlyout(alpha, std::string("s-alpha-b"));
    FlyoutView flyout(model->parts());
    flyout.show();
    ASSERT_TRUE(flyout.card()->hint()->isVisible()) << language;
    // Compares the text the hint was given, before any rendering.
    EXPECT_EQ(flyout.card()->hint()->text()->source(), text);
    EXPECT_FALSE(flyout.card()->findChild<QLineEdit*>()) << "no reply field";
  }
}

// The actions stay inside the card in either language: a confirmation too long for the row beside "To Terminal"
// goes to a row of its own, and the flyout's height counts that row, so the card fits without a scroll bar.
TEST_F(FlyoutOfATile, TheActionsStayInsideTheCardWhileTheEndWaitsForItsConfirmation) {
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen(language);
    model->panel().setFlyout(alpha, std::string("s-alpha-a"));
    FlyoutView flyout(model->parts());
    flyout.show();
    FlyoutCard* card = flyout.card();
    // Opens the confirmation, whose longer text is what may no longer fit beside the other button.
    QTest::mouseClick(card->end(), Qt::LeftButton);
    ASSERT_TRUE(model->wrapUps().find("s-alpha-a")) << language;
    // Asked for after the press, so that the height already includes a row the longer text may
    // have added.
    flyout.resize(FlyoutView::cardWidth, flyout.heightForWidth(FlyoutView::cardWidth));
    QApplication::processEvents();
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(card->toTerminal()), static_cast<QAbstractButton*>(card->end())}) {
      QWidget* viewport = flyout.scroll()->viewport();
      // Brings the button's rectangle into the viewport's coordinates, where a part that is
      // scrolled away or runs past the edge falls outside the viewport's own rectangle.
      QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
      EXPECT_TRUE(viewport->rect().contains(shown))
          << language << ": " << button->text().toStdString() << " at " << shown.x() << "+" << shown.width()
          << " in a card shown " << viewport->width() << " wide";
      // A button squeezed into the row would still lie inside the card, so its width is compared
      // with the one it asks for.
      EXPECT_EQ(button->width(), button->sizeHint().width()) << language << ": cut to fit";
    }
    EXPECT_FALSE(flyout.scroll()->verticalScrollBar()->isVisible()) << language;
    // The model outlives this pass. Left open, the confirmation would meet the next language's
    // first press on the end button.
    model->wrapUps().cancel("s-alpha-a");
  }
}

TEST_F(FlyoutViews, PausedGroupAndStayingWhileHovered) {
  model->panel().setMode(PanelMode::narrow);
  model->panel().setFlyout(std::string("__paused"));
  FlyoutView flyout(model->parts());
  flyout.show();
  EXPECT_TRUE(flyout.pausedGroup()->isVisible());
  EXPECT_EQ(flyout.pausedGroup()->title()->text(), "4 projects with open steps");
  EXPECT_EQ(flyout.pausedGroup()->rowCount(), 4);

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // Starts the delayed hide that follows when the pointer leaves a tile. Entering the flyout must
  // call it off.
  model->panel().scheduleFlyoutHide();       // the pointer left the tile ...
  QApplication::sendEvent(&flyout, &enter);  // ... for the flyout
  // The id has to hold through the whole 400 ms; a single check right after the event could pass
  // before the hide was due.
  EXPECT_TRUE(test::runEventsThroughout([&] { return model->panel().flyout() == "__paused"; }, 400ms));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&flyout, &leave);
  // Leaving the flyout clears the id after a delay, so the test waits for it.
  EXPECT_TRUE(test::waitUntil([&] { return !model->panel().flyout(); }));
}

// The paused projects' rows cut at the display's edge scroll as a card does: they are not squeezed into the height
// left.
TEST_F(FlyoutViews, APausedGroupCutShortScrollsInsteadOfSqueezingItsRows) {
  model->panel().setMode(PanelMode::narrow);
  model->panel().setFlyout(std::string("__paused"));
  FlyoutView flyout(model->parts());
  // The height the group asks for with all its rows. Half of it is sure to be too little.
  const int whole = flyout.sizeHint().height();
  flyout.resize(FlyoutView::cardWidth, whole / 2);
  flyout.show();
  QWidget* content = flyout.scroll()->widget();
  // The scroll bar appears once the layout has run, so events are processed until it does.
  ASSERT_TRUE(test::runEventsUntil([&] { return flyout.scroll()->verticalScrollBar()->isVisible(); }, 5s))
      << "a cut group shows no scroll bar";
  // The content keeps the height it asks for inside the smaller window, which is what makes it
  // scroll.
  EXPECT_GE(content->height(), content->sizeHint().height()) << "the rows were squeezed";
}

// A working project whose status names links, commands, todo items, a job and a report, with a session that is
// nearly out of context, only reads, and is being wrapped up.
class FlyoutBody : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    std::string busy = root() + "/busy-a";
    ProjectStatus st = status(busy, ProjectPhase::active);
    st.title = "Importer rewrite";
    // The three texts use three forms: a link with a title here, a bare address in waitingFor and
    // a code span in userAction. The card has to handle each of them.
    st.nextSteps = {"Read [the guide](https://example.org/guide) first"};
    st.waitingFor = "the review at https://example.org/review";
    st.userAction = "Run `make check` before merging";
    st.todos = {TodoItem(1, "Write the parser", TodoState::active, false, seconds())};
    JobItem job;
    job.id = "import";
    job.name = "Import";
    job.current = 3;
    job.total = 10;
    job.startedAt = job.updatedAt = seconds(std::chrono::minutes(5));
    st.jobs = {job};
    st.reports = {ReportRef{"Weekly summary", seconds(std::chrono::hours(1)), "weekly.md"}};
    StatusStore::save(st);
    SessionMetrics metrics;
    // The metrics belong to a session and not to the project, so this id must match that of the
    // project's session for the context badge to appear.
    metrics.sessionId = "s-busy-a";
    metrics.contextPercent = 85;
    MetricsStore::save(metrics, seconds());
    model = makeDemo();
    // Hints and wrap-ups are set on the model itself, so this has to come after the model has been
    // made.
    model->advisor().setHints({{"s-busy-a", ModelHint{25}}});
    WrapUp wrapUp;
    // Puts the session straight into the documenting phase, so the line can be shown without
    // running a real wrap-up.
    wrapUp.phase = WrapUp::Phase::documenting(clock);
    wrapUp.sessionId = "s-busy-a";
    wrapUp.projectName = "busy-a";
    model->wrapUps().set({{"s-busy-a", wrapUp}});
  }
  std::unique_ptr<AppModel> model;
  test::ScopedLanguage english{"en"};
};

TEST_F(FlyoutBody, TheCardShowsLinksWorkItemsAndTheSessionsLines) {
  model->panel().setFlyout(root() + "/busy-a");
  FlyoutView flyout(model->parts());
  flyout.show();
  FlyoutCard* card = flyout.card();
  // Asks whether a part would show within the card, so the result does not depend on the state of
  // the window around it.
  auto shown = [&](QWidget* part) { return part->isVisibleTo(card); };

  EXPECT_TRUE(card->stepText()->text().contains("href=\"https://example.org/guide\""));
  EXPECT_EQ(shownText(*card->stepText()), "Read the guide first");
  ASSERT_TRUE(shown(card->waitingRow()));
  EXPECT_TRUE(card->waitingText()->text().contains("href=\"https://example.org/review\""));
  ASSERT_TRUE(shown(card->hint()));
  EXPECT_EQ(card->hint()->badge()->text().toStdString(), model->account().label());
  std::vector<std::string> chips;
  for (LinkChip* chip : card->chips()->chips()) chips.push_back(chip->link().target);
  // The command comes from userAction and the address from waitingFor. The guide's link is part of
  // the step text and gets no chip.
  EXPECT_EQ(chips, (std::vector<std::string>{"make check", "https://example.org/review"}));

  ASSERT_TRUE(shown(card->todoLine()));
  EXPECT_EQ(card->todoLine()->label()->fullText().toStdString(), "now: Write the parser");
  ASSERT_TRUE(shown(card->jobLines()));
  EXPECT_EQ(card->jobLines()->blocks().size(), 1u);
  ASSERT_TRUE(shown(card->reportLine()));
  EXPECT_TRUE(card->reportLine()->text()->fullText().contains("Weekly summary"));

  ASSERT_TRUE(shown(card->contextBadge()));
  EXPECT_EQ(card->contextBadge()->text(), "ctx 85 %");
  ASSERT_TRUE(shown(card->wrapUpLine()));
  EXPECT_EQ(card->wrapUpLine()->text()->text(), "Documenting \u2026 changelog, plan, status");
  ASSERT_NE(card->advisor(), nullptr);
  ASSERT_TRUE(shown(card->advisor()));
  // The number is the 25 given to the hint in SetUp.
  EXPECT_TRUE(card->advisor()->message()->text().contains("25"));

  // The lines follow the model: the hint dismissed and the wrap-up over, they go.
  model->advisor().dismissHint(*model->projects().findSessionByKey("s-busy-a")->second);
  model->wrapUps().cancel("s-busy-a");
  // The same card is checked again without a refresh or a new view, so the changes to the model
  // must have reached it on their own.
  EXPECT_FALSE(shown(card->advisor()));
  EXPECT_FALSE(shown(card->wrapUpLine()));
}

// The state line shares its row with the context badge: where both do not fit, the line wraps, never cut
// under the badge.
TEST_F(FlyoutBody, TheStateLineWrapsBesideTheContextBadgeRatherThanBeingCut) {
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen(language);
    model->panel().setFlyout(root() + "/busy-a");
    FlyoutView flyout(model->parts());
    flyout.show();
    FlyoutCard* card = flyout.card();
    TextLabel* line = card->stateLine();
    QWidget* badge = card->contextBadge();
    ASSERT_TRUE(badge->isVisibleTo(card)) << language;
    // The line has to end to the left of the badge; an overlap would hide its last characters.
    EXPECT_LT(line->geometry().right(), badge->geometry().left()) << language << ": " << line->text().toStdString();
    // Measures the text wrapped at the width the line really has, with 10000 as a height it will
    // not reach. If the line is lower than the result, its last row is cut off.
    QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, line->width(), 10000), Qt::TextWordWrap, line->text());
    EXPECT_LE(needed.width(), line->width()) << language;
    EXPECT_LE(needed.height(), line->height()) << language;
  }
}

TEST_F(FlyoutBody, Gallery) {
  model->panel().setFlyout(root() + "/busy-a");
  // The function builds a fresh view for each variant, and all of them show the project chosen in
  // the panel above.
  auto path =
      test::gallery("flyout-rich", [&](const test::Variant&) { return std::make_unique<FlyoutView>(model->parts()); });
  EXPECT_TRUE(std::filesystem::exists(path));
  // Cut to half its height, as at the edge of a short display: the card scrolls beside a scroll bar.
  auto cut = test::gallery("flyout-rich-cut", [&](const test::Variant&) {
    auto flyout = std::make_unique<FlyoutView>(model->parts());
    // The full height for the card's width is computed first and then halved, so the cut stays a
    // real one when the content grows.
    flyout->setFixedHeight(flyout->heightForWidth(FlyoutView::cardWidth) / 2);
    return flyout;
  });
  EXPECT_TRUE(std::filesystem::exists(cut));
}

TEST_F(FlyoutBody, AProjectWithoutSessionsResumesWithAChosenProfileFromTheContextMenu) {
  configure([](WayfellConfig& c) { c.profiles = {StartProfile{"quick", "Quick", "sonnet", ""}}; });
  // Built again because the model from SetUp was made before the profile was configured.
  model = makeDemo();
  model->panel().setFlyout(root() + "/paused-a");
  FlyoutView flyout(model->parts());
  flyout.show();
  FlyoutCard* card = flyout.card();
  ASSERT_TRUE(card->resume()->isVisibleTo(card));
  // With no session there is no context, no wrap-up and no hint to show, so these parts stay
  // hidden while the button to resume appears.
  EXPECT_FALSE(card->contextBadge()->isVisibleTo(card));
  EXPECT_FALSE(card->wrapUpLine()->isVisibleTo(card));
  EXPECT_FALSE(card->advisor()->isVisibleTo(card));

  QPoint inside(5, 5);
  // The event carries the point twice, in the button's own coordinates and in those of the screen.
  QContextMenuEvent click(QContextMenuEvent::Mouse, inside, card->resume()->mapToGlobal(inside));
  QApplication::sendEvent(card->resume(), &click);
  // The menu is made as a child of the button, which is how it can be found here.
  QMenu* menu = card->resume()->findChild<QMenu*>();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> entries;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) entries.push_back(action->text().toStdString());
  // The configured profile comes first and the entry that uses none follows. Separators were
  // skipped above, so they do not count.
  EXPECT_EQ(entries, (std::vector<std::string>{"Resume with Quick", "Resume with Like Claude Code"}));
  menu->close();
}

TEST_F(FlyoutViews, Gallery) {
  for (std::string id : {root() + "/ask-a", root() + "/busy-a", root() + "/paused-a", std::string("__paused")}) {
    model->panel().setFlyout(id);
    // The picture is named after the last part of the path, for example flyout-ask-a. The paused
    // group's id is no path and gets a name of its own.
    std::string name = id == "__paused" ? "flyout-paused" : "flyout-" + id.substr(id.rfind('/') + 1);
    auto path = test::gallery(name, [&](const test::Variant&) { return std::make_unique<FlyoutView>(model->parts()); });
    EXPECT_TRUE(std::filesystem::exists(path));
  }
}

}  // namespace

namespace {

// Works with servers and their links instead of prepared local projects. The server's answers are
// played in by hand, so a test decides when it counts as connected.
class FlyoutMachines : public ::testing::Test, public test::ModelFixture {
 protected:
  test::ScopedLanguage english{"en"};
};

TEST_F(FlyoutMachines, TheCardNamesTheMachineOfTheProjectItShowsOnceServersAreInUse) {
  configure([](WayfellConfig& c) {
    c.language = "en";
    // S1 returns in the project ids as srv-S1:, build.example is the name under which the link
    // reports, and Build is what the badge shows.
    c.servers = {{"S1", "build.example", "Build", true, true}};
  });
  auto model = make();
  model->remote().sync(model->settings().config().servers);
  // A card on its own, without a flyout around it, so the item is set by hand.
  FlyoutCard card(model->parts());
  card.setItem(ProjectItem{"srv-S1:/srv/app", "app", "srv-S1:/srv/app"}, true);
  ASSERT_TRUE(card.machineBadge()->look());
  EXPECT_EQ(card.machineBadge()->look()->name, "Build");
  EXPECT_FALSE(card.machineBadge()->look()->connected) << "orange until the server answers";
  // The badge must turn to connected by itself; the item is not set again.
  links.hello("build.example");
  EXPECT_TRUE(card.machineBadge()->look()->connected);

  card.setItem(ProjectItem{root() + "/web", "web", root() + "/web"}, true);
  EXPECT_EQ(card.machineBadge()->look()->name, model->machines().localName()) << "the badge follows the card's project";
  // With one machine chosen the badge would say the same on each card, so it has nothing to show.
  model->panel().setMachineFilter(std::string("local"));
  EXPECT_FALSE(card.machineBadge()->look()) << "every project shown is on the chosen machine";
  // Lifted again before the next part, which needs the server's project in the list.
  model->panel().setMachineFilter(std::nullopt);

  // A session on the server, as its feed reports it, in the flyout to look at.
  FeedState state;
  state.sessions.push_back(FeedSession(7, "s1", "/srv/app", ProjectRef{"app", "/srv/app"}, false, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, true));
  links.state("build.example", state);
  settle(*model);  // the server's projects join the list once its part is built
  // Set after the model has settled, because an id that is not yet in the list would show no card.
  model->panel().setFlyout(std::string("srv-S1:/srv/app"));
  auto sheet = test::gallery("flyout-server",
                             [&](const test::Variant&) { return std::make_unique<FlyoutView>(model->parts()); });
  EXPECT_TRUE(std::filesystem::exists(sheet));
}

}  // namespace
