// The terminals tab over a real model of a fixture home: counts, cards in the running order and kept across
// changes, the status-line hint, the context warning, the idle-window button's two clicks and the arrange popover.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "FixtureHome.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Sheets/TerminalCards.hpp"
#include "Skiffwatch/Views/Sheets/TerminalsSheet.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// The frames stand side by side: the right one starts at x = 1512, where the left one ends. The
// left one is the main display.
const std::vector<ScreenInfo> twoDisplays{{"L", "Left", QRectF(0, 0, 1512, 982), true, "left"},
                                          {"R", "Right", QRectF(1512, 0, 2560, 1440), false, "right"}};

// Each test first fills the inherited state it needs (displays, idle windows, terminal, records),
// then assigns the model from make() or makeDemo(), and only then builds the sheet over the
// model's parts. Changes made after that reach the sheet through tick() or a refresh followed by
// settle().
class TerminalsSheetTest : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override { screens = twoDisplays; }

  // The model must be assigned before this call, as it is dereferenced here. The caller owns the
  // sheet, and as a local of the test it is destroyed before the model, which is a member of the
  // fixture. The fixed size keeps layout and wrapping comparable between tests.
  std::unique_ptr<TerminalsSheet> shown() {
    auto sheet = std::make_unique<TerminalsSheet>(model->parts());
    sheet->resize(420, 700);
    sheet->show();
    settle(*model);
    return sheet;
  }
  std::vector<std::string> cardNames(const TerminalsSheet& sheet) const {
    std::vector<std::string> names;
    for (TerminalCard* card : sheet.cards()) names.push_back(card->name()->fullText().toStdString());
    return names;
  }
  // Saving only writes to the store. The sheet shows nothing of it until the model has read the
  // metrics again, so the tests run two ticks afterwards.
  void metricsFor(const std::string& sessionId, double contextPercent) {
    SessionMetrics metrics;
    metrics.sessionId = sessionId;
    metrics.contextPercent = contextPercent;
    metrics.model = "Opus 4.6";
    metrics.totalTokens = 48000;
    MetricsStore::save(metrics, seconds());
  }

  // Members are destroyed in reverse order, so English is in force before a model is assigned and
  // until after it is gone. A test that needs German opens a scope of its own on top.
  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
};

TEST_F(TerminalsSheetTest, CountsSessionsAndDisplaysAndShowsACardPerSessionInTheRunningOrder) {
  model = makeDemo();
  auto sheet = shown();
  EXPECT_EQ(sheet->header()->text(), "5 TERMINALS · 2 DISPLAYS");
  // Sessions that need approval come before those at work. Other tests rely on this order when
  // they take cards 3 and 4 for busy-a and busy-b.
  EXPECT_EQ(cardNames(*sheet), (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "busy-a", "busy-b"}));
  EXPECT_EQ(sheet->cards()[0]->glyph()->kind(), GlyphKind::permission);
  EXPECT_EQ(sheet->cards()[4]->glyph()->kind(), GlyphKind::working);
  // The demo's sessions have no terminal: the displays are drawn, without tiles.
  ASSERT_EQ(sheet->map()->displayRects().size(), 2u);
  // The outer list has one entry per display, in step with displayRects, so an empty map still has
  // two entries to look into.
  EXPECT_TRUE(sheet->map()->tiles()[0].empty() && sheet->map()->tiles()[1].empty());
  EXPECT_EQ(sheet->cards()[0]->where()->text(), "Terminal");
  EXPECT_FALSE(sheet->emptyText()->isVisibleTo(sheet.get()));
  EXPECT_TRUE(sheet->statusLineHint()->isVisibleTo(sheet.get())) << "no session has metrics";
  EXPECT_FALSE(sheet->idleButton()->isVisibleTo(sheet.get()));
}

