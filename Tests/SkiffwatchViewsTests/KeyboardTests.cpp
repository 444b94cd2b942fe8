// The panel and the settings by keyboard alone, over a real model of the fixture home: Tab and Shift+Tab go
// through the tabs, the cards and their buttons, and the toolbar as they read; the ring shows only for the keys'
// focus; the arrows go from card to card; Enter and Space press; Escape closes what was opened; the panel's
// shortcuts; the focus keeps its place when the list is made anew; the settings' first focus, Tab order, segments
// and the space beside the controls under the pointer, and closing keys; the setup assistant's closing keys, its
// language row, its Tab order and names on every page, and the space beside its controls.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <set>

#include "FixtureHome.hpp"
#include "Skiffwatch/Views/Card/CardActionRow.hpp"
#include "Skiffwatch/Views/Card/EndControl.hpp"
#include "Skiffwatch/Views/Card/ExtraSessionLine.hpp"
#include "Skiffwatch/Views/Card/InboxSection.hpp"
#include "Skiffwatch/Views/Card/InfoWell.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/LanguageHost.hpp"
#include "Skiffwatch/Views/Detached/DetachedProjectView.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"
#include "Skiffwatch/Views/Settings/OnboardingView.hpp"
#include "Skiffwatch/Views/Settings/SettingsView.hpp"
#include "Skiffwatch/Views/Sheets/PausedRow.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsSheet.hpp"
#include "Skiffwatch/Views/Strip/FlyoutView.hpp"
#include "Skiffwatch/Views/Strip/NarrowView.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "Skiffwatch/Views/Wide/WideControls.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PointerEvents.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Clicks `view` every `step` pixels. A click on a control that a click focuses must meet a control read by its name;
// a click anywhere else must leave the focus on `kept`, which the keys gave it to before each click. Returns how many
// points lay beside the controls.
int clickEverywhereBesideTheControls(QWidget& view, QWidget& kept, int step) {
  auto controlAt = [&](QWidget* widget) {
    for (; widget && widget != &view; widget = widget->parentWidget())
      if (widget->focusPolicy() != Qt::NoFocus) return widget;
    return static_cast<QWidget*>(nullptr);
  };
  auto described = [](const QWidget* widget) {
    return widget
               ? std::string(widget->metaObject()->className()) + " \"" + widget->accessibleName().toStdString() + "\""
               : std::string("nothing");
  };
  std::set<QWidget*> unnamed;  // each checked once
  int besides = 0;
  for (int y = 2; y < view.height(); y += step) {
    for (int x = 2; x < view.width(); x += step) {
      QWidget* hit = view.childAt(x, y);
      if (!hit) hit = &view;
      if (QWidget* control = controlAt(hit)) {
        if ((control->focusPolicy() & Qt::ClickFocus) && unnamed.insert(control).second) {
          EXPECT_FALSE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty())
              << described(control) << " at " << x << "," << y << " takes a click's focus unnamed";
        }
        continue;
      }
      ++besides;
      focusByKeyboard(kept);
      QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&view, QPoint(x, y)));
      if (QApplication::focusWidget() != &kept) {
        ADD_FAILURE() << "a click on " << described(hit) << " at " << x << "," << y << " moved the focus to "
                      << described(QApplication::focusWidget());
        return besides;
      }
    }
  }
  return besides;
}

class PanelKeyboard : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    model = makeDemo();
    model->refreshSlow();
    settle(*model);
    model->hooks.onOpenSettings = [this] { ++settingsOpened; };
    model->hooks.onQuit = [this] { ++quitAsked; };
    panel = std::make_unique<RootView>(model->parts(), ColorScheme::light);
    // The pointer rests beside the panel: nothing holds the list's order.
    QCursor::setPos(QPoint(900, 500));
    panel->resize(420, 1000);
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    ASSERT_FALSE(sheet().cards().empty());
  }

  ProjectsSheet& sheet() const { return *static_cast<ProjectsSheet*>(panel->wide()->currentSheetView()); }
  ProjectRow* card(const std::string& name) const {
    for (ProjectRow* each : sheet().cards())
      if (each->item().name == name) return each;
    return nullptr;
  }
  static QWidget* focused() { return QApplication::focusWidget(); }
  // The panel made anew in German, and in it the info well of the card `name` once it shows; none when either did not
  // come.
  InfoWell* openWellInGerman(const std::string& name) {
    const ProjectRow* before = card(name);
    WayfellConfig config = model->settings().config();
    config.language = "de";
    model->settings().setConfig(config);
    if (!test::runEventsUntil([&] { return card(name) && card(name) != before; }, 5s)) return nullptr;
    InfoWell* well = card(name)->infoWell();
    return test::runEventsUntil([&] { return well->isVisible(); }, 5s) ? well : nullptr;
  }
  // The project at `path` in a window of its own, in `mode`.
  std::unique_ptr<DetachedWindowManager> detachedWindow(const std::string& path, DetachedMode mode) const {
    DetachedWindowManager::Options options;
    options.preferencesFile = QString::fromStdString((home.path() / "windows.ini").string());
    auto windows = std::make_unique<DetachedWindowManager>(std::move(options));
    windows->setModel(&model->parts());
    windows->detach(path, std::nullopt);
    windows->setMode(path, mode);
    return windows;
  }

 public:
  // The widget as a failure names it.
  static std::string described(const QWidget* widget) {
    if (!widget) return "nothing";
    QString name = !widget->accessibleName().isEmpty()            ? widget->accessibleName()
                   : qobject_cast<const QAbstractButton*>(widget) ? static_cast<const QAbstractButton*>(widget)->text()
                                                                  : widget->toolTip();
    return std::string(widget->metaObject()->className()) + " \"" + name.toStdString() + "\"";
  }
  static std::string described(const std::vector<QWidget*>& widgets) {
    std::string all;
    for (const QWidget* widget : widgets) all += described(widget) + "\n";
    return all;
  }

 protected:
  // A key as the user types it: to the widget with the focus.
  // A key as the user types it: to the open popover, else to the widget with the focus.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* popover = QApplication::activePopupWidget();
    QWidget* target = popover ? popover : focused() ? focused() : QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::sendPostedEvents();  // what the key set going within the event loop's turn
  }
  // The widgets the focus lands on, Tab after Tab from the first stop, until it comes back there.
  std::vector<QWidget*> tabRound() {
    panel->takeKeyboard();
    std::vector<QWidget*> visited{focused()};
    for (int i = 0; i < 500; ++i) {
      press(Qt::Key_Tab);
      if (focused() == visited.front()) break;
      visited.push_back(focused());
    }
    return visited;
  }

  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<RootView> panel;
  int settingsOpened = 0, quitAsked = 0;
};

