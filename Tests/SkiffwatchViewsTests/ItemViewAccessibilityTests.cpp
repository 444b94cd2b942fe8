// The cells of a list, a tree and a table as a screen reader asks for them through QAccessible: rows counted, then
// the first rows removed, then each cell asked for by a row counted before, with every question the desktop's
// bridge asks of the cell it gets (selected, extents, place). A row or column the view does not have gets a cell
// that is no cell, never none; the rows the view has read as they are now.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QListView>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTreeView>

#include <functional>
#include <memory>

#include "Skiffwatch/Views/Controls/ItemViewAccessibility.hpp"
#include "Support/EventLoop.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

constexpr int rowsAtFirst = 6;
constexpr int rowsRemoved = 4;

QString rowText(int row) { return "row " + QString::number(row); }

QStandardItemModel* rowsOfColumns(int columns, QObject* owner) {
  auto* model = new QStandardItemModel(rowsAtFirst, columns, owner);
  for (int row = 0; row < rowsAtFirst; ++row)
    for (int column = 0; column < columns; ++column)
      model->setItem(row, column, new QStandardItem(column == 0 ? rowText(row) : QString("cell")));
  return model;
}

struct ViewCase {
  const char* what;
  std::function<QAbstractItemView*()> make;
  QAccessible::Role role;
  int columns;
};

const ViewCase viewCases[] = {
    {"a list (a combo box's popup)",
     [] {
       auto* view = new QListView;
       QStringList rows;
       for (int row = 0; row < rowsAtFirst; ++row) rows << rowText(row);
       view->setModel(new QStringListModel(rows, view));
       return view;
     },
     QAccessible::List, 1},
    {"a tree (the folder chooser's details)",
     [] {
       auto* view = new QTreeView;
       view->setModel(rowsOfColumns(3, view));
       return view;
     },
     QAccessible::Tree, 3},
    {"a table",
     [] {
       auto* view = new QTableView;
       view->setModel(rowsOfColumns(2, view));
       return view;
     },
     QAccessible::Table, 2},
};

// What Qt does with the view's report of the removed rows while a screen reader listens.
void reportRemovedRows(QAbstractItemView& view, QAccessibleInterface& reader) {
  QAccessibleTableModelChangeEvent removed(&view, QAccessibleTableModelChangeEvent::RowsRemoved);
  removed.setFirstRow(0);
  removed.setLastRow(rowsRemoved - 1);
  reader.tableInterface()->modelChange(&removed);
}

}  // namespace

TEST(ItemViewAccessibility, ACellAskedForByARowCountedBeforeTheListGotShorterIsNoCellAndTheRestReadAsTheyAre) {
  installItemViewAccessibility();
  for (const ViewCase& c : viewCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QAbstractItemView> view(c.make());
    view->resize(300, 300);
    view->show();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), c.role);
    QAccessibleTableInterface* table = reader->tableInterface();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), rowsAtFirst);
    ASSERT_EQ(table->columnCount(), c.columns);
    for (int row = 0; row < rowsAtFirst; ++row) {
      QAccessibleInterface* cell = table->cellAt(row, 0);
      ASSERT_TRUE(cell && cell->tableCellInterface()) << row;
      EXPECT_EQ(cell->text(QAccessible::Name), rowText(row));
      EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
      EXPECT_EQ(cell->tableCellInterface()->rowExtent(), 1);
      EXPECT_EQ(cell->parent(), reader);
    }

    view->model()->removeRows(0, rowsRemoved);
    reportRemovedRows(*view, *reader);
    const int rowsNow = rowsAtFirst - rowsRemoved;
    // A tree counts the rows it lays out, which it does once back in the event loop.
    ASSERT_TRUE(test::runEventsUntil([&] { return table->rowCount() == rowsNow; }, 5s)) << table->rowCount();
    for (int row = 0; row < rowsNow; ++row) {
      QAccessibleInterface* cell = table->cellAt(row, 0);
      ASSERT_TRUE(cell && cell->tableCellInterface()) << row;
      EXPECT_EQ(cell->text(QAccessible::Name), rowText(row + rowsRemoved)) << "the row as it is now";
      EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
      EXPECT_GE(reader->indexOfChild(cell), 0);
    }
    const std::pair<int, int> outside[] = {
        {rowsNow, 0}, {rowsAtFirst - 1, 0}, {rowsAtFirst - 1, c.columns - 1}, {0, c.columns}, {-1, 0}, {0, -1}};
    for (auto [row, column] : outside) {
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      QAccessibleInterface* cell = table->cellAt(row, column);
      ASSERT_TRUE(cell);
      QAccessibleTableCellInterface* asCell = cell->tableCellInterface();
      ASSERT_TRUE(asCell);
      EXPECT_FALSE(cell->isValid());
      EXPECT_FALSE(asCell->isSelected());
      EXPECT_EQ(asCell->rowExtent(), 0);
      EXPECT_EQ(asCell->columnExtent(), 0);
      EXPECT_EQ(asCell->rowIndex(), -1);
      EXPECT_EQ(asCell->columnIndex(), -1);
      EXPECT_TRUE(asCell->columnHeaderCells().isEmpty());
      EXPECT_TRUE(asCell->rowHeaderCells().isEmpty());
      EXPECT_EQ(reader->indexOfChild(cell), -1);
      EXPECT_EQ(asCell->table(), reader);
    }
  }
}