// Each card's jump reads with its project and the state its glyph shows, so that the sessions of one project, which
// show the same name, read apart; in the interface's language.
TEST_F(TerminalsSheetTest, EachJumpReadsWithItsProjectAndState) {
  model = makeDemo();
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"en",
       {"Jump to Terminal, project ask-a, needs approval", "Jump to Terminal, project ask-b, needs approval",
        "Jump to Terminal, project ask-c, needs approval", "Jump to Terminal, project busy-a, working",
        "Jump to Terminal, project busy-b, working"}},
      {"de",
       {"Zum Terminal springen, Projekt ask-a, braucht Freigabe",
        "Zum Terminal springen, Projekt ask-b, braucht Freigabe",
        "Zum Terminal springen, Projekt ask-c, braucht Freigabe", "Zum Terminal springen, Projekt busy-a, arbeitet",
        "Zum Terminal springen, Projekt busy-b, arbeitet"}},
  };
  for (const auto& [language, names] : cases) {
    // The language is chosen before the sheet is built and, being declared first, outlives it in
    // each round. The model is shared by both rounds, so the words must come from the sheet and
    // not from the model's data.
    test::ScopedLanguage chosen{language};
    auto sheet = shown();
    std::vector<std::string> read;
    for (TerminalCard* card : sheet->cards())
      read.push_back(
          QAccessible::queryAccessibleInterface(card->terminalButton())->text(QAccessible::Name).toStdString());
    EXPECT_EQ(read, names) << language;
  }
}

TEST_F(TerminalsSheetTest, WithoutSessionsTheMapShowsTheDisplaysAndTheTabSaysSo) {
  // This replaces the two displays from SetUp and has to come before make(). One display also
  // checks the singular in the header.
  screens = {twoDisplays[0]};
  model = make();
  auto sheet = shown();
  EXPECT_EQ(sheet->header()->text(), "0 TERMINALS · 1 DISPLAY");
  EXPECT_TRUE(sheet->cards().empty());
  EXPECT_TRUE(sheet->emptyText()->isVisibleTo(sheet.get()));
  EXPECT_EQ(sheet->emptyText()->text(), "No running sessions.");
  // There are no metrics here either, but the hint needs a running session as well.
  EXPECT_FALSE(sheet->statusLineHint()->isVisibleTo(sheet.get()));
  EXPECT_EQ(sheet->map()->displayRects().size(), 1u);
}

TEST_F(TerminalsSheetTest, CardsStayAcrossChangesAndShowTheirMetricsAndTheHintGoesWithTheFirstOnes) {
  model = makeDemo();
  auto sheet = shown();
  // These are the addresses of the card widgets. Comparing them after the ticks proves that the
  // cards were refreshed and not rebuilt, and it is what allows the pointers to be used further
  // down.
  std::vector<TerminalCard*> before = sheet->cards();
  metricsFor("s-busy-a", 85);
  tick(*model, 2);  // metrics are read every second tick
  ASSERT_EQ(sheet->cards(), before) << "the same cards, refreshed";
  // Metrics of a single session are enough to hide the hint, although busy-b still has none.
  EXPECT_FALSE(sheet->statusLineHint()->isVisibleTo(sheet.get()));

  TerminalCard* busy = before[3];
  ASSERT_EQ(busy->name()->fullText(), "busy-a");
  EXPECT_EQ(busy->percent()->text(), "85%");
  EXPECT_DOUBLE_EQ(busy->contextBar()->fraction(), 0.85);
  // The footer has no branch because the git state has not been read; it starts with the model,
  // and 48000 is shortened to "48k".
  EXPECT_EQ(busy->footer(), (std::vector<QString>{"Opus 4.6", "48k tokens"}));
  EXPECT_EQ(busy->git()->fullText(), "…") << "git state not read yet";
  EXPECT_FALSE(busy->lastActionRow()->isVisibleTo(busy));
  // 85 lies above the limit of 80 from which contextLook offers to wrap up.
  ASSERT_TRUE(busy->wrapUp()->isVisibleTo(busy));
  EXPECT_FALSE(before[4]->wrapUp()->isVisibleTo(before[4])) << "no metrics: no offer";
  EXPECT_EQ(before[4]->percent()->text(), "–");

  QTest::mouseClick(busy->wrapUp(), Qt::LeftButton);
  auto wrapUp = model->wrapUps().find("s-busy-a");
  ASSERT_TRUE(wrapUp);
  EXPECT_EQ(wrapUp->phase.kind, WrapUp::Phase::Kind::confirming) << "the model's two-step end starts";
}