// The tabs first, the cards in their order each followed by its own controls, the toolbar last; Shift+Tab goes
// back the same way and round the end.
TEST_F(PanelKeyboard, TabGoesThroughTabsCardsAndTheirButtonsInReadingOrderAndShiftTabBack) {
  std::vector<QWidget*> visited = tabRound();
  ASSERT_GT(visited.size(), 10u);
  SCOPED_TRACE(described(visited));
  const std::vector<SheetSegment*>& segments = panel->wide()->picker()->segments();
  ASSERT_EQ(segments.size(), 5u);
  for (std::size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(visited[i], segments[i]) << "tab " << i;

  std::vector<ProjectRow*> cardsVisited;
  ProjectRow* current = nullptr;
  for (QWidget* stop : visited) {
    if (auto* card = qobject_cast<ProjectRow*>(stop)) {
      cardsVisited.push_back(current = card);
      continue;
    }
    ProjectRow* owner = nullptr;
    for (QWidget* up = stop->parentWidget(); up && !owner; up = up->parentWidget())
      owner = qobject_cast<ProjectRow*>(up);
    if (owner) {
      EXPECT_EQ(owner, current) << "a control of " << owner->item().name << " away from its card";
    }
  }
  EXPECT_EQ(cardsVisited, sheet().cards()) << "every card once, in the list's order";
  ProjectRow* first = sheet().cards().front();
  auto firstAt = std::find(visited.begin(), visited.end(), first);
  ASSERT_NE(firstAt, visited.end());
  EXPECT_TRUE(first->isAncestorOf(*std::next(firstAt))) << "the card's own controls come right after it";

  Toolbar* bar = panel->wide()->toolbar();
  EXPECT_EQ(visited.back()->parentWidget(), bar) << "the toolbar comes last";
  EXPECT_EQ(visited[visited.size() - 2]->parentWidget(), bar);

  // Shift+Tab from the first tab goes round to the toolbar's last button, and back through the same stops.
  for (std::size_t i = visited.size(); i-- > 0;) {
    press(Qt::Key_Backtab);
    ASSERT_EQ(focused(), visited[i]) << "Shift+Tab number " << visited.size() - i;
  }
}

// The toolbar floats over the foot of the list: each control the keys reach in the list shows clear of it, the list
// scrolling on where the toolbar would hide its ring.
TEST_F(PanelKeyboard, EveryControlTheKeysReachInTheListShowsClearOfTheToolbar) {
  panel->resize(420, 480);
  QApplication::processEvents();
  Toolbar* toolbar = panel->wide()->toolbar();
  const QRect toolbarShown(toolbar->mapTo(panel.get(), QPoint(0, 0)), toolbar->size());
  QScrollBar* scrolled = sheet().verticalScrollBar();
  ASSERT_GT(scrolled->maximum(), 0) << "the list fits: nothing to scroll";
  panel->takeKeyboard();
  int reached = 0;
  for (QWidget* first = focused(); reached < 500; ++reached) {
    press(Qt::Key_Tab);
    QWidget* control = focused();
    if (control == first) break;
    if (!sheet().isAncestorOf(control)) continue;
    QRect shown(control->mapTo(panel.get(), QPoint(0, 0)), control->size());
    EXPECT_FALSE(shown.intersects(toolbarShown)) << described(control) << " under the toolbar, scrolled to "
                                                 << scrolled->value() << " of " << scrolled->maximum();
  }
  EXPECT_GT(reached, 10);
  EXPECT_GT(scrolled->value(), 0) << "Tab went down the list";
}

// Every place Tab reaches on every tab says what it is, in either language: a tab without controls of its own is one
// stop, its scroll area, which reads as the tab's name; a button shows a symbol and a label made of parts.
TEST_F(PanelKeyboard, EveryStopOfEveryTabSaysWhatItIs) {
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen(language);
    for (Sheet sheet : allSheets) {
      model->panel().setSheet(sheet);
      RootView root(model->parts(), ColorScheme::light);
      root.resize(420, 1000);
      root.show();
      QApplication::processEvents();
      std::vector<std::string> unnamed;
      for (QWidget* stop : tabStops(root))
        if (QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name).trimmed().isEmpty())
          unnamed.push_back(described(stop));
      EXPECT_EQ(unnamed, std::vector<std::string>{}) << language << ", tab " << rawValue(sheet);
    }
  }
}

// The ring shows while the keys gave the focus, and never after a click, which gives a button no focus at all.
TEST_F(PanelKeyboard, TheFocusRingShowsOnlyForTheKeysFocus) {
  ToolButton* filter = panel->wide()->toolbar()->button(ToolCommand::filter);
  ToolButton* settings = panel->wide()->toolbar()->button(ToolCommand::settings);
  QColor ring = Theme::of(filter).link;
  auto ringDrawn = [&](QWidget* button) {
    QImage picture = button->grab().toImage();
    return picture.pixelColor(1, picture.height() / 2) == ring &&
           picture.pixelColor(picture.width() - 2, picture.height() / 2) == ring;
  };
  EXPECT_FALSE(ringDrawn(filter));

  QTest::mouseClick(filter, Qt::LeftButton);
  EXPECT_TRUE(model->panel().onlyActive()) << "the click pressed the button";
  EXPECT_FALSE(filter->hasFocus()) << "a click gives a button no focus";
  EXPECT_FALSE(ringDrawn(filter));

  struct Case {
    Qt::FocusReason reason;
    bool ring;
  };
  for (Case each :
       {Case{Qt::TabFocusReason, true}, Case{Qt::BacktabFocusReason, true}, Case{Qt::ShortcutFocusReason, true},
        Case{Qt::MouseFocusReason, false}, Case{Qt::OtherFocusReason, false}}) {
    settings->setFocus(Qt::OtherFocusReason);
    filter->setFocus(each.reason);
    ASSERT_TRUE(filter->hasFocus());
    EXPECT_EQ(showsFocusRing(*filter), each.ring) << "reason " << each.reason;
    EXPECT_EQ(ringDrawn(filter), each.ring) << "reason " << each.reason;
  }
  focusByKeyboard(*filter);
  EXPECT_TRUE(ringDrawn(filter));
  press(Qt::Key_Tab);
  EXPECT_FALSE(ringDrawn(filter)) << "the ring goes with the focus";

  ProjectRow* first = sheet().cards().front();
  focusByKeyboard(*first);
  QImage picture = first->grab().toImage();
  EXPECT_EQ(picture.pixelColor(1, picture.height() / 2), ring) << "a card draws its ring too";
}

// The ring on a card and on its reply button, in light and dark, drawn in the scheme's link colour; the panel's
// pictures are kept to look at.
TEST_F(PanelKeyboard, TheRingShowsInLightAndInDark) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    std::string label = scheme == ColorScheme::light ? "light" : "dark";
    auto themed = std::make_unique<RootView>(model->parts(), scheme);
    themed->resize(420, 700);
    themed->show();
    themed->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(themed.get())) << label;
    auto& list = *static_cast<ProjectsSheet*>(themed->wide()->currentSheetView());
    ProjectRow* first = list.cards().front();
    QColor ring = Theme::of(first).link;
    for (QWidget* control : {static_cast<QWidget*>(first), static_cast<QWidget*>(first->actions()->reply())}) {
      focusByKeyboard(*control);
      QImage picture = control->grab().toImage();
      EXPECT_EQ(picture.pixelColor(1, picture.height() / 2), ring) << label << " " << described(control);
      test::save(themed->grab().toImage(),
                 "keyboard-focus-" + std::string(control == first ? "card-" : "button-") + label);
    }
  }
}

TEST_F(PanelKeyboard, UpAndDownGoFromCardToCardFromTheCardOrItsButtons) {
  const std::vector<ProjectRow*>& cards = sheet().cards();
  ASSERT_GE(cards.size(), 3u);
  focusByKeyboard(*cards[0]);
  press(Qt::Key_Up);
  EXPECT_EQ(focused(), cards[0]) << "above the first card there is none";
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), cards[1]);
  EXPECT_TRUE(showsFocusRing(*cards[1]));
  focusByKeyboard(*cards[1]->actions()->info());
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), cards[2]) << "from a card's button to the next card, not to " << described(focused());
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(focused(), cards[0]);
  for (std::size_t i = 0; i < cards.size() + 2; ++i) press(Qt::Key_Down);
  EXPECT_EQ(focused(), cards.back()) << "below the last card there is none";
}

