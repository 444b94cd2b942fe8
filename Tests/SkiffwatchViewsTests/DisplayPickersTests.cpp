// The display pickers over a real model: the miniature's geometry, clicks on tiles, checkboxes and the arrange
// button, and their looks in light and dark, English and German.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "SkiffwatchActionsTests/ActionsFixture.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;

namespace {

ScreenInfo display(const std::string& id, const std::string& name, QRectF frame, bool isMain,
                   const std::string& position) {
  return {id, name, frame, isMain, position};
}

struct DisplayPickersTest : test::ActionsFixture {
  // A wide main display on the left and a smaller one on the right, placed higher.
  void twoDisplays() {
    screens = {display("left", "DELL U2720Q", QRectF(0, 0, 1920, 1080), true, L("links", "left")),
               display("right", "Built-in Retina", QRectF(1920, -400, 1280, 1024), false, L("rechts", "right"))};
  }
  std::vector<std::string> selection() const {
    return {model->arrangement().selection().begin(), model->arrangement().selection().end()};
  }
};

}  // namespace

TEST(DisplayPickerTiles, AHigherDisplayIsDrawnHigherAndAllShareOneScaleCentredInTheStrip) {
  std::vector<ScreenInfo> screens{display("a", "A", QRectF(0, 0, 1920, 1080), true, "left"),
                                  display("b", "B", QRectF(1920, -400, 1280, 1024), false, "right")};
  auto tiles = DisplayPickers::tiles(screens, QSizeF(316, 96));
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_LT(tiles[1].top(), tiles[0].top()) << "the right display lies higher";
  EXPECT_DOUBLE_EQ((tiles[0].width() + 4) / 1920, (tiles[1].width() + 4) / 1280) << "one scale";
  EXPECT_DOUBLE_EQ((tiles[0].height() + 4) / 1080, (tiles[0].width() + 4) / 1920) << "the proportions kept";
  // The height limits the scale: the union fills the strip's height and is centred across its width.
  EXPECT_DOUBLE_EQ(tiles[1].top() - 2, 0);
  EXPECT_DOUBLE_EQ(tiles[0].bottom() + 2, 96);
  EXPECT_DOUBLE_EQ(tiles[0].left() - 2, 316 - (tiles[1].right() + 2));
  EXPECT_DOUBLE_EQ(tiles[1].left() - tiles[0].right(), 4) << "touching displays keep a gap of 4";

  EXPECT_TRUE(DisplayPickers::tiles({}, QSizeF(316, 96)).empty());
}

TEST(DisplayPickerTexts, TheCheckboxLabelNamesThePositionTheDisplayAndTheMainOne) {
  test::ScopedLanguage english("en");
  auto single = display("only", "Virtual-1", QRectF(0, 0, 1280, 800), true, "Display");
  EXPECT_EQ(DisplayPickers::checkboxLabel(single), "Display · Virtual-1 (main display)");
  single.isMain = false;
  EXPECT_EQ(DisplayPickers::checkboxLabel(single), "Display · Virtual-1");
  test::ScopedLanguage german("de");
  single.isMain = true;
  EXPECT_EQ(DisplayPickers::checkboxLabel(single), "Display · Virtual-1 (Hauptmonitor)");
  EXPECT_EQ(DisplayPickers::terminalCountText(3), "3 Claude-Terminals");
}

TEST_F(DisplayPickersTest, ATileClickTogglesItsDisplayAndTheCheckboxesAndTheSettingsFollow) {
  twoDisplays();
  start();
  ScreenSelectionView view(model->arrangement());
  view.resize(316, 200);
  test::render(view);
  auto* map = view.findChild<ScreenMap*>();
  auto checkboxes = view.findChildren<QCheckBox*>();
  ASSERT_TRUE(map);
  ASSERT_EQ(checkboxes.size(), 2);
  ASSERT_EQ(selection(), std::vector<std::string>{"right"}) << "the right-most display by default";
  auto tiles = DisplayPickers::tiles(model->arrangement().screens(), map->size());

  QTest::mouseClick(map, Qt::LeftButton, {}, tiles[1].center().toPoint());
  EXPECT_TRUE(selection().empty());
  EXPECT_FALSE(checkboxes[1]->isChecked());
  EXPECT_TRUE(WayfellConfig::load().arrangeScreens.empty());

  QTest::mouseClick(map, Qt::LeftButton, {}, tiles[1].center().toPoint());
  QTest::mouseClick(checkboxes[0], Qt::LeftButton);
  EXPECT_EQ(selection(), (std::vector<std::string>{"left", "right"}));
  EXPECT_TRUE(checkboxes[0]->isChecked());
  EXPECT_TRUE(checkboxes[1]->isChecked());
  EXPECT_EQ(WayfellConfig::load().arrangeScreens, (std::vector<std::string>{"left", "right"}));

  QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(selection().size(), 2u) << "a click beside the tiles changes nothing";
}