// The offer to wrap up is a button for keys and screen readers too: a stop that reads as its text, shows the ring,
// and Space or Enter starts the end as a click does.
TEST_F(TerminalsSheetTest, TheWrapUpOfferIsAButtonForKeysAndScreenReaders) {
  model = makeDemo();
  auto sheet = shown();
  // A widget has the focus only while its window is active, so without this wait the focus checks
  // below could fail for reasons outside the sheet.
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
  metricsFor("s-busy-a", 85);
  metricsFor("s-busy-b", 90);
  tick(*model, 2);
  // Cards 3 and 4 are busy-a and busy-b. Each key gets a card of its own, so the wrap-up begun by
  // Space cannot satisfy the check for Return.
  for (auto [index, key] : {std::pair{3, Qt::Key_Space}, std::pair{4, Qt::Key_Return}}) {
    TerminalCard* card = sheet->cards()[index];
    QWidget* offer = card->wrapUp();
    ASSERT_TRUE(offer->isVisibleTo(card));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(offer);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), "Context almost full – automatic compaction soon. Wrap up cleanly now?");
    // The tab scrolls, and the lower cards may lie outside its visible part; this brings the offer
    // into view before the keys go to it.
    sheet->ensureWidgetVisible(offer);
    focusByKeyboard(*offer);
    ASSERT_TRUE(offer->hasFocus());
    EXPECT_TRUE(showsFocusRing(*offer));
    QTest::keyClick(offer, key);
    auto wrapUp = model->wrapUps().find(card->running().session.id);
    ASSERT_TRUE(wrapUp) << "key " << key;
    EXPECT_EQ(wrapUp->phase.kind, WrapUp::Phase::Kind::confirming);
  }
}

// The map's tiles are drawn anew with each change of the sessions; the keys' focus on one stays with its session,
// also where the change moved the tiles, rather than passing to a control of another session.
TEST_F(TerminalsSheetTest, AMapTileTheKeysRestOnStaysWithItsSessionAcrossChanges) {
  // Only these two sessions get a device. The demo's others have no terminal and hence no tile,
  // which makes two the count expected below. As no window is known for either device, both tiles
  // are among the unplaced ones.
  for (auto [name, tty] : {std::pair{"ask-a", "/dev/pts/81"}, std::pair{"ask-b", "/dev/pts/82"}}) {
    std::string path = root() + "/" + name;
    LiveRecord record("s-" + std::string(name), path, ProjectRef{name, path}, LiveState::permission, seconds());
    record.tty = tty;
    LiveStore::save(record);
  }
  model = makeDemo();
  auto sheet = shown();
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
  auto tileOf = [&](const std::string& session) -> TerminalTile* {
    for (TerminalTile* tile : sheet->map()->unplacedTiles())
      if (tile->running().session.id == session) return tile;
    return nullptr;
  };
  ASSERT_EQ(sheet->map()->unplacedTiles().size(), 2u) << "the sessions' windows are not known";
  // This pointer serves only until the first change. The tiles are drawn anew then, so the checks
  // in the loop ask QApplication for the focused widget instead of using it again.
  TerminalTile* first = tileOf("s-ask-a");
  ASSERT_NE(first, nullptr);
  focusByKeyboard(*first);
  ASSERT_TRUE(showsFocusRing(*first));

  struct Change {
    std::string what;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"another session's state", [&] { liveRecord("s-ask-b", root() + "/ask-b", LiveState::waiting); }},
      {"its own session going behind another",
       [&] {
         // The record is written out in full because it replaces the saved one and must name the
         // device again; without a device the session would have no tile for the focus to stay on.
         LiveRecord record("s-ask-a", root() + "/ask-a", ProjectRef{"ask-a", root() + "/ask-a"}, LiveState::waiting,
                           seconds());
         record.tty = "/dev/pts/81";
         LiveStore::save(record);
         // Needing approval ranks ahead of waiting, so this puts ask-b in front of ask-a and the
         // focused tile has to move.
         liveRecord("s-ask-b", root() + "/ask-b", LiveState::permission);
       }},
  };
  // The changes build on each other: the second starts with ask-b waiting, as the first left it.
  for (const Change& change : changes) {
    change.make();
    tick(*model);
    QApplication::processEvents();
    // The cast gives null both when nothing has the focus and when a widget of another class has
    // it; the message below tells the two apart.
    auto* focused = qobject_cast<TerminalTile*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr) << change.what << ": the focus went to "
                                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                : "nothing");
    EXPECT_EQ(focused->running().session.id, "s-ask-a") << change.what;
    EXPECT_TRUE(showsFocusRing(*focused)) << change.what;
  }
}