// Enter and Space press the focused button; Escape closes the reply field (the keys go back to its button) and
// a popover; Ctrl+, and Ctrl+Q work wherever the focus is in the panel.
TEST_F(PanelKeyboard, EnterAndSpacePressEscapeClosesAndThePanelsShortcutsWork) {
  ToolButton* filter = panel->wide()->toolbar()->button(ToolCommand::filter);
  focusByKeyboard(*filter);
  press(Qt::Key_Return);
  EXPECT_TRUE(model->panel().onlyActive()) << "Enter";
  press(Qt::Key_Space);
  EXPECT_FALSE(model->panel().onlyActive()) << "Space";
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(model->panel().onlyActive()) << "the keypad's Enter";
  press(Qt::Key_Return);
  ASSERT_FALSE(model->panel().onlyActive());

  // A focus the keys did not give (Qt's choice for a window coming to the front) shows no ring: the keys press
  // nothing there.
  for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
    panel->wide()->toolbar()->button(ToolCommand::settings)->setFocus(Qt::MouseFocusReason);
    filter->setFocus(reason);
    ASSERT_FALSE(showsFocusRing(*filter));
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    EXPECT_FALSE(model->panel().onlyActive()) << "reason " << reason;
  }

  ProjectRow* asking = card("ask-a");
  ASSERT_NE(asking, nullptr);
  IconButton* reply = asking->actions()->reply();
  ASSERT_TRUE(reply->isVisible());
  focusByKeyboard(*reply);
  press(Qt::Key_Return);
  QLineEdit* input = asking->replyField()->input();
  ASSERT_TRUE(test::runEventsUntil([&] { return input->isVisible() && input->hasFocus(); }, 5s))
      << "Enter opens the reply field, which takes the keyboard";
  press(Qt::Key_Escape);
  EXPECT_TRUE(test::runEventsUntil([&] { return !input->isVisible(); }, 5s)) << "Escape closes the field";
  EXPECT_EQ(focused(), reply) << "the keys go back to the button that opened it";
  EXPECT_TRUE(showsFocusRing(*reply));

  Toolbar* bar = panel->wide()->toolbar();
  focusByKeyboard(*bar->button(ToolCommand::arrange));
  press(Qt::Key_Space);
  ASSERT_TRUE(test::runEventsUntil([&] { return bar->popoverOpen(ToolCommand::arrange); }, 5s));
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::activePopupWidget())->text(QAccessible::Name),
            "Arrange terminals")
      << "a screen reader entering the popover hears what it is for";
  press(Qt::Key_Escape);
  EXPECT_TRUE(test::runEventsUntil([&] { return !bar->popoverOpen(ToolCommand::arrange); }, 5s))
      << "Escape closes the popover";

  focusByKeyboard(*asking);
  press(Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(settingsOpened, 1) << "Ctrl+, opens the settings; the focus is on " << described(focused());
  focusByKeyboard(*panel->wide()->picker()->segments().front());
  press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quitAsked, 1) << "Ctrl+Q quits";
}

// A list made anew (a session's news) keeps the keys' focus on the same card's button; a caption made anew takes
// it in its place.
TEST_F(PanelKeyboard, TheFocusKeepsItsPlaceWhenTheListIsMadeAnew) {
  struct Case {
    std::string what;
    std::function<QWidget*()> control;
  };
  const std::vector<Case> cases = {
      {"a card's button", [&] { return static_cast<QWidget*>(card("ask-b")->actions()->info()); }},
      {"the paused caption", [&] { return static_cast<QWidget*>(sheet().pausedHeader()); }},
  };
  int news = 0;
  for (const Case& each : cases) {
    QWidget* control = each.control();
    ASSERT_NE(control, nullptr) << each.what;
    focusByKeyboard(*control);
    ASSERT_TRUE(control->hasFocus()) << each.what;
    liveRecord("s-ask-a", root() + "/ask-a", ++news % 2 ? LiveState::waiting : LiveState::permission);
    tick(*model);
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet().orderHeld(); }, 5s));
    QApplication::processEvents();
    EXPECT_EQ(focused(), each.control()) << each.what << ": the focus went to "
                                         << (focused() ? focused()->metaObject()->className() : "nothing");
    EXPECT_TRUE(focused() && showsFocusRing(*focused())) << each.what;
  }
}

