// The panel's surfaces over a real model of a fixture home: what they show, what their controls change, that
// they keep their widgets across model changes, and PNGs of each in light and dark, English and German.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>

#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>

#include "FixtureHome.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Controls/ColorScheme.hpp"
#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsSheet.hpp"
#include "Skiffwatch/Views/Strip/NarrowView.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "Skiffwatch/Views/Wide/WideControls.hpp"
#include "Skiffwatch/Views/Wide/WideHeader.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PointerEvents.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

class PanelViews : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    UsageLimit fiveHours;
    fiveHours.key = "five_hour";
    fiveHours.label = UsageStore::label(fiveHours.key);
    fiveHours.usedPercent = 42.4;
    fiveHours.resetsAt = seconds() + 2h;
    fiveHours.seenAt = seconds();
    UsageLimit week = fiveHours;
    week.key = "seven_day";
    week.label = UsageStore::label(week.key);
    week.usedPercent = 86;
    week.resetsAt = seconds() + 72h;
    UsageStore::merge({fiveHours, week}, seconds());
    model = makeDemo();
  }

  // `count` more projects, each with one session of this registry status and live state, named `kind`-N.
  void addProjects(int count, const std::string& kind, int firstPid, const std::string& status, LiveState state) {
    for (int i = 0; i < count; ++i) {
      std::string name = kind + "-" + std::to_string(i);
      registry(firstPid + i, "s-" + name, root() + "/" + name, status);
      liveRecord("s-" + name, root() + "/" + name, state);
    }
  }

  std::unique_ptr<AppModel> model;
  test::ScopedLanguage english{"en"};
};

std::vector<std::string> texts(const std::vector<TextLabel*>& labels) {
  std::vector<std::string> out;
  for (auto* label : labels) out.push_back(label->text().toStdString());
  return out;
}

using test::enter;
using test::leave;

TEST_F(PanelViews, WideHeaderShowsTheFixturesCountsAndUsage) {
  WideHeader header(model->projects(), model->panel(), model->history());
  EXPECT_EQ(texts(header.counts()), (std::vector<std::string>{"3 approval", "2 working", "4 paused"}));
  ASSERT_EQ(header.usage()->rows().size(), 2u);
  EXPECT_EQ(header.usage()->rows()[0]->look().percent, "42%");
  EXPECT_EQ(header.usage()->rows()[1]->look().level, &Theme::red);
  EXPECT_TRUE(header.usage()->rows()[0]->toolTip().startsWith("5h: Reset "));
  model->panel().setOnlyActive(true);
  EXPECT_EQ(texts(header.counts()), (std::vector<std::string>{"3 approval", "2 working"}));
}

// At the panel's smallest width the four counts do not fit beside each other in German: they go on to a second
// line, each whole, never cut inside a word, and none under the usage bars.
TEST_F(PanelViews, AtTheSmallestWidthEveryHeaderCountStaysWhole) {
  addProjects(30, "wait", 3995000, "idle", LiveState::waiting);
  model = makeDemo();
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen(language);
    RootView root(model->parts(), ColorScheme::light);
    root.resize(360, 520);
    root.show();
    QApplication::processEvents();
    WideHeader* header = root.wide()->header();
    std::vector<TextLabel*> counts = header->counts();
    ASSERT_EQ(counts.size(), 4u) << language;
    QRect usage(header->usage()->mapTo(header, QPoint()), header->usage()->size());
    for (TextLabel* count : counts) {
      QRect shown(count->mapTo(header, QPoint()), count->size());
      EXPECT_GE(count->width(), count->sizeHint().width()) << language << ": " << count->text().toStdString();
      EXPECT_FALSE(shown.intersects(usage)) << language << ": " << count->text().toStdString();
      EXPECT_TRUE(header->rect().contains(shown)) << language << ": " << count->text().toStdString();
    }
  }
  auto path = test::gallery("wide-panel-360", [&](const test::Variant& variant) {
    auto root = std::make_unique<RootView>(model->parts(), variant.scheme);
    root->setFixedSize(360, 420);
    return root;
  });
  EXPECT_TRUE(std::filesystem::exists(path));
}