TEST_F(TerminalsSheetTest, TheIdleWindowButtonClosesOnlyOnASecondClickAndShowsTheModelsAnswer) {
  idle = {{7, {"/dev/pts/90"}, "spare"}, {8, {"/dev/pts/91"}, "work"}};
  model = make();  // outside demo mode, where the model reads its terminal
  auto sheet = shown();
  // The model learns of its terminal's empty windows through this refresh, and settle lets the
  // answer arrive. The idle-window tests all do both before they look at the button.
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  IdleWindowsButton* button = sheet->idleButton();
  ASSERT_TRUE(button->isVisibleTo(sheet.get()));
  EXPECT_EQ(button->text()->text(), "Close 2 empty Terminal windows");
  EXPECT_EQ(button->toolTip(), "Closes the tmux sessions: spare, work");
  EXPECT_FALSE(button->sessions()->isVisibleTo(button));

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(button->confirming());
  EXPECT_EQ(button->text()->text(), "Really close 2 windows?");
  EXPECT_EQ(model->panel().toast(), std::nullopt) << "nothing closed yet";
  // The question itself names the sessions it would close, not only its tooltip.
  EXPECT_TRUE(button->sessions()->isVisibleTo(button));
  EXPECT_EQ(button->sessions()->fullText(), "Closes the tmux sessions: spare, work");

  QTest::mouseClick(button, Qt::LeftButton);
  // The question goes with the second click itself, before the model has answered. The toast is
  // looked at only after settle.
  EXPECT_FALSE(button->confirming());
  settle(*model);
  // The fixture's terminal refuses to close windows: the model says why and keeps its list.
  EXPECT_TRUE(model->panel().toast().has_value());
  EXPECT_EQ(model->arrangement().idleWindows().size(), 2u);
}

// Once no empty window is left the button goes, and the keys that rested on it stay in the tab, on the control above
// it, rather than going round to the panel's first control.
TEST_F(TerminalsSheetTest, TheKeysOnTheIdleWindowButtonStayInTheTabWhenItGoes) {
  // Moving the unique_ptr hands over ownership but leaves the object where it is, so the reference
  // stays usable. The test needs it to change the list of windows later, while the model is
  // already using the terminal.
  auto fixed = std::make_unique<test::FixedTerminal>(neighbours);
  test::FixedTerminal& windows = *fixed;
  windows.idle = {{7, {"/dev/pts/90"}, "spare"}};
  terminal = std::move(fixed);
  model = make();  // outside demo mode: no running sessions, so no card follows the button
  QWidget panel;
  auto layout = new QVBoxLayout(&panel);
  // When a focused widget is hidden, Qt passes the focus to the next one in the chain. Nothing
  // follows the button here, so the chain would wrap round to this field; it is here to make that
  // visible.
  layout->addWidget(new QLineEdit);  // the panel's first control
  // The layout gives the sheet to the panel as its child, so it is deleted with the panel at the
  // end of the test, before the model.
  auto sheet = new TerminalsSheet(model->parts());
  layout->addWidget(sheet);
  panel.resize(420, 700);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  IdleWindowsButton* button = sheet->idleButton();
  ASSERT_TRUE(button->isVisibleTo(sheet));
  button->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(button->hasFocus());

  windows.idle.clear();  // the window was closed in its terminal
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  EXPECT_FALSE(button->isVisibleTo(sheet));
  EXPECT_EQ(QApplication::focusWidget(), sheet->arrangeButton());
}