// Escape in the search field closes the search and gives the keys back to the control they were on when Ctrl+F
// opened it, or to the search's button when the results took that control's list away; not to the first card.
TEST_F(PanelKeyboard, EscapeInTheSearchGivesTheKeysBackWhereTheSearchOpened) {
  struct Case {
    std::string what;
    std::string typed;
    std::function<QWidget*()> afterwards;
  };
  const std::vector<Case> cases = {
      {"nothing typed", "", [&] { return static_cast<QWidget*>(card("ask-b")->actions()->info()); }},
      {"a project sought", "busy",
       [&] { return static_cast<QWidget*>(panel->wide()->toolbar()->button(ToolCommand::search)); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    focusByKeyboard(*card("ask-b")->actions()->info());
    press(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = panel->wide()->search() ? panel->wide()->search()->field() : nullptr;
    ASSERT_TRUE(test::runEventsUntil([&] { return field && focused() == field; }, 5s)) << described(focused());
    QTest::keyClicks(field, QString::fromStdString(each.typed));
    press(Qt::Key_Escape);
    ASSERT_FALSE(model->panel().searchVisible());
    QApplication::processEvents();
    EXPECT_EQ(focused(), each.afterwards()) << "the focus is on " << described(focused());
    EXPECT_TRUE(focused() && showsFocusRing(*focused()));
  }
}

// The mode's button pressed by keys makes the panel anew as the strip or the wide panel: the keys go on from the new
// view's mode button, which switches back, instead of from nothing.
TEST_F(PanelKeyboard, TheModesButtonPressedByKeysHandsTheFocusToTheOtherModesButton) {
  auto modeButton = [&]() -> ToolButton* {
    if (panel->narrow()) return panel->narrow()->toolbar()->button(ToolCommand::wideMode);
    return panel->wide() ? panel->wide()->toolbar()->button(ToolCommand::narrowMode) : nullptr;
  };
  for (PanelMode wanted : {PanelMode::narrow, PanelMode::wide}) {
    SCOPED_TRACE(wanted == PanelMode::narrow ? "to the strip" : "to the wide panel");
    QPointer<ToolButton> pressed = modeButton();
    ASSERT_NE(pressed, nullptr);
    focusByKeyboard(*pressed);
    press(Qt::Key_Return);
    ASSERT_EQ(model->panel().mode(), wanted);
    ASSERT_TRUE(test::runEventsUntil([&] { return !pressed || !pressed->isVisible(); }, 5s))
        << "the view of the former mode stayed";
    EXPECT_EQ(focused(), modeButton()) << "the focus is on " << described(focused());
    EXPECT_TRUE(focused() && showsFocusRing(*focused()));
  }
}

// A project whose card becomes a paused row as its session ends, or whose paused row becomes a card as a session
// starts, takes the keys' focus along from the row that went to the row it has now, instead of passing it to the
// control of another project that stands at its place.
TEST_F(PanelKeyboard, TheFocusFollowsAProjectWhoseRowChangesItsKind) {
  const std::string busyB = root() + "/busy-b", pausedA = root() + "/paused-a";
  auto projectWithFocus = [&]() -> std::string {
    for (QWidget* up = focused(); up; up = up->parentWidget()) {
      if (auto* card = qobject_cast<ProjectRow*>(up)) return "card " + card->item().name;
      if (auto* paused = qobject_cast<PausedRow*>(up)) return "paused row " + paused->item().name;
    }
    return "nothing of the list";
  };
  auto pausedRow = [&](const std::string& name) -> PausedRow* {
    for (PausedRow* row : sheet().pausedRows())
      if (row->item().name == name) return row;
    return nullptr;
  };
  struct Case {
    std::string what;
    std::function<QWidget*()> control;  // the control the keys are on before
    std::function<void()> change;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"busy-b's session ends", [&] { return static_cast<QWidget*>(card("busy-b")->actions()->info()); },
       [&] {
         ProjectStatus documented = status(busyB, ProjectPhase::active);
         documented.nextSteps = {"continue"};
         StatusStore::save(documented);
         std::filesystem::remove(home.path() / ".claude/sessions/3990005.json");
       },
       "paused row busy-b"},
      {"paused-a starts a session", [&] { return pausedRow("paused-a") ? pausedRow("paused-a")->line() : nullptr; },
       [&] { registry(3990300, "s-paused-a", pausedA, "busy"); }, "card paused-a"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    QPointer<QWidget> control = each.control();
    ASSERT_NE(control, nullptr);
    focusByKeyboard(*control);
    ASSERT_TRUE(control->hasFocus());
    each.change();
    model->refreshSlow();
    tick(*model);
    ASSERT_TRUE(test::runEventsUntil([&] { return !sheet().orderHeld() && (!control || !control->isVisible()); }, 5s))
        << "the row did not change its kind";
    QApplication::processEvents();
    EXPECT_EQ(projectWithFocus(), each.after) << "the focus is on " << described(focused());
    EXPECT_TRUE(focused() && showsFocusRing(*focused()));
  }
}

// A language change makes the whole panel anew: the control at the place the keys had chosen takes the focus. So
// it does when the language is chosen in another window (the settings) while the panel keeps its focus at the back:
// the panel has it there when it comes to the front again.
TEST_F(PanelKeyboard, TheFocusKeepsItsPlaceWhenALanguageChangeMakesThePanelAnew) {
  QWidget settings;
  settings.resize(300, 200);
  const char* language = "en";
  for (bool atTheBack : {false, true}) {
    SCOPED_TRACE(atTheBack ? "the panel at the back" : "the panel with the keyboard");
    ProjectRow* asking = card("ask-b");
    ASSERT_NE(asking, nullptr);
    focusByKeyboard(*asking->actions()->info());
    if (atTheBack) {
      settings.show();
      settings.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    }
    language = language == std::string("en") ? "de" : "en";
    WayfellConfig config = model->settings().config();
    config.language = language;
    model->settings().setConfig(config);
    ASSERT_TRUE(test::runEventsUntil([&] { return card("ask-b") && card("ask-b") != asking; }, 5s));
    if (atTheBack) {
      QApplication::processEvents();  // the new panel has placed its focus
      settings.hide();
      panel->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    }
    EXPECT_TRUE(test::runEventsUntil([&] { return focused() == card("ask-b")->actions()->info(); }, 5s))
        << "the focus is on " << described(focused());
    EXPECT_TRUE(focused() && showsFocusRing(*focused()));
  }
}

// A language change makes a window's content anew (the flyout's, a project window's): the control at the focus's
// place takes it as it was given. One the keys gave shows its ring there; one Qt chose for the window coming to the
// front shows none there either, and so no key presses it.
TEST_F(PanelKeyboard, ALanguageChangeKeepsHowTheFocusWasGiven) {
  model->panel().setFlyout(root() + "/busy-a");
  LanguageHost host(model->panel().context(), [&] { return new FlyoutView(model->parts()); });
  host.show();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  struct Case {
    const char* how;
    Qt::FocusReason reason;
    bool ring;
  };
  const char* language = "en";
  for (Case c : {Case{"the keys", Qt::TabFocusReason, true}, Case{"Qt's choice", Qt::ActiveWindowFocusReason, false},
                 Case{"the keys again", Qt::BacktabFocusReason, true}}) {
    SCOPED_TRACE(c.how);
    std::vector<QWidget*> stops = tabStops(host);
    ASSERT_GT(stops.size(), 1u);
    stops[0]->setFocus(Qt::MouseFocusReason);  // a click elsewhere clears the ring
    stops[1]->setFocus(c.reason);
    ASSERT_EQ(showsFocusRing(*stops[1]), c.ring);
    language = language == std::string("en") ? "de" : "en";
    WayfellConfig config = model->settings().config();
    config.language = language;
    model->settings().setConfig(config);
    ASSERT_TRUE(test::runEventsUntil([&] { return tabStops(host)[1] != stops[1]; }, 5s)) << "the flyout stayed";
    QWidget* now = tabStops(host)[1];
    ASSERT_EQ(focused(), now) << described(focused());
    EXPECT_EQ(showsFocusRing(*now), c.ring);
  }
}

// A reply being written goes on in the field of the panel made anew for another language, with the keyboard, and
// is sent from there; the field closed and opened again starts empty.
TEST_F(PanelKeyboard, AReplyBeingWrittenStaysWhenALanguageChangeMakesThePanelAnew) {
  ProjectRow* asking = card("ask-b");
  ASSERT_NE(asking, nullptr);
  QTest::mouseClick(asking->actions()->reply(), Qt::LeftButton);
  ASSERT_TRUE(test::runEventsUntil([&] { return focused() == asking->replyField()->input(); }, 5s));
  QTest::keyClicks(focused(), "half a rep");
  WayfellConfig config = model->settings().config();
  config.language = "de";
  model->settings().setConfig(config);
  ASSERT_TRUE(test::runEventsUntil([&] { return card("ask-b") && card("ask-b") != asking; }, 5s));
  QLineEdit* field = card("ask-b")->replyField()->input();
  ASSERT_TRUE(test::runEventsUntil([&] { return focused() == field; }, 5s)) << described(focused());
  EXPECT_EQ(field->text(), "half a rep");
  QTest::keyClicks(field, "ly");
  EXPECT_EQ(field->text(), "half a reply");
  QTest::keyClick(field, Qt::Key_Return);  // the demo's session has no terminal: the reply stays to be sent again
  EXPECT_EQ(field->text(), "half a reply");

  QTest::keyClick(field, Qt::Key_Escape);
  QTest::mouseClick(card("ask-b")->actions()->reply(), Qt::LeftButton);
  EXPECT_EQ(card("ask-b")->replyField()->input()->text(), "");
}

// What is being written into a card's to-do and note fields goes on in the card made anew for another language,
// until it is taken.
TEST_F(PanelKeyboard, ToDoAndNoteDraftsStayWhenALanguageChangeMakesThePanelAnew) {
  ProjectRow* before = card("ask-b");
  ASSERT_NE(before, nullptr);
  QTest::mouseClick(before->actions()->info(), Qt::LeftButton);
  ASSERT_TRUE(before->infoWell()->isVisible());
  QTest::keyClicks(before->infoWell()->findChild<TodoSection*>()->addField(), "half a to");
  QTest::keyClicks(before->infoWell()->findChild<InboxSection*>()->field(), "half a no");
  InfoWell* well = openWellInGerman("ask-b");
  ASSERT_NE(well, nullptr);
  QLineEdit* todo = well->findChild<TodoSection*>()->addField();
  EXPECT_EQ(todo->text(), "half a to");
  EXPECT_EQ(well->findChild<InboxSection*>()->field()->text(), "half a no");
  QTest::keyClicks(todo, "do");
  QTest::keyClick(todo, Qt::Key_Return);
  EXPECT_EQ(todo->text(), "");
  EXPECT_EQ(model->panel().fieldDraft("todo " + card("ask-b")->item().path), "") << "a to-do taken leaves no draft";
}

// A project's to-do field in the panel and the one in the project's own window write one draft: what is typed into
// either shows in both, and all of it stays in the views made anew for another language.
TEST_F(PanelKeyboard, TheCardAndTheProjectsWindowWriteOneToDoDraft) {
  ProjectRow* before = card("ask-b");
  ASSERT_NE(before, nullptr);
  const std::string path = before->item().path;
  std::unique_ptr<DetachedWindowManager> detached = detachedWindow(path, DetachedMode::todos);
  DetachedWindowManager& windows = *detached;
  auto inWindow = [&]() -> QLineEdit* {
    auto* view = windows.panel(path) ? windows.panel(path)->findChild<DetachedProjectView*>() : nullptr;
    return view && view->todoList() ? view->todoList()->addField() : nullptr;
  };
  ASSERT_NE(inWindow(), nullptr);
  QTest::mouseClick(before->actions()->info(), Qt::LeftButton);
  ASSERT_TRUE(before->infoWell()->isVisible());
  QTest::keyClicks(before->infoWell()->findChild<TodoSection*>()->addField(), "half ");
  EXPECT_EQ(inWindow()->text(), "half ");
  QTest::keyClicks(inWindow(), "a to");
  EXPECT_EQ(before->infoWell()->findChild<TodoSection*>()->addField()->text(), "half a to");

  InfoWell* well = openWellInGerman("ask-b");
  ASSERT_NE(well, nullptr);
  EXPECT_EQ(well->findChild<TodoSection*>()->addField()->text(), "half a to");
  ASSERT_NE(inWindow(), nullptr);
  EXPECT_EQ(inWindow()->text(), "half a to");
}

// A card that holds its sessions in the order they were shown goes on with it in the panel made anew for another
// language: the End the keys come back to and a reply being written act on the session they were meant for. An order
// that nothing holds any longer (the pointer has gone) gives way to the model's once the panel is made.
TEST_F(PanelKeyboard, ACardsHeldSessionOrderStaysWhenALanguageChangeMakesThePanelAnew) {
  const std::string path = root() + "/ask-b";
  registry(3990100, "s-ask-b2", path, "busy");
  model->refreshSlow();
  settle(*model);
  struct Case {
    std::string how;
    std::function<void(ProjectRow&)> hold;
    std::string secondAfterwards;  // the session of the card's further line in the panel made anew
    bool endByKeys;
  };
  const std::vector<Case> cases = {
      {"the keys on the first session's End", [](ProjectRow& row) { focusByKeyboard(*row.actions()->end()->stop()); },
       "s-ask-b2", true},
      {"a reply being written",
       [](ProjectRow& row) {
         QTest::mouseClick(row.actions()->reply(), Qt::LeftButton);
         QTest::keyClicks(row.replyField()->input(), "1");
       },
       "s-ask-b2", false},
      {"the pointer, which has left when the panel is made",
       [](ProjectRow& row) {
         QCursor::setPos(row.mapToGlobal(QPoint(20, 20)));
         QApplication::processEvents();
       },
       "s-ask-b", false},
  };
  int changes = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.how);
    liveRecord("s-ask-b", path, LiveState::permission);
    liveRecord("s-ask-b2", path, LiveState::working);
    tick(*model);
    ProjectRow* before = card("ask-b");
    ASSERT_TRUE(before && before->extraLines().size() == 1 && before->extraLines()[0]->sessionId() == "s-ask-b2");
    each.hold(*before);
    liveRecord("s-ask-b", path, LiveState::working);
    liveRecord("s-ask-b2", path, LiveState::permission);  // the other session comes first in the model
    tick(*model);
    ASSERT_EQ(card("ask-b")->extraLines()[0]->sessionId(), "s-ask-b2") << "the card holds its order";

    QCursor::setPos(QPoint(900, 500));  // beside the panel; the panel hears of it on the loop's next turn
    WayfellConfig config = model->settings().config();
    config.language = ++changes % 2 ? "de" : "en";
    model->settings().setConfig(config);
    ASSERT_TRUE(test::runEventsUntil([&] { return card("ask-b") && card("ask-b") != before; }, 5s));
    ProjectRow* after = card("ask-b");
    if (each.endByKeys) {
      ASSERT_TRUE(test::runEventsUntil([&] { return focused() == after->actions()->end()->stop(); }, 5s))
          << "the focus is on " << described(focused());
    }
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();  // the focus is back, the card has looked
    ASSERT_EQ(after->extraLines().size(), 1u);
    EXPECT_EQ(after->extraLines()[0]->sessionId(), each.secondAfterwards);
    if (each.endByKeys) {
      model->wrapUps().set({});
      press(Qt::Key_Return);
      EXPECT_TRUE(model->wrapUps().find("s-ask-b")) << "the End ends the session the keys reached it for";
      EXPECT_FALSE(model->wrapUps().find("s-ask-b2"));
    }
    focusByKeyboard(*panel->wide()->picker()->segments().front());
    model->panel().setReplyOpen(std::nullopt);
  }
}

// The strip's flyout and a detached project's window go by Tab and Shift+Tab as they read, as the panel does.
TEST_F(PanelKeyboard, TheFlyoutAndADetachedWindowTabInReadingOrder) {
  const std::string busy = root() + "/busy-a";
  model->panel().setFlyout(busy);
  FlyoutView flyout(model->parts());
  std::unique_ptr<DetachedWindowManager> detachedWindows = detachedWindow(busy, DetachedMode::full);
  DetachedWindowManager& windows = *detachedWindows;
  ASSERT_NE(windows.panel(busy), nullptr);
  // The pointer on the window shows its own controls (pin, mode, close) over the card's corner.
  auto* detached = windows.panel(busy)->findChild<DetachedProjectView*>();
  ASSERT_NE(detached, nullptr);
  test::enter(*detached);
  struct Case {
    const char* what;
    QWidget* window;
  };
  for (Case each : {Case{"the flyout", &flyout}, Case{"a detached window", windows.panel(busy)}}) {
    SCOPED_TRACE(each.what);
    each.window->show();
    each.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(each.window));
    std::vector<QWidget*> stops = tabStops(*each.window);
    ASSERT_GT(stops.size(), 3u);
    SCOPED_TRACE(described(stops));
    focusByKeyboard(*stops.front());
    for (std::size_t i = 1; i <= stops.size(); ++i) {
      press(Qt::Key_Tab);
      ASSERT_EQ(focused(), stops[i % stops.size()]) << "Tab number " << i << " went to " << described(focused());
    }
    for (std::size_t i = stops.size(); i-- > 0;) {
      press(Qt::Key_Backtab);
      ASSERT_EQ(focused(), stops[i]) << "Shift+Tab to stop " << i << " went to " << described(focused());
    }
    each.window->hide();
  }
}

