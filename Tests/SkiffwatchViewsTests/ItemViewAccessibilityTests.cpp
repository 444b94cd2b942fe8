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

// Shows `view` and gives the interface a screen reader gets for it.
QAccessibleInterface* shownToAReader(QAbstractItemView& view) {
  view.resize(300, 300);
  view.show();
  return QAccessible::queryAccessibleInterface(&view);
}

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
    QAccessibleInterface* reader = shownToAReader(*view);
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

// The desktop's bridge takes a table's questions to a cell as well (a client asks them on the cell's own path) and
// asks them of the cell's table interface, then of the cell that interface gives for a row and column. A cell
// answers as a table of nothing and otherwise reads as Qt's own cell: its text, role, place, actions, selection and
// where it sits in its view, the same cell however it is reached.
TEST(ItemViewAccessibility, ACellAnswersATablesQuestionsAsATableOfNothingAndReadsAsTheCellItIs) {
  installItemViewAccessibility();
  const QAccessible::Role cellRoles[] = {QAccessible::ListItem, QAccessible::TreeItem, QAccessible::Cell};
  for (std::size_t n = 0; n < std::size(viewCases); ++n) {
    const ViewCase& c = viewCases[n];
    SCOPED_TRACE(c.what);
    std::unique_ptr<QAbstractItemView> view(c.make());
    QAccessibleInterface* reader = shownToAReader(*view);
    ASSERT_TRUE(reader && reader->tableInterface());
    QAccessibleInterface* cell = reader->tableInterface()->cellAt(1, 0);
    ASSERT_TRUE(cell);

    QAccessibleTableInterface* asTable = cell->tableInterface();
    ASSERT_TRUE(asTable) << "a table's question on the cell's path finds no table";
    EXPECT_EQ(asTable->rowCount(), 0);
    EXPECT_EQ(asTable->columnCount(), 0);
    EXPECT_EQ(asTable->selectedRowCount(), 0);
    EXPECT_TRUE(asTable->selectedRows().isEmpty());
    EXPECT_FALSE(asTable->caption());
    EXPECT_FALSE(asTable->isRowSelected(0));
    EXPECT_FALSE(asTable->selectRow(0));
    EXPECT_TRUE(asTable->rowDescription(0).isEmpty());
    for (auto [row, column] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{-1, 7}}) {
      QAccessibleInterface* inner = asTable->cellAt(row, column);
      ASSERT_TRUE(inner && inner->tableCellInterface()) << row << ", " << column;
      EXPECT_FALSE(inner->tableCellInterface()->isSelected());
      EXPECT_EQ(inner->tableCellInterface()->rowExtent(), 0);
      EXPECT_FALSE(inner->isValid());
    }

    EXPECT_TRUE(cell->isValid());
    EXPECT_EQ(cell->text(QAccessible::Name), rowText(1));
    EXPECT_EQ(cell->role(), cellRoles[n]);
    EXPECT_FALSE(cell->rect().isEmpty());
    EXPECT_EQ(cell->parent(), reader);
    ASSERT_TRUE(cell->tableCellInterface());
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 0);
    ASSERT_TRUE(cell->actionInterface());
    EXPECT_FALSE(cell->actionInterface()->actionNames().isEmpty());
    // However it is reached: a tree makes a new one each time, a list or a table hands out the same.
    auto sameCell = [&](QAccessibleInterface* other) {
      return other && other->tableInterface() && other->tableCellInterface() &&
             other->tableCellInterface()->rowIndex() == 1 && other->text(QAccessible::Name) == rowText(1);
    };
    const int index = reader->indexOfChild(cell);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(sameCell(reader->child(index)));
    EXPECT_EQ(reader->indexOfChild(reader->child(index)), index);
    view->setCurrentIndex(view->model()->index(1, 0));
    EXPECT_TRUE(sameCell(reader->focusChild()));
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(cell->tableCellInterface()->isSelected());
    EXPECT_TRUE(cell->state().selected);
    const QList<QAccessibleInterface*> selected = reader->tableInterface()->selectedCells();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_TRUE(sameCell(selected.front()));
    EXPECT_TRUE(sameCell(reader->childAt(cell->rect().center().x(), cell->rect().center().y())));
  }
}

// A cell handed out before its row went goes when Qt's own cell for it goes, or reads as no cell.
TEST(ItemViewAccessibility, ACellOfARowThatWentIsGoneOrNoCell) {
  installItemViewAccessibility();
  for (const ViewCase& c : viewCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QAbstractItemView> view(c.make());
    QAccessibleInterface* reader = shownToAReader(*view);
    ASSERT_TRUE(reader && reader->tableInterface());
    const QAccessible::Id firstRow = QAccessible::uniqueId(reader->tableInterface()->cellAt(0, 0));
    view->model()->removeRows(0, rowsRemoved);
    reportRemovedRows(*view, *reader);
    QAccessibleInterface* cell = QAccessible::accessibleInterface(firstRow);
    EXPECT_TRUE(!cell || !cell->isValid());
  }
}

// A view whose model has rows but no columns has no children: Qt finds a cell's row by dividing by the number of
// columns, and a client asks for the first child of anything.
TEST(ItemViewAccessibility, AViewWithoutColumnsHasNoChildren) {
  installItemViewAccessibility();
  const std::function<QAbstractItemView*()> views[] = {[] { return new QListView; }, [] { return new QTreeView; },
                                                       [] { return new QTableView; }};
  for (const auto& make : views) {
    std::unique_ptr<QAbstractItemView> view(make());
    view->setModel(new QStandardItemModel(rowsAtFirst, 0, view.get()));
    QAccessibleInterface* reader = shownToAReader(*view);
    ASSERT_TRUE(reader && reader->tableInterface());
    SCOPED_TRACE(reader->role());
    EXPECT_EQ(reader->tableInterface()->columnCount(), 0);
    EXPECT_EQ(reader->childCount(), 0);
    for (int index : {0, 1, rowsAtFirst}) EXPECT_FALSE(reader->child(index)) << index;
  }
}