// The question's sessions line wraps where the tab is too narrow for it; the button grows to hold its lines.
TEST_F(TerminalsSheetTest, TheQuestionShowsEverySessionItClosesWithinTheButton) {
  struct Case {
    const char* language;
    std::vector<std::string> names;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("feature-branch-" + std::to_string(i));
  // Two names of one letter give a short line, and twelve long ones force it to wrap. Both are
  // tried in each language, as the words around the names differ in length.
  const std::vector<Case> cases{{"en", {"0", "1"}}, {"de", {"0", "1"}}, {"en", many}, {"de", many}};
  for (const Case& c : cases) {
    test::ScopedLanguage language{c.language};
    idle.clear();
    for (std::size_t i = 0; i < c.names.size(); ++i)
      idle.push_back({static_cast<int>(i), {"/dev/pts/" + std::to_string(90 + i)}, c.names[i]});
    // Assigning destroys the model of the round before. That round's sheet is a local of the loop
    // body and is already gone, so no sheet outlives the model it was built on.
    model = make();
    auto sheet = shown();
    model->sessionControl().refreshTerminalDetails();
    settle(*model);
    IdleWindowsButton* button = sheet->idleButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->confirming());
    // The click has changed the button's lines; the pending layout must run before sizes are
    // measured.
    QApplication::processEvents();
    const std::string what = std::string(c.language) + ", " + std::to_string(c.names.size()) + " sessions";
    test::save(button->parentWidget()->grab().toImage(),  // to look at
               "idle-question-" + std::string(c.language) + "-" + std::to_string(c.names.size()));

    // The button's right edge is converted to the sheet's coordinates, because its own start at
    // zero wherever it stands.
    EXPECT_LE(button->mapTo(sheet.get(), QPoint(button->width(), 0)).x(), sheet->width())
        << what << ": the button runs out of the tab";
    // Both are cast to QWidget because a braced list needs one element type.
    for (QWidget* part : {static_cast<QWidget*>(button->text()), static_cast<QWidget*>(button->sessions())}) {
      QRect inButton(part->mapTo(button, QPoint()), part->size());
      EXPECT_TRUE(button->rect().contains(inButton))
          << what << ": a line leaves the button at " << inButton.x() << "," << inButton.y() << " " << inButton.width()
          << "x" << inButton.height();
    }
    auto* symbol = button->findChild<SymbolView*>();
    ASSERT_NE(symbol, nullptr);
    // In a crowded row the layout could shrink the symbol to make room for the text; at its size
    // hint it has kept its full size.
    EXPECT_EQ(symbol->size(), symbol->sizeHint()) << what << ": the symbol gave its room to the lines";
    const QString sessions = button->sessions()->fullText();
    EXPECT_TRUE(sessions.endsWith(QString::fromStdString(c.names.back()))) << what;
    // This measures the height the whole text takes when wrapped at the label's present width;
    // 10000 only stands for enough room downwards. A label lower than that would hide its last
    // lines.
    QRect needed = button->sessions()->fontMetrics().boundingRect(QRect(0, 0, button->sessions()->width(), 10000),
                                                                  Qt::TextWordWrap, sessions);
    EXPECT_GE(button->sessions()->height(), needed.height()) << what << ": lines are cut off";
  }
}