// A flyout given less height than its card needs (cut at the display's edge) scrolls: a control the keys reach
// below or above the edge comes into view. Given its whole height it shows no scroll bar, and another tile's card
// starts at its top.
TEST_F(PanelKeyboard, AFlyoutCutShortScrollsToTheControlTheKeysReach) {
  model->panel().setFlyout(root() + "/busy-a");
  FlyoutView flyout(model->parts());
  const int whole = flyout.heightForWidth(FlyoutView::cardWidth);
  flyout.resize(FlyoutView::cardWidth, whole);
  flyout.show();
  flyout.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&flyout));
  QScrollBar* bar = flyout.scroll()->verticalScrollBar();
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible()) << "a flyout that fits shows a scroll bar";
  flyout.resize(FlyoutView::cardWidth, whole / 2);
  ASSERT_TRUE(test::runEventsUntil([&] { return bar->isVisible(); }, 5s)) << "a cut flyout shows no scroll bar";
  EXPECT_EQ(flyout.heightForWidth(FlyoutView::cardWidth), whole) << "cut, it asks for less than its whole card";

  QWidget* viewport = flyout.scroll()->viewport();
  auto inView = [&](const QWidget* control) {
    return viewport->rect().contains(QRect(control->mapTo(viewport, QPoint(0, 0)), control->size()));
  };
  std::vector<QWidget*> stops = tabStops(flyout);
  ASSERT_GT(stops.size(), 2u);
  ASSERT_FALSE(inView(stops.back())) << described(stops.back()) << " shows above the cut";
  focusByKeyboard(*stops.front());
  press(Qt::Key_Backtab);
  ASSERT_EQ(focused(), stops.back()) << described(focused());
  EXPECT_TRUE(inView(stops.back())) << described(stops.back()) << " stays below the edge";
  int scrolled = bar->value();
  EXPECT_GT(scrolled, 0);
  model->panel().setFlyout(root() + "/busy-a");
  EXPECT_EQ(bar->value(), scrolled) << "the card went back to its top while its tile stayed";
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), stops.front()) << described(focused());
  EXPECT_TRUE(inView(stops.front())) << described(stops.front()) << " stays above the edge";

  press(Qt::Key_Backtab);
  ASSERT_GT(bar->value(), 0);
  model->panel().setFlyout(root() + "/ask-b");
  EXPECT_EQ(bar->value(), 0) << "another tile's card starts where the last one was scrolled to";
}