// At the smallest width every tab names itself whole, the selected one in its bolder face too.
TEST_F(PanelViews, AtTheSmallestWidthEveryTabShowsItsWholeName) {
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen(language);
    for (Sheet sheet : allSheets) {
      model->panel().setSheet(sheet);
      RootView root(model->parts(), ColorScheme::light);
      root.resize(360, 520);
      root.show();
      QApplication::processEvents();
      for (SheetSegment* segment : root.wide()->picker()->segments())
        EXPECT_EQ(segment->shownLabel().toStdString(), segment->text().toStdString())
            << language << ", selected " << rawValue(sheet) << ", " << segment->width() << " wide";
    }
  }
}

TEST_F(PanelViews, SignalEdgeFollowsTheSettingAndTheCounts) {
  WideView wide(model->parts());
  auto edge = wide.findChild<SignalEdge*>();
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->color(), std::nullopt);  // off by default
  WayfellConfig config = model->settings().config();
  config.signalEdge = true;
  model->settings().setConfig(config);
  EXPECT_EQ(edge->color(), &Theme::red);
}

TEST_F(PanelViews, SearchButtonOpensAndClosesTheFieldAndEscapeClearsIt) {
  WideView wide(model->parts());
  wide.resize(420, 500);
  wide.show();
  EXPECT_EQ(wide.findChild<QLineEdit*>(QStringLiteral("searchInput")), nullptr);  // a search never opened has no field
  ToolButton* search = wide.toolbar()->button(ToolCommand::search);
  QTest::mouseClick(search, Qt::LeftButton);
  EXPECT_TRUE(model->panel().searchVisible());
  EXPECT_TRUE(search->active());
  ASSERT_NE(wide.search(), nullptr);
  EXPECT_TRUE(wide.search()->isVisible());
  EXPECT_FALSE(wide.search()->clearButton()->isVisible());
  QTest::keyClicks(wide.search()->field(), "ask");
  EXPECT_EQ(model->panel().searchQuery(), "ask");
  EXPECT_TRUE(wide.search()->clearButton()->isVisible());

  model->panel().setSheet(Sheet::today);  // other tabs hide the field but keep the query
  EXPECT_FALSE(wide.search()->isVisible());
  model->panel().setSheet(Sheet::projects);
  EXPECT_EQ(wide.search()->field()->text(), "ask");

  QTest::keyClick(wide.search()->field(), Qt::Key_Escape);
  EXPECT_FALSE(model->panel().searchVisible());
  EXPECT_EQ(model->panel().searchQuery(), "");
  EXPECT_FALSE(wide.search()->isVisible());

  model->panel().setSearchQuery("x");
  model->panel().setSearchVisible(true);
  QTest::mouseClick(search, Qt::LeftButton);  // open: the press closes and empties
  EXPECT_FALSE(model->panel().searchVisible());
  EXPECT_EQ(model->panel().searchQuery(), "");
}