// The displays read again (a display came or went, the language changed) make the boxes anew: the keyboard stays on
// the box at its place, and the new boxes count as Tab's stops at once.
TEST_F(DisplayPickersTest, TheKeyboardStaysOnItsBoxWhenTheDisplaysAreReadAgain) {
  twoDisplays();
  start();
  ScreenSelectionView view(model->arrangement());
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  auto boxes = view.findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 2);
  focusByKeyboard(*boxes[1]);
  model->arrangement().refreshScreens();
  EXPECT_EQ(tabStops(view).size(), 2u);
  auto* focused = qobject_cast<QCheckBox*>(QApplication::focusWidget());
  ASSERT_NE(focused, nullptr);
  EXPECT_NE(focused, boxes[1]);
  EXPECT_EQ(focused->text().toStdString(), DisplayPickers::checkboxLabel(model->arrangement().screens()[1]));
}

TEST_F(DisplayPickersTest, ReturnArrangesAndClosesUnlessThereIsNothingToArrangeOrNoDisplayChosen) {
  twoDisplays();
  start();
  ArrangeView view(model->arrangement());
  test::render(view);
  QSignalSpy finished(&view, &ArrangeView::finished);
  ASSERT_TRUE(view.arrangeButton()->isEnabled());

  model->arrangement().toggleScreen("right");
  EXPECT_FALSE(view.arrangeButton()->isEnabled()) << "no display chosen";
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_TRUE(terminalLog.placements.empty());
  EXPECT_EQ(finished.count(), 0);

  model->arrangement().toggleScreen("left");
  QTest::keyClick(&view, Qt::Key_Return);
  settle(*model);  // the windows move on the terminal's own queue
  ASSERT_EQ(terminalLog.placements.size(), 1u);
  EXPECT_EQ(terminalLog.placements[0].at(0).tty, tty);
  EXPECT_EQ(model->panel().toast(), "1 terminal arranged");
  EXPECT_EQ(finished.count(), 1);

  claude.stop();
  model->refreshFast();
  settle(*model);
  EXPECT_EQ(model->arrangement().terminalCount(), 0);
  EXPECT_FALSE(view.arrangeButton()->isEnabled()) << "no Claude terminal";
}

// Keys reach a popover's focused widget, else the popover itself: the default button must hold the focus when the
// popover opens, or Return does nothing until Tab moves the focus inside.
TEST_F(DisplayPickersTest, ReturnInTheFreshlyOpenedPopoverArrangesAndClosesIt) {
  twoDisplays();
  start();
  Toolbar bar(model->parts(), false);
  test::render(bar);
  QTest::mouseClick(bar.button(ToolCommand::arrange), Qt::LeftButton);
  ASSERT_TRUE(bar.popoverOpen(ToolCommand::arrange));
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
  settle(*model);  // the windows move on the terminal's own queue
  EXPECT_EQ(terminalLog.placements.size(), 1u);
  EXPECT_FALSE(bar.popoverOpen(ToolCommand::arrange));
}

TEST_F(DisplayPickersTest, TheArrangePopoverAndTheSettingsPickerAsTheUserSeesThem) {
  std::vector<std::unique_ptr<AppModel>> models;
  auto build = [&](bool single) {
    return [&, single](const test::Variant&) -> std::unique_ptr<QWidget> {
      if (single) screens = {display("only", "Virtual-1", QRectF(0, 0, 1280, 800), true, L("Monitor", "Display"))};
      else twoDisplays();
      start();
      models.push_back(std::move(model));
      return std::make_unique<ArrangeView>(models.back()->arrangement());
    };
  };
  auto sheet = test::gallery("ArrangeView", build(false));
  EXPECT_TRUE(std::filesystem::exists(sheet));
  EXPECT_TRUE(std::filesystem::exists(test::gallery("ArrangeView-single", build(true))));
}