class SettingsKeyboard : public ::testing::Test, public test::FixtureHome {
 protected:
  // The settings in a window of their own that has the keyboard.
  void open() {
    model = makeDemo();
    window = std::make_unique<QWidget>();
    view = new SettingsView(model->parts(), window.get());
    window->resize(SettingsView::width, SettingsView::height);
    view->resize(window->size());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void change(const std::function<void(WayfellConfig&)>& edit) {
    WayfellConfig config = model->settings().config();
    edit(config);
    model->settings().setConfig(std::move(config));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The picker of the form on show (a language change makes the form anew).
  SegmentedPicker* picker(const char* name) const {
    for (auto* each : view->findChildren<SegmentedPicker*>(QString::fromLatin1(name)))
      if (each->isVisibleTo(view)) return each;
    return nullptr;
  }
  // The stop that Tab reaches after `before`.
  QWidget* stopAfter(QWidget& before) {
    focusByKeyboard(before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget();
  }
  static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  // The focus as a failure names it.
  static std::string focusedOne() { return PanelKeyboard::described(QApplication::focusWidget()); }

  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<QWidget> window;
  SettingsView* view = nullptr;
};

// Tab reaches a row of segments at its chosen one, as it reaches a group of radio buttons, whichever it is; an
// arrow chooses the neighbour, and the next Tab leaves the row.
TEST_F(SettingsKeyboard, TabReachesARowOfSegmentsAtItsChosenOne) {
  open();
  struct Case {
    const char* picker;
    std::string WayfellConfig::*field;
    const char* value;
    Qt::Key arrow;
    const char* neighbour;
  };
  for (const Case& c : {Case{"appearance", &WayfellConfig::appearance, "system", Qt::Key_Right, "light"},
                        Case{"appearance", &WayfellConfig::appearance, "dark", Qt::Key_Left, "light"},
                        Case{"language", &WayfellConfig::language, "en", Qt::Key_Left, "de"}}) {
    SCOPED_TRACE(std::string(c.picker) + " " + c.value);
    change([&](WayfellConfig& config) { config.*c.field = c.value; });
    std::vector<QWidget*> stops = tabStops(*view);
    auto first =
        std::find_if(stops.begin(), stops.end(), [&](QWidget* stop) { return picker(c.picker)->isAncestorOf(stop); });
    ASSERT_NE(first, stops.begin());
    EXPECT_EQ(stopAfter(**std::prev(first)), picker(c.picker)->segment(c.value)) << focusedOne();
    press(c.arrow);
    EXPECT_EQ(model->settings().config().*c.field, c.neighbour);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::focusWidget(), picker(c.picker)->segment(c.neighbour)) << focusedOne();
    press(Qt::Key_Tab);
    EXPECT_FALSE(picker(c.picker)->isAncestorOf(QApplication::focusWidget())) << focusedOne();
  }
}

// Enter, the keypad's Enter and Space each press the form's push button the keys are on.
TEST_F(SettingsKeyboard, EnterAndSpacePressTheButtonTheKeysAreOn) {
  open();
  int foldersAsked = 0;
  model->hooks.chooseFolder = [&]() -> std::optional<std::string> {
    ++foldersAsked;
    return std::nullopt;
  };
  auto button = [&](const QString& text) -> QPushButton* {
    for (QPushButton* each : view->findChildren<QPushButton*>())
      if (each->text() == text && each->isVisibleTo(view)) return each;
    return nullptr;
  };
  struct Case {
    QString button;
    std::function<int()> count;  // of what the button does
  };
  const std::vector<Case> cases = {
      {"Add folder \u2026", [&] { return foldersAsked; }},
      {"Add profile", [&] { return static_cast<int>(model->settings().config().profiles.size()); }},
  };
  for (const Case& each : cases) {
    for (auto [key, name] : {std::pair(Qt::Key_Return, "Enter"), std::pair(Qt::Key_Enter, "the keypad's Enter"),
                             std::pair(Qt::Key_Space, "Space")}) {
      SCOPED_TRACE(each.button.toStdString() + ", " + name);
      QPushButton* pressed = button(each.button);
      ASSERT_NE(pressed, nullptr);
      focusByKeyboard(*pressed);
      int before = each.count();
      press(key);
      EXPECT_EQ(each.count(), before + 1) << "the focus is on " << focusedOne();
    }
  }
}

// The window opens with the focus on the form's first control, which a screen reader reads by its name, not on the
// scroll area around the form; shown again, it keeps the control the focus was left on for when it has the keys.
TEST_F(SettingsKeyboard, TheWindowOpensWithTheFocusOnTheFormsFirstControl) {
  open();
  QWidget* first = tabStops(*view).front();
  ASSERT_EQ(QApplication::focusWidget(), first) << focusedOne();
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(first);
  EXPECT_EQ(reader->role(), QAccessible::Button);
  EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty());

  QWidget* later = view->findChild<QLineEdit*>("userName");
  focusByKeyboard(*later);
  window->hide();
  window->show();
  EXPECT_EQ(window->focusWidget(), later) << PanelKeyboard::described(window->focusWidget());
}

// A click on a segment leaves the focus on it, as on any button, whether it chose anew, was chosen already or made
// the whole form anew (the language); Tab then leaves the row from there and Shift+Tab comes back to it.
TEST_F(SettingsKeyboard, AClickLeavesTheFocusOnTheClickedSegment) {
  open();
  change([](WayfellConfig& config) {
    config.language = "en";
    config.appearance = "system";
  });
  struct Case {
    const char* picker;
    std::string WayfellConfig::*field;
    const char* clicked;
  };
  for (const Case& c :
       {Case{"appearance", &WayfellConfig::appearance, "dark"}, Case{"appearance", &WayfellConfig::appearance, "dark"},
        Case{"appearance", &WayfellConfig::appearance, "system"}, Case{"language", &WayfellConfig::language, "de"},
        Case{"language", &WayfellConfig::language, "en"}}) {
    SCOPED_TRACE(std::string(c.picker) + " " + c.clicked);
    focusByKeyboard(*view->findChild<QPushButton*>("addFolder"));
    QTest::mouseClick(picker(c.picker)->segment(c.clicked), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(model->settings().config().*c.field, c.clicked);
    ASSERT_EQ(QApplication::focusWidget(), picker(c.picker)->segment(c.clicked)) << focusedOne();
    press(Qt::Key_Tab);
    EXPECT_FALSE(picker(c.picker)->isAncestorOf(QApplication::focusWidget())) << focusedOne();
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), picker(c.picker)->segment(c.clicked)) << focusedOne();
  }
}