TEST_F(PanelViews, ToolbarSwitchesFilterAndModeAndTogglesItsPopovers) {
  installToolButtonAccessibility();  // before the buttons are asked for their interfaces
  bool settings = false, quit = false;
  model->hooks.onOpenSettings = [&] { settings = true; };
  model->hooks.onQuit = [&] { quit = true; };
  RootView root(model->parts(), ColorScheme::light);
  root.resize(420, 500);
  root.show();
  Toolbar* bar = root.wide()->toolbar();
  // The filter and the search are buttons a screen reader hears as on or off; the other buttons are not switches.
  auto switchState = [&](ToolCommand command) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar->button(command));
    return std::tuple{button->role(), bool(button->state().checkable), bool(button->state().checked)};
  };
  EXPECT_EQ(switchState(ToolCommand::filter), std::tuple(QAccessible::Button, true, false));
  QTest::mouseClick(bar->button(ToolCommand::filter), Qt::LeftButton);
  EXPECT_TRUE(model->panel().onlyActive());
  EXPECT_EQ(bar->button(ToolCommand::filter)->toolTip(), "Show all projects");
  EXPECT_EQ(switchState(ToolCommand::filter), std::tuple(QAccessible::Button, true, true));
  EXPECT_EQ(switchState(ToolCommand::search), std::tuple(QAccessible::Button, true, false));
  EXPECT_EQ(switchState(ToolCommand::settings), std::tuple(QAccessible::Button, false, false));
  QTest::mouseClick(bar->button(ToolCommand::filter), Qt::LeftButton);
  EXPECT_FALSE(model->panel().onlyActive());
  EXPECT_EQ(switchState(ToolCommand::filter), std::tuple(QAccessible::Button, true, false));
  QTest::mouseClick(bar->button(ToolCommand::settings), Qt::LeftButton);
  QTest::mouseClick(bar->button(ToolCommand::quit), Qt::LeftButton);
  EXPECT_TRUE(settings && quit);
  QTest::mouseClick(bar->button(ToolCommand::arrange), Qt::LeftButton);
  EXPECT_TRUE(bar->popoverOpen(ToolCommand::arrange));
  QTest::mouseClick(bar->button(ToolCommand::arrange), Qt::LeftButton);
  EXPECT_FALSE(bar->popoverOpen(ToolCommand::arrange));

  QTest::mouseClick(bar->button(ToolCommand::narrowMode), Qt::LeftButton);
  EXPECT_EQ(model->panel().mode(), PanelMode::narrow);
  ASSERT_NE(root.narrow(), nullptr);
  EXPECT_EQ(root.wide(), nullptr);
  EXPECT_EQ(root.narrow()->toolbar()->button(ToolCommand::quit), nullptr);  // the strip offers no quit
  QTest::mouseClick(root.narrow()->toolbar()->button(ToolCommand::wideMode), Qt::LeftButton);
  EXPECT_EQ(model->panel().mode(), PanelMode::wide);
  EXPECT_NE(root.wide(), nullptr);
}

TEST_F(PanelViews, TheArrangePopoverHoldsTheDisplayPickerAndClosesWhenItArranged) {
  RootView root(model->parts(), ColorScheme::light);
  root.resize(420, 500);
  root.show();
  Toolbar* bar = root.wide()->toolbar();
  QTest::mouseClick(bar->button(ToolCommand::arrange), Qt::LeftButton);
  ASSERT_TRUE(bar->popoverOpen(ToolCommand::arrange));
  auto arrange = bar->findChild<ArrangeView*>();
  ASSERT_NE(arrange, nullptr);
  EXPECT_TRUE(arrange->isVisible());
  EXPECT_NE(arrange->findChild<ScreenSelectionView*>(), nullptr);
  emit arrange->finished();
  EXPECT_FALSE(bar->popoverOpen(ToolCommand::arrange));
  // The start view is not part of the panel yet: its popover says so and holds no picker.
  QTest::mouseClick(bar->button(ToolCommand::start), Qt::LeftButton);
  ASSERT_TRUE(bar->popoverOpen(ToolCommand::start));
  EXPECT_EQ(bar->findChildren<ArrangeView*>().size(), 1);
}

// The strip's popovers open beside the strip's window, on the side away from its docked edge: lying over the
// strip, a popover's edge on that side would vanish into the strip's face of the same colour.
TEST_F(PanelViews, TheStripsPopoversOpenClearOfTheStripWithTheirWholeFrame) {
  model->panel().setMode(PanelMode::narrow);
  for (bool dockedLeft : {false, true}) {
    model->panel().setDockedLeft(dockedLeft);
    RootView root(model->parts(), ColorScheme::light);
    root.resize(56, 500);
    root.move(dockedLeft ? 10 : 700, 40);
    root.show();
    ASSERT_NE(root.narrow(), nullptr);
    Toolbar* bar = root.narrow()->toolbar();
    for (ToolCommand command : {ToolCommand::arrange, ToolCommand::start}) {
      QTest::mouseClick(bar->button(command), Qt::LeftButton);
      ASSERT_TRUE(bar->popoverOpen(command));
      QRect strip = root.geometry(), shown;
      for (auto* popover : bar->findChildren<ToolPopover*>())
        if (popover->isVisible()) shown = popover->geometry();
      int gap = dockedLeft ? shown.left() - strip.right() - 1 : strip.left() - shown.right() - 1;
      EXPECT_EQ(gap, 6) << "docked left " << dockedLeft << ", popover " << static_cast<int>(command);
      QTest::mouseClick(bar->button(command), Qt::LeftButton);
      EXPECT_FALSE(bar->popoverOpen(command));
    }
  }
}