TEST_F(TerminalsSheetTest, TheConfirmationIsWrittenInTheColourMeantForRed) {
  idle = {{7, {"/dev/pts/90"}}};
  model = make();
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  auto* button = new IdleWindowsButton(model->arrangement());
  // The light scheme is the telling one: ordinary text is dark there, so words left in their usual
  // colour would show up as dark pixels.
  Themed themed(button, ColorScheme::light);
  themed.show();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->confirming());
  // Over the red fill the words are white (`onRed` of the light palette), with no dark text colour in them.
  QImage words = button->grab(button->text()->geometry()).toImage();
  // A pixel is dark when all three channels are below 100 and white when all are above 220. A
  // strong red is high in one channel and low in the others, so the fill counts as neither, and
  // the blended edges of the letters mostly drop out too.
  int dark = 0, white = 0;
  for (int y = 0; y < words.height(); ++y) {
    for (int x = 0; x < words.width(); ++x) {
      QColor pixel = words.pixelColor(x, y);
      if (pixel.red() < 100 && pixel.green() < 100 && pixel.blue() < 100) ++dark;
      if (pixel.red() > 220 && pixel.green() > 220 && pixel.blue() > 220) ++white;
    }
  }
  EXPECT_EQ(dark, 0);
  // Without this lower bound a picture with no words at all would pass the check for dark pixels.
  EXPECT_GT(white, 20);
}

TEST_F(TerminalsSheetTest, AConfirmationLapsesAndAHiddenButtonForgetsIt) {
  idle = {{7, {"/dev/pts/90"}}};
  model = make();
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  // The short time replaces the default so that the test can wait for the question to lapse by
  // itself.
  IdleWindowsButton button(model->arrangement(), 40ms);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(button.confirming());
  EXPECT_TRUE(test::waitUntil([&] { return !button.confirming(); }));
  EXPECT_EQ(button.text()->text(), "Close 1 empty Terminal window");
  // A lapse is not a second click: the button returns to its offer, and the model has nothing to
  // report.
  EXPECT_EQ(model->panel().toast(), std::nullopt);

  // This button keeps the default time. With 40 ms the question might lapse on its own, and the
  // check after hide and show would prove nothing.
  IdleWindowsButton standard(model->arrangement());
  standard.show();
  QTest::mouseClick(&standard, Qt::LeftButton);
  ASSERT_TRUE(standard.confirming());
  standard.hide();
  standard.show();
  EXPECT_FALSE(standard.confirming());
}

TEST_F(TerminalsSheetTest, TheArrangeButtonOpensTheDisplayPickerBelowItselfAndClosesIt) {
  model = makeDemo();
  auto sheet = shown();
  QTest::mouseClick(sheet->arrangeButton(), Qt::LeftButton);
  ASSERT_TRUE(sheet->arrangeOpen());
  auto popover = sheet->findChild<ToolPopover*>();
  ASSERT_TRUE(popover && popover->isVisible());
  EXPECT_NE(popover->findChild<ArrangeView*>(), nullptr);
  // A popover is a window of its own with its geometry in screen coordinates, so the button's
  // rectangle is mapped to the same ones before they are compared.
  QRect button(sheet->arrangeButton()->mapToGlobal(QPoint()), sheet->arrangeButton()->size());
  EXPECT_GT(popover->geometry().top(), button.bottom()) << "it opens below the button";
  // Whole pixels round the two centres differently when one width is even and the other odd, hence
  // the small tolerance.
  EXPECT_NEAR(popover->geometry().center().x(), button.center().x(), 2) << "centred under it";
  QTest::mouseClick(sheet->arrangeButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet->arrangeOpen());
}

TEST_F(TerminalsSheetTest, TheMachineFilterAlsoShowsOnTheTerminalsTabWhoseSessionsItChooses) {
  // The server is entered before make(), so that the model starts with a machine the filter can
  // offer.
  configure([](WayfellConfig& c) { c.servers = {{"A", "build.example", "Build", true, true}}; });
  model = make();
  WideView view(model->parts());
  auto bar = view.findChild<MachineFilterBar*>();
  ASSERT_TRUE(bar);
  // Inside the loop, shown is the expected visibility and hides the fixture's method of the same
  // name.
  for (auto [sheet, shown] : {std::pair{Sheet::projects, true}, {Sheet::terminals, true}, {Sheet::today, false}}) {
    model->panel().setSheet(sheet);
    // The view itself is never shown here. isVisibleTo asks whether the bar would be visible if
    // the view were, whereas isVisible would be false for all three tabs.
    EXPECT_EQ(bar->isVisibleTo(&view), shown) << label(sheet);
  }
}

}  // namespace