// A click on a part of the form that is no control (a section's header, the caption under its box, the space beside
// the boxes or between the sections) leaves the focus on the control that had it, which a screen reader goes on
// reading by its name; the scroll area around the form, an unnamed filler, never takes it. The next Tab goes on from
// that control, and the form scrolls to the one it reaches however far it was scrolled away.
TEST_F(SettingsKeyboard, AClickBesideTheControlsLeavesTheFocusWhereItWas) {
  open();
  auto* command = view->findChild<QLineEdit*>("claudeCommand");
  const QList<FormSection*> sections = view->findChildren<FormSection*>();
  auto profiles = std::find_if(sections.begin(), sections.end(),
                               [](const FormSection* each) { return each->header() == "Start profiles"; });
  ASSERT_NE(profiles, sections.end());
  FormSection* section = *profiles;
  auto* scroll = view->findChild<QScrollArea*>();
  QWidget* content = scroll->widget();
  QWidget* next = stopAfter(*command);
  QRect box(section->mapTo(content, QPoint()), section->size());
  struct Case {
    const char* part;
    QPoint at;  // in the form
  };
  for (const Case& c : {Case{"the section's header", box.topLeft() + QPoint(12, 4)},
                        Case{"the caption under the box", box.bottomLeft() + QPoint(12, -3)},
                        Case{"the space between two sections", box.bottomLeft() + QPoint(12, 9)},
                        Case{"the margin beside the box", QPoint(box.left() / 2, box.center().y())}}) {
    SCOPED_TRACE(c.part);
    focusByKeyboard(*command);
    scroll->ensureVisible(c.at.x(), c.at.y());
    QWidget* clicked = content->childAt(c.at);
    if (!clicked) clicked = content;
    ASSERT_FALSE(clicked->focusPolicy() & Qt::ClickFocus) << PanelKeyboard::described(clicked) << " is a control";
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->mapFrom(content, c.at));
    ASSERT_EQ(QApplication::focusWidget(), command) << focusedOne();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
              "Start command for Claude");

    scroll->verticalScrollBar()->setValue(0);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next) << focusedOne();
    QRect shown(next->mapTo(scroll->viewport(), QPoint()), next->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the form did not scroll to " << focusedOne();
  }
}

// A change that makes controls anew leaves the focus where it was: the language, whose change makes the whole form
// anew, and a project folder removed from its own button, whose place the next folder's button or Add takes.
TEST_F(SettingsKeyboard, TheFocusKeepsItsPlaceWhenTheLanguageChangesOrAFolderGoes) {
  open();
  std::vector<std::string> roots{(home.path() / "a").string(), (home.path() / "b").string()};
  change([&](WayfellConfig& config) {
    config.language = "en";
    config.projectRoots = roots;
  });
  // Changed from outside (the helper's command line), while the keyboard is far down the form.
  auto userName = [&] {
    for (auto* field : view->findChildren<QLineEdit*>("userName"))
      if (field->isVisibleTo(view)) return field;
    return static_cast<QLineEdit*>(nullptr);
  };
  focusByKeyboard(*userName());
  for (const char* language : {"de", "en"}) {
    change([&](WayfellConfig& config) { config.language = language; });
    EXPECT_EQ(QApplication::focusWidget(), userName()) << language << ": " << focusedOne();
  }
  focusByKeyboard(*picker("language")->segment("en"));
  for (auto [arrow, language] : {std::pair(Qt::Key_Left, "de"), std::pair(Qt::Key_Right, "en")}) {
    press(arrow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(model->settings().config().language, language);
    EXPECT_EQ(QApplication::focusWidget(), picker("language")->segment(language)) << focusedOne();
  }

  auto removeButtons = [&] {
    std::vector<QWidget*> found;
    for (QWidget* stop : tabStops(*view))
      if (stop->accessibleName().startsWith("Remove, folder ")) found.push_back(stop);
    return found;
  };
  ASSERT_EQ(removeButtons().size(), 2u);
  focusByKeyboard(*removeButtons().front());
  press(Qt::Key_Space);
  EXPECT_EQ(model->settings().config().projectRoots, std::vector<std::string>{roots.back()});
  ASSERT_EQ(removeButtons().size(), 1u);
  EXPECT_EQ(QApplication::focusWidget(), removeButtons().front()) << focusedOne();
  press(Qt::Key_Return);
  EXPECT_TRUE(model->settings().config().projectRoots.empty());
  EXPECT_EQ(QApplication::focusWidget(), view->findChild<QPushButton*>("addFolder")) << focusedOne();
}

// Tab goes down the form as it reads, reaching the folder's remove button; every combo box and spin box is named;
// Escape and Ctrl+W close the window.
TEST_F(SettingsKeyboard, TabFollowsTheFormAndEscapeOrCtrlWCloses) {
  auto model = makeDemo();
  for (QKeyCombination closing : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
    QWidget window;
    auto view = new SettingsView(model->parts(), &window);
    window.resize(SettingsView::width, SettingsView::height);
    view->resize(window.size());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A group of segments is one stop, at its chosen segment: the stops are counted afresh before each Tab.
    std::vector<QWidget*> stops = tabStops(*view);
    ASSERT_GT(stops.size(), 20u);
    QWidget* first = stops.front();
    first->setFocus(Qt::TabFocusReason);
    QWidget* previous = first;
    bool removeReached = first->accessibleName().startsWith("Remove, folder ");
    QWidget* content = view->findChild<QScrollArea*>()->widget();
    int tabs = 0;
    for (; tabs < 300; ++tabs) {
      stops = tabStops(*view);
      auto at = std::find(stops.begin(), stops.end(), previous);
      ASSERT_NE(at, stops.end());
      if (std::next(at) == stops.end()) break;
      QWidget* expected = *std::next(at);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      while (now && std::find(stops.begin(), stops.end(), now) == stops.end()) now = now->parentWidget();
      ASSERT_EQ(now, expected) << "Tab number " << tabs + 1 << " went to " << PanelKeyboard::described(now) << " from "
                               << PanelKeyboard::described(previous);
      QRect was(previous->mapTo(content, QPoint()), previous->size());
      QRect is(now->mapTo(content, QPoint()), now->size());
      EXPECT_GT(is.bottom(), was.top()) << "Tab number " << tabs + 1 << " went up the form to "
                                        << PanelKeyboard::described(now) << " from "
                                        << PanelKeyboard::described(previous);
      removeReached = removeReached || now->accessibleName().startsWith("Remove, folder ");
      previous = now;
    }
    EXPECT_GT(tabs, 20);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Tab goes round from the form's end to its start";
    EXPECT_TRUE(removeReached) << "the folder's remove button takes Tab";
    for (QWidget* control : view->findChildren<QWidget*>()) {
      if (!qobject_cast<QComboBox*>(control) && !qobject_cast<QSpinBox*>(control)) continue;
      QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
      EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
    }
    QTest::keyClick(QApplication::focusWidget(), closing.key(), closing.keyboardModifiers());
    EXPECT_TRUE(window.isHidden()) << QKeySequence(closing).toString().toStdString();
  }
}

class AssistantKeyboard : public ::testing::Test, public test::FixtureHome {
 protected:
  // The assistant in a window of its own that has the keyboard.
  void open() {
    window.reset();
    model = makeDemo();
    window = std::make_unique<QWidget>();
    window->installEventFilter(&closes);
    view = new OnboardingView(
        model->settings(), [this] { ++finished; }, Onboarding::defaultSteps, {}, window.get());
    window->resize(OnboardingView::width, OnboardingView::height);
    view->resize(window->size());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void toPage(int step) {
    while (view->state().step < step) {
      view->mainButton()->click();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // The language row of the page on show (a language change makes the page anew).
  SegmentedPicker* language() const { return view->findChild<SegmentedPicker*>("language"); }
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  static std::string focusedOne() { return PanelKeyboard::described(QApplication::focusWidget()); }

  // Counts the close events the window gets, as the window manager's close button sends one.
  struct CloseCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close) ++count;
      return false;
    }
  } closes;
  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<QWidget> window;
  OnboardingView* view = nullptr;
  int finished = 0;
};

// Escape and Ctrl+W close the assistant's window from any of its controls as the window manager's close button
// does: one close event, the window hidden with the page it was on, the set-up neither finished nor marked done.
TEST_F(AssistantKeyboard, EscapeOrCtrlWClosesTheWindowAsItsCloseButtonDoes) {
  struct Case {
    QKeyCombination keys;
    int page;
    std::function<QWidget*(OnboardingView&)> focused;
  };
  const std::vector<Case> cases = {
      {QKeyCombination(Qt::Key_Escape), 0, [](OnboardingView& v) { return v.mainButton(); }},
      {QKeyCombination(Qt::CTRL | Qt::Key_W), 0,
       [](OnboardingView& v) { return v.findChild<SegmentedPicker*>("language")->segment("en"); }},
      {QKeyCombination(Qt::Key_Escape), 2, [](OnboardingView& v) { return v.findChild<QCheckBox*>("withTitles"); }},
      {QKeyCombination(Qt::CTRL | Qt::Key_W), 3, [](OnboardingView& v) { return v.backButton(); }},
  };
  for (const Case& c : cases) {
    std::string keys = QKeySequence(c.keys).toString().toStdString();
    SCOPED_TRACE(keys + " on page " + std::to_string(c.page));
    open();
    toPage(c.page);
    focusByKeyboard(*c.focused(*view));
    ASSERT_TRUE(c.focused(*view)->hasFocus()) << focusedOne();
    closes.count = 0;
    press(c.keys.key(), c.keys.keyboardModifiers());
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(closes.count, 1);
    EXPECT_EQ(view->state().step, c.page);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(model->settings().config().onboardingDone);
  }
}

// A language switch makes the page anew in the other language; the focus stays on the segment chosen, by a click or
// an arrow, and Tab and Shift+Tab go on from there. A page change gives the keys to the main button.
TEST_F(AssistantKeyboard, ALanguageSwitchKeepsTheFocusOnTheChosenSegmentAndAPageChangeGivesItToTheMainButton) {
  open();
  struct Case {
    const char* how;
    const char* chosen;
    Qt::Key arrow;  // none: a click
  };
  for (const Case& c : {Case{"a click", "de", Qt::Key_unknown}, Case{"a click", "en", Qt::Key_unknown},
                        Case{"a click on the chosen one", "en", Qt::Key_unknown}, Case{"an arrow", "de", Qt::Key_Left},
                        Case{"an arrow", "en", Qt::Key_Right}}) {
    SCOPED_TRACE(std::string(c.how) + " on " + c.chosen);
    if (c.arrow == Qt::Key_unknown) {
      focusByKeyboard(*view->mainButton());
      QTest::mouseClick(language()->segment(c.chosen), Qt::LeftButton);
    } else {
      focusByKeyboard(*language()->segment(model->settings().config().language));
      press(c.arrow);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(model->settings().config().language, c.chosen);
    EXPECT_EQ(view->mainButton()->text(), c.chosen == std::string("de") ? "Weiter" : "Next");
    ASSERT_EQ(QApplication::focusWidget(), language()->segment(c.chosen)) << focusedOne();
    press(Qt::Key_Tab);
    EXPECT_FALSE(language()->isAncestorOf(QApplication::focusWidget())) << focusedOne();
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), language()->segment(c.chosen)) << focusedOne();
  }
  press(Qt::Key_Return);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(view->state().step, 1);
  EXPECT_EQ(QApplication::focusWidget(), view->mainButton()) << focusedOne();
  QTest::mouseClick(view->backButton(), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(view->state().step, 0);
  EXPECT_EQ(QApplication::focusWidget(), view->mainButton()) << focusedOne();
}

// Enter presses the button the keys are on, as in a dialog: on Back it goes back, not on. Elsewhere (a segment) it
// goes on as the main button does.
TEST_F(AssistantKeyboard, EnterPressesTheButtonTheKeysAreOnElseGoesOn) {
  open();
  focusByKeyboard(*language()->segment(model->settings().config().language));
  press(Qt::Key_Return);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(view->state().step, 1);
  focusByKeyboard(*view->backButton());
  press(Qt::Key_Return);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view->state().step, 0) << focusedOne();
}