TEST_F(PanelViews, TheMenuButtonShowsOnceThePanelOffersTheMenuAndOpensItBesideItself) {
  RootView root(model->parts(), ColorScheme::light);
  root.resize(420, 500);
  root.show();
  Toolbar* bar = root.wide()->toolbar();
  ToolButton* menu = bar->button(ToolCommand::menu);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isVisible());
  QRect before = bar->geometry();

  std::optional<Rect> asked;
  model->offerMenuInPanel([&](const Rect& anchor) { asked = anchor; });
  ASSERT_TRUE(menu->isVisible());
  // The toolbar grows by the button and keeps its place in the panel's corner.
  EXPECT_GT(bar->width(), before.width());
  EXPECT_EQ(bar->geometry().bottomRight(), before.bottomRight());
  QTest::mouseClick(menu, Qt::LeftButton);
  ASSERT_TRUE(asked);
  QPoint corner = menu->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(*asked, (Rect{double(corner.x()), double(corner.y()), 26, 24}));
  model->panel().setMode(PanelMode::narrow);
  EXPECT_TRUE(root.narrow()->toolbar()->button(ToolCommand::menu)->isVisible());
}

TEST_F(PanelViews, ControlFInTheStripOpensTheWidePanelsSearch) {
  model->panel().setMode(PanelMode::narrow);
  model->panel().setSheet(Sheet::usage);
  RootView root(model->parts(), ColorScheme::light);
  root.show();
  QApplication::setActiveWindow(&root);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  QTest::keyClick(&root, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(model->panel().mode(), PanelMode::wide);
  EXPECT_EQ(model->panel().sheet(), Sheet::projects);
  EXPECT_TRUE(model->panel().searchVisible());
  ASSERT_NE(root.wide(), nullptr);
  QApplication::processEvents();
  ASSERT_NE(root.wide()->search(), nullptr);
  EXPECT_TRUE(root.wide()->search()->isVisible());
  // The field made as the search opens takes the keyboard, as an opened field does.
  EXPECT_TRUE(test::runEventsUntil([&] { return root.wide()->search()->field()->hasFocus(); }, 10s));

  // Closed and opened again, the same field shows and takes the keyboard again.
  SearchField* field = root.wide()->search();
  QTest::keyClick(field->field(), Qt::Key_Escape);
  EXPECT_FALSE(field->isVisible());
  root.setFocus();
  QTest::keyClick(&root, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(root.wide()->search(), field);
  EXPECT_TRUE(field->isVisible());
  EXPECT_TRUE(test::runEventsUntil([&] { return field->field()->hasFocus(); }, 10s));
}

// Whether the widget's picture holds an opaque pixel of `color`, as the stems of a text drawn in it are.
bool drawsIn(QWidget& widget, const QColor& color) {
  QImage picture = widget.grab().toImage();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      QColor pixel = picture.pixelColor(x, y);
      if (pixel.alpha() == 255 && std::abs(pixel.red() - color.red()) <= 16 &&
          std::abs(pixel.green() - color.green()) <= 16 && std::abs(pixel.blue() - color.blue()) <= 16)
        return true;
    }
  return false;
}

// What stands in the search and in a reply being written is drawn in the text colour of the scheme in force: after a
// switch of the appearance it is not left in the former scheme's, near the new background.
TEST_F(PanelViews, TheSearchAndTheReplyBeingWrittenFollowASwitchOfTheAppearance) {
  Appearance& appearance = Appearance::shared();
  appearance.apply("light");
  RootView root(model->parts());
  root.resize(420, 700);
  root.show();
  ProjectRow* card = static_cast<ProjectsSheet*>(root.wide()->currentSheetView())->cards().front();
  model->panel().setReplyOpen(card->item().id);
  ASSERT_NE(card->replyField(), nullptr);
  QTest::keyClicks(card->replyField()->input(), "Looks good");
  model->panel().setSearchVisible(true);
  QApplication::processEvents();
  ASSERT_NE(root.wide()->search(), nullptr);
  root.wide()->search()->field()->setText("Importer");
  for (const char* scheme : {"dark", "light"}) {
    appearance.apply(scheme);
    const QColor& text = Theme::of(card).fg;
    for (QLineEdit* field : {card->replyField()->input(), root.wide()->search()->field()})
      EXPECT_TRUE(drawsIn(*field, text)) << field->objectName().toStdString() << " in " << scheme;
  }
  appearance.apply("system");
}

TEST_F(PanelViews, ALanguageChangeRebuildsThePanelAndClosesItsPopover) {
  RootView root(model->parts(), ColorScheme::dark);
  root.resize(420, 500);
  root.show();
  QTest::mouseClick(root.wide()->toolbar()->button(ToolCommand::start), Qt::LeftButton);
  ASSERT_TRUE(root.wide()->toolbar()->popoverOpen(ToolCommand::start));
  WayfellConfig config = model->settings().config();
  config.language = "de";
  model->settings().setConfig(config);
  QApplication::processEvents();
  EXPECT_FALSE(root.wide()->toolbar()->popoverOpen(ToolCommand::start));
  EXPECT_EQ(texts(root.wide()->header()->counts())[0], "3 Freigabe");
  EXPECT_EQ(root.wide()->picker()->segments()[0]->look().label, "Projekte");
}

// The panel made anew for another language shows its list where the user had scrolled it, in the wide panel's tab as
// in the strip's tiles: the same rows stay in view instead of the list going back to its top.
TEST_F(PanelViews, ALanguageChangeKeepsTheListScrolledWhereItWas) {
  addProjects(12, "busy", 3996000, "busy", LiveState::working);
  model = makeDemo();
  struct Case {
    PanelMode mode;
    QSize size;
    int offset;
  };
  for (Case c : {Case{PanelMode::wide, QSize(420, 500), 600}, Case{PanelMode::narrow, QSize(56, 400), 300}}) {
    std::string label = c.mode == PanelMode::wide ? "wide" : "strip";
    model->panel().setMode(c.mode);
    RootView root(model->parts(), ColorScheme::light);
    root.resize(c.size);
    root.show();
    // The scroll area and the rows it shows, from the top.
    auto list = [&]() -> QAbstractScrollArea* {
      if (root.narrow()) return root.narrow()->tileColumn();
      return static_cast<ProjectsSheet*>(root.wide()->currentSheetView());
    };
    auto rows = [&]() -> std::vector<QWidget*> {
      if (root.narrow()) {
        std::vector<NarrowTile*> tiles = root.narrow()->tiles();
        return {tiles.begin(), tiles.end()};
      }
      const std::vector<ProjectRow*>& cards = static_cast<ProjectsSheet*>(list())->cards();
      return {cards.begin(), cards.end()};
    };
    auto firstInView = [&] {
      std::vector<QWidget*> shown = rows();
      auto first = std::find_if(shown.begin(), shown.end(),
                                [&](QWidget* row) { return row->mapTo(list()->viewport(), QPoint()).y() >= 0; });
      return first - shown.begin();
    };
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_TRUE(test::runEventsUntil([&] { return bar->maximum() > c.offset; }, 10s)) << label;
    bar->setValue(c.offset);
    auto shown = firstInView();
    ASSERT_GT(shown, 0) << label;

    WayfellConfig config = model->settings().config();
    config.language = "de";
    model->settings().setConfig(config);
    ASSERT_NE(list()->verticalScrollBar(), bar) << label << ": the panel is made anew";
    EXPECT_TRUE(test::runEventsUntil([&] { return list()->verticalScrollBar()->value() == c.offset; }, 10s))
        << label << " at " << list()->verticalScrollBar()->value();
    EXPECT_EQ(firstInView(), shown) << label;
    config.language = "en";
    model->settings().setConfig(config);
  }
}

TEST_F(PanelViews, ToastFloatsAboveTheToolbarAcrossThePanel) {
  WideView wide(model->parts());
  wide.resize(420, 500);
  wide.show();
  EXPECT_FALSE(wide.toast()->isVisible());
  model->panel().showToast("Terminal not reachable <b>x</b>");
  EXPECT_TRUE(wide.toast()->isVisible());
  EXPECT_EQ(wide.toast()->text(), "Terminal not reachable <b>x</b>");
  QRect at = wide.toast()->geometry();
  EXPECT_EQ(at.left(), 16);
  EXPECT_EQ(at.width(), 420 - 32);
  EXPECT_EQ(at.bottom() + 1, 500 - 48);
  EXPECT_LT(at.bottom(), wide.toolbar()->geometry().top());
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(wide.toast());
  EXPECT_EQ(read->role(), QAccessible::Notification);
  EXPECT_EQ(read->text(QAccessible::Name), "Terminal not reachable <b>x</b>") << "a screen reader hears what it says";
}

TEST_F(PanelViews, StripShowsTheCounterTilesInOrderAndKeepsThemAcrossChanges) {
  NarrowView strip(model->parts());
  EXPECT_EQ(strip.counter()->text(), "3");
  auto tiles = strip.tiles();
  ASSERT_EQ(tiles.size(), 5u);
  EXPECT_EQ(tiles[0]->running().item.name, "ask-a");
  EXPECT_EQ(tiles[0]->kind(), GlyphKind::permission);
  EXPECT_EQ(tiles[3]->kind(), GlyphKind::working);
  EXPECT_EQ(strip.dividerCount(), 3);  // under the header, before the working tiles, before the paused tile
  EXPECT_TRUE(strip.pausedTile()->isVisibleTo(&strip));

  model->panel().setOnlyActive(true);
  EXPECT_EQ(strip.tiles(), tiles);  // the same widgets, not rebuilt
  EXPECT_FALSE(strip.pausedTile()->isVisibleTo(&strip));
  EXPECT_EQ(strip.dividerCount(), 2);
}

// The fixture's five tiles and the paused tile: a strip cut shorter than they need marks the tiles below its edge
// until it is scrolled to the last one; a strip as tall as its tiles shows no mark.
TEST_F(PanelViews, TheStripMarksTilesBelowItsEdgeUntilScrolledToTheLast) {
  NarrowView strip(model->parts());
  strip.resize(NarrowView::stripWidth, strip.sizeHint().height());
  strip.show();
  EXPECT_TRUE(test::runEventsThroughout([&] { return !strip.moreBelow()->isVisibleTo(&strip); }, 300ms))
      << "whole: a mark";

  strip.resize(NarrowView::stripWidth, strip.sizeHint().height() - 120);
  ASSERT_TRUE(test::waitUntil([&] { return strip.moreBelow()->isVisibleTo(&strip); })) << "cut: no mark";
  QRect mark = strip.moreBelow()->geometry(), column = strip.tileColumn()->geometry();
  EXPECT_EQ(mark.bottom(), column.bottom());
  EXPECT_EQ(strip.moreBelow()->accessibleName(), "More tiles below");

  QScrollBar* scrolled = strip.tileColumn()->verticalScrollBar();
  scrolled->setValue(scrolled->maximum());
  EXPECT_TRUE(test::waitUntil([&] { return !strip.moreBelow()->isVisibleTo(&strip); })) << "at the end: a mark";
}

TEST_F(PanelViews, HoveringATileNamesItsFlyoutAndLeavingHidesItAfterAQuarterSecond) {
  NarrowView strip(model->parts());
  strip.show();
  NarrowTile* first = strip.tiles()[0];
  NarrowTile* second = strip.tiles()[1];
  enter(*first);
  EXPECT_EQ(model->panel().flyout(), first->running().item.id);
  EXPECT_GT(model->panel().flyoutAnchor.y, 0);
  EXPECT_EQ(model->panel().flyoutAnchor.width, NarrowTile::side);
  EXPECT_TRUE(first->selected());

  leave(*first);
  enter(*second);  // within the delay: no hide in between
  EXPECT_TRUE(test::runEventsThroughout([&] { return model->panel().flyout() == second->running().item.id; }, 400ms));
  EXPECT_TRUE(second->selected());
  EXPECT_FALSE(first->selected());

  leave(*second);
  EXPECT_TRUE(test::waitUntil([&] { return !model->panel().flyout(); }));

  enter(*strip.pausedTile());
  EXPECT_EQ(model->panel().flyout(), "__paused");
}

// A session resumed in two terminals has two registry entries with one id. The strip shows one tile for it, and
// no tile of an earlier pass is left behind when an entry goes or the strip sorts its tiles anew.
TEST_F(PanelViews, ASessionWithTwoRegistryEntriesHasOneTileThroughoutItsChanges) {
  std::string twice = root() + "/twice";
  std::filesystem::create_directories(twice);
  registry(3997001, "s-twice", twice, "busy");
  registry(3997002, "s-twice", twice, "busy");
  model->refreshFast();
  settle(*model);
  model->panel().setMode(PanelMode::narrow);
  NarrowView strip(model->parts());
  strip.show();
  // Every tile widget of the strip, once the deferred deletions of the last pass are done.
  auto tileWidgets = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return strip.findChildren<NarrowTile*>();
  };
  auto tilesOf = [&](const std::string& id) {
    std::vector<NarrowTile*> tiles = strip.tiles();
    return std::count_if(tiles.begin(), tiles.end(),
                         [&](NarrowTile* tile) { return tile->running().session.id == id; });
  };
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const ProjectItem* item = nullptr;
    for (const ProjectItem& each : model->projects().items())
      if (each.id == twice) item = &each;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sessions.size(), 1u);
    EXPECT_EQ(tilesOf("s-twice"), 1);
    EXPECT_EQ(tileWidgets().size(), strip.tiles().size()) << "no tile outside the strip's order";
  };
  check("two entries");
  model->refreshFast();  // another pass over the same entries
  settle(*model);
  check("again");

  std::filesystem::remove(home.path() / ".claude/sessions/3997002.json");
  model->refreshFast();
  settle(*model);
  check("one entry left");

  // The session asks for an approval: its tile moves up, once the pointer has left the strip.
  enter(*strip.tiles().back());
  liveRecord("s-twice", twice, LiveState::permission);
  registry(3997001, "s-twice", twice, "idle");
  model->refreshFast();
  settle(*model);
  EXPECT_TRUE(strip.orderHeld()) << "the flyout is open: the tile keeps its place";
  check("held");
  QCursor::setPos(QPoint(1900, 1000));  // away from the strip
  leave(strip);
  model->panel().setFlyout(std::nullopt);
  EXPECT_FALSE(strip.orderHeld());
  check("sorted anew");
  ASSERT_EQ(strip.tiles().size(), 6u);
  EXPECT_EQ(strip.tiles()[3]->running().session.id, "s-twice") << "with the approvals, after ask-a to ask-c";
  EXPECT_EQ(strip.tiles()[3]->kind(), GlyphKind::permission);
}

