// The parts of a scroll area as a screen reader asks for them through QAccessible: counted while the bars show,
// asked for again by the counted index after they went (the area hidden as a tab switch hides a sheet, a column
// that got shorter, a smaller area). The stale index gets no child and the answers agree with each other.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "Skiffwatch/Views/Controls/ScrollAreaAccessibility.hpp"
#include "Skiffwatch/Views/Sheets/InsightsParts.hpp"
#include "Support/EventLoop.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Each table row builds a widget, names a change and gives the part count before and after it. The
// one test shows each widget at 300 by 300, checks its parts against each other, applies the
// change and asks the same interface again. Fixed content sizes decide which bars show at that
// size.
QWidget* sized(int width, int height) {
  auto* content = new QWidget;
  content->setFixedSize(width, height);
  return content;
}

struct StaleIndexCase {
  const char* what;
  std::function<QAbstractScrollArea*()> make;
  int countedParts;  // viewport, shown bars' containers, shown corner widget
  std::function<void(QAbstractScrollArea&)> change;
  int partsAfter;
};

// Content of 100 by 2000 in a 300 by 300 area overflows only downwards, so viewport plus vertical
// bar makes 2.
const StaleIndexCase staleIndexCases[] = {
    {"a scroll area with a vertical bar, hidden",
     [] {
       auto* area = new QScrollArea;
       area->setWidget(sized(100, 2000));
       return area;
     },
     2, [](QAbstractScrollArea& area) { area.hide(); }, 1},
    {"a scroll area with both bars and a corner widget, hidden",
     [] {
       auto* area = new QScrollArea;
       area->setWidget(sized(2000, 2000));
       // The corner widget has a place only where both bars meet: viewport, two bars and corner
       // make 4.
       area->setCornerWidget(new QWidget);
       return area;
     },
     4, [](QAbstractScrollArea& area) { area.hide(); }, 1},
    {"a scroll area made wider than its content",
     [] {
       auto* area = new QScrollArea;
       area->setWidget(sized(600, 100));
       return area;
     },
     2, [](QAbstractScrollArea& area) { area.resize(800, 300); }, 1},
    {"a column of the sheets whose rows went",
     [] {
       auto* column = new ScrollingColumn(6);
       for (int i = 0; i < 40; ++i) column->column()->addWidget(new QLabel("row " + QString::number(i)));
       return column;
     },
     2,
     [](QAbstractScrollArea& area) {
       // The cast holds because this row's make built a ScrollingColumn.
       QLayout* rows = static_cast<ScrollingColumn&>(area).column();
       while (QLayoutItem* row = rows->takeAt(0)) {
         // takeAt hands over the layout item but not its widget, so both are deleted here.
         delete row->widget();
         delete row;
       }
     },
     1},
    {"a graphics view (a plain abstract scroll area), hidden",
     [] {
       auto* view = new QGraphicsView(new QGraphicsScene(0, 0, 2000, 2000));
       // A view doesn't own its scene; the parent makes the scene go with it.
       view->scene()->setParent(view);
       return view;
     },
     3, [](QAbstractScrollArea& area) { area.hide(); }, 1},
};

}  // namespace

TEST(ScrollAreaAccessibility, AChildAskedForByAnIndexCountedBeforeTheBarsWentIsNoneAndTheAnswersAgree) {
  // Comes before the first query, because Qt caches the interface it makes for an object.
  installScrollAreaAccessibility();
  for (const StaleIndexCase& c : staleIndexCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QAbstractScrollArea> area(c.make());
    area->resize(300, 300);
    area->show();
    // Qt's cache owns this pointer, so the test must not delete it.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(area.get());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::Client);
    // Bars come and go as events are handled, hence the wait.
    ASSERT_TRUE(test::runEventsUntil([&] { return reader->childCount() == c.countedParts; }, 5s))
        << reader->childCount();
    for (int i = 0; i < c.countedParts; ++i) {
      QAccessibleInterface* part = reader->child(i);
      ASSERT_TRUE(part) << i;
      EXPECT_EQ(reader->indexOfChild(part), i);
      const QRect place = part->rect();
      EXPECT_EQ(reader->childAt(place.center().x(), place.center().y()), part) << i;
      EXPECT_EQ(part->parent(), reader);
    }
    const int counted = reader->childCount();

    c.change(*area);
    ASSERT_TRUE(test::runEventsUntil([&] { return reader->childCount() == c.partsAfter; }, 5s)) << reader->childCount();
    // With 4 parts before and 1 after, indexes 1, 2 and 3 are stale.
    for (int stale = c.partsAfter; stale < counted; ++stale) EXPECT_EQ(reader->child(stale), nullptr) << stale;
    EXPECT_EQ(reader->child(-1), nullptr);
    EXPECT_TRUE(reader->child(0));
  }
}