// On every page, in both languages, Tab goes round every control as the page reads, its footer's Back and main button
// last, and a screen reader reads each by a name.
TEST_F(AssistantKeyboard, TabReachesEveryControlOfEveryPageReadByItsName) {
  for (const char* language : {"en", "de"}) {
    open();
    WayfellConfig config = model->settings().config();
    config.language = language;
    model->settings().setConfig(config);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int page = 0; page < Onboarding::defaultSteps; ++page) {
      toPage(page);
      // The integration page as it opens, and with the report of a set-up below its button.
      for (bool setUp : page == 2 ? std::vector{false, true} : std::vector{false}) {
        if (setUp) view->setUp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<QWidget*> stops = tabStops(*view);
        SCOPED_TRACE(std::string(language) + ", page " + std::to_string(page) + (setUp ? " after a set-up" : "") +
                     ":\n" + PanelKeyboard::described(stops));
        ASSERT_GE(stops.size(), 1u);
        EXPECT_EQ(stops.back(), view->mainButton());
        std::size_t footer = view->backButton()->isVisible() ? 2 : 1;
        if (footer == 2) {
          EXPECT_EQ(stops.end()[-2], view->backButton());
        }
        if (page < Onboarding::defaultSteps - 1) {
          EXPECT_GT(stops.size(), footer) << "the page's own controls";
        }
        for (QWidget* stop : stops)
          EXPECT_FALSE(QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name).isEmpty())
              << PanelKeyboard::described(stop) << " reads without a name";
        if (setUp) {
          auto* report = view->findChild<QLabel*>("report");
          ASSERT_TRUE(report);
          auto reportStop =
              std::find_if(stops.begin(), stops.end(), [&](QWidget* s) { return s->isAncestorOf(report); });
          ASSERT_NE(reportStop, stops.end()) << "Tab reaches the report";
          EXPECT_EQ(QAccessible::queryAccessibleInterface(*reportStop)->text(QAccessible::Description), report->text())
              << "a screen reader reads what the report says, not only its name";
        }
        focusByKeyboard(*stops.front());
        for (std::size_t i = 1; i <= stops.size(); ++i) {
          press(Qt::Key_Tab);
          ASSERT_EQ(QApplication::focusWidget(), stops[i % stops.size()]) << "Tab number " << i << ": " << focusedOne();
        }
      }
    }
  }
}

// A click on a part of a page that is no control (a title, a text, the logo, the space beside them, the footer's
// dots) leaves the focus where it was, on every page; what a click does focus is a control read by its name.
TEST_F(AssistantKeyboard, AClickBesideTheControlsLeavesTheFocusWhereItWas) {
  open();
  for (int page = 0; page < Onboarding::defaultSteps; ++page) {
    toPage(page);
    for (bool setUp : page == 2 ? std::vector{false, true} : std::vector{false}) {
      if (setUp) view->setUp();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      SCOPED_TRACE("page " + std::to_string(page) + (setUp ? " after a set-up" : ""));
      EXPECT_GT(clickEverywhereBesideTheControls(*view, *view->mainButton(), 12), 100);
    }
  }
}

// The strip: a click beside its tiles and buttons (its counter, the space below the tiles, the gaps between them)
// leaves the focus on the tile the keys gave it to; the column that scrolls the tiles never takes it.
TEST_F(PanelKeyboard, AClickBesideTheStripsTilesLeavesTheFocusWhereItWas) {
  NarrowView strip(model->parts());
  strip.resize(NarrowView::stripWidth, strip.sizeHint().height() + 200);
  strip.show();
  strip.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&strip));
  ASSERT_FALSE(strip.tiles().empty());
  EXPECT_GT(clickEverywhereBesideTheControls(strip, *strip.tiles().front(), 4), 100);
}

}  // namespace