TEST_F(PanelViews, PausedTileOpensTheWidePanelsPausedGroup) {
  model->panel().setMode(PanelMode::narrow);
  model->panel().setSheet(Sheet::usage);
  model->panel().setPausedOpen(false);
  NarrowView strip(model->parts());
  strip.show();
  QTest::mouseClick(strip.pausedTile(), Qt::LeftButton);
  EXPECT_EQ(model->panel().mode(), PanelMode::wide);
  EXPECT_EQ(model->panel().sheet(), Sheet::projects);
  EXPECT_TRUE(model->panel().pausedOpen());
  EXPECT_FALSE(model->panel().onlyActive());
}

// ---- Pictures to look at ----

TEST_F(PanelViews, GalleryWidePanel) {
  model->panel().showToast("Terminal is not reachable – the session was left as it is.");
  model->panel().setSearchVisible(true);
  auto path = test::gallery("wide-panel", [&](const test::Variant& variant) {
    auto root = std::make_unique<RootView>(model->parts(), variant.scheme);
    root->setFixedSize(420, 520);
    return root;
  });
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PanelViews, GalleryNarrowStrip) {
  WayfellConfig config = model->settings().config();
  config.signalEdge = true;
  model->settings().setConfig(config);
  model->panel().setMode(PanelMode::narrow);
  model->panel().setFlyout(model->projects().items()[3].id);
  auto path = test::gallery("narrow-strip", [&](const test::Variant& variant) {
    return std::make_unique<RootView>(model->parts(), variant.scheme);
  });
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PanelViews, GalleryNarrowStripWithMoreTilesThanTheScreenHolds) {
  for (int i = 1; i <= 22; ++i) {
    ProjectStatus st = status(root() + "/review-" + std::to_string(i), ProjectPhase::active);
    st.waitingFor = "the review";
    StatusStore::save(st);
  }
  model = makeDemo();
  model->panel().setMode(PanelMode::narrow);
  auto path = test::gallery("narrow-strip-full", [&](const test::Variant& variant) {
    auto root = std::make_unique<RootView>(model->parts(), variant.scheme);
    root->setFixedSize(NarrowView::stripWidth, 1060);
    return root;
  });
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
