#include "Skiffwatch/Views/Controls/ItemViewAccessibility.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QHash>
#include <QPointer>

namespace murvo {

namespace {

// The answer to a question about a cell the view does not have: no row, no column, spanning nothing, never
// selected. It is not valid, so nothing is asked of it over the bus directly.
class CellOutsideTheView : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  explicit CellOutsideTheView(QAbstractItemView* view) : view_(view) {}

  bool isValid() const override { return false; }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return table(); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text) const override { return {}; }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  bool isSelected() const override { return false; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return -1; }
  int rowIndex() const override { return -1; }
  int columnExtent() const override { return 0; }
  int rowExtent() const override { return 0; }
  QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(view_.data()); }

 private:
  QPointer<QAbstractItemView> view_;
};

// Qt's own interface for an object, asked everything; what derives from it changes an answer or two.
class AnsweredByQt : public QAccessibleInterface {
 public:
  explicit AnsweredByQt(QAccessibleInterface* qtOwn) : qtOwn_(qtOwn) {}

  void* interface_cast(QAccessible::InterfaceType type) override { return qtOwn_->interface_cast(type); }
  bool isValid() const override { return qtOwn_->isValid(); }
  QObject* object() const override { return qtOwn_->object(); }
  QWindow* window() const override { return qtOwn_->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    return qtOwn_->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return qtOwn_->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return qtOwn_->childAt(x, y); }
  QAccessibleInterface* parent() const override { return qtOwn_->parent(); }
  QAccessibleInterface* child(int index) const override { return qtOwn_->child(index); }
  int childCount() const override { return qtOwn_->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override { return qtOwn_->indexOfChild(child); }
  QString text(QAccessible::Text t) const override { return qtOwn_->text(t); }
  void setText(QAccessible::Text t, const QString& text) override { qtOwn_->setText(t, text); }
  QRect rect() const override { return qtOwn_->rect(); }
  QAccessible::Role role() const override { return qtOwn_->role(); }
  QAccessible::State state() const override { return qtOwn_->state(); }
  QColor foregroundColor() const override { return qtOwn_->foregroundColor(); }
  QColor backgroundColor() const override { return qtOwn_->backgroundColor(); }
  void virtual_hook(int id, void* data) override { qtOwn_->virtual_hook(id, data); }

  QAccessibleInterface* qtOwn() const { return qtOwn_; }

 protected:
  QAccessibleInterface* qtOwn_;
};

// A cell of a view as a screen reader reaches it: Qt's own cell, which also answers a table's questions as a table
// of no rows and no columns, every cell of it no cell. The desktop's bridge takes a table's questions to anything
// with a cell's interface and asks them of its table interface without looking whether it has one.
class CellOfView : public AnsweredByQt, public QAccessibleTableInterface {
 public:
  CellOfView(QAccessibleInterface* qtCell, QAccessible::Id outside) : AnsweredByQt(qtCell), outside_(outside) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return AnsweredByQt::interface_cast(type);
  }
  // A cell is no object of its own, as Qt's is not. Qt's cache asks this as it deletes the cell, which may be
  // after Qt's own cell went.
  QObject* object() const override { return nullptr; }

  QAccessibleInterface* cellAt(int, int) const override { return QAccessible::accessibleInterface(outside_); }
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return 0; }
  int rowCount() const override { return 0; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  QAccessible::Id outside_;
};

// Qt's own interface for an item view, asked everything, with these changes: a cell the view does not have is the
// view's cell outside it instead of none; a view without columns has no children (Qt works out a cell's row by
// dividing by the number of columns); and each cell is handed out as a cell of the view.
class ItemViewWithoutMissingCells : public AnsweredByQt, public QAccessibleTableInterface {
 public:
  ItemViewWithoutMissingCells(QAbstractItemView* view, QAccessibleInterface* qtOwn)
      : AnsweredByQt(qtOwn),
        qtTable_(qtOwn->tableInterface()),
        outside_(QAccessible::registerAccessibleInterface(new CellOutsideTheView(view))) {}
  ~ItemViewWithoutMissingCells() override {
    for (QAccessible::Id cell : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(cell);
    QAccessible::deleteAccessibleInterface(outside_);
  }
  ItemViewWithoutMissingCells(const ItemViewWithoutMissingCells&) = delete;
  ItemViewWithoutMissingCells& operator=(const ItemViewWithoutMissingCells&) = delete;

  QAccessibleInterface* cellAt(int row, int column) const override {
    if (QAccessibleInterface* cell = qtTable_->cellAt(row, column)) return cellOfView(cell);
    return outside();
  }
  int childCount() const override { return qtTable_->columnCount() == 0 ? 0 : qtOwn_->childCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || qtTable_->columnCount() == 0) return nullptr;
    return cellOfView(qtOwn_->child(index));
  }
  QAccessibleInterface* childAt(int x, int y) const override { return cellOfView(qtOwn_->childAt(x, y)); }
  QAccessibleInterface* focusChild() const override { return cellOfView(qtOwn_->focusChild()); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells = qtTable_->selectedCells();
    for (QAccessibleInterface*& cell : cells) cell = cellOfView(cell);
    return cells;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child == outside()) return -1;
    if (const auto* cell = dynamic_cast<const CellOfView*>(child)) return qtOwn_->indexOfChild(cell->qtOwn());
    return qtOwn_->indexOfChild(child);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return AnsweredByQt::interface_cast(type);
  }

  QAccessibleInterface* caption() const override { return qtTable_->caption(); }
  QAccessibleInterface* summary() const override { return qtTable_->summary(); }
  int selectedCellCount() const override { return qtTable_->selectedCellCount(); }
  QString columnDescription(int column) const override { return qtTable_->columnDescription(column); }
  QString rowDescription(int row) const override { return qtTable_->rowDescription(row); }
  int selectedColumnCount() const override { return qtTable_->selectedColumnCount(); }
  int selectedRowCount() const override { return qtTable_->selectedRowCount(); }
  int columnCount() const override { return qtTable_->columnCount(); }
  int rowCount() const override { return qtTable_->rowCount(); }
  QList<int> selectedColumns() const override { return qtTable_->selectedColumns(); }
  QList<int> selectedRows() const override { return qtTable_->selectedRows(); }
  bool isColumnSelected(int column) const override { return qtTable_->isColumnSelected(column); }
  bool isRowSelected(int row) const override { return qtTable_->isRowSelected(row); }
  bool selectRow(int row) override { return qtTable_->selectRow(row); }
  bool selectColumn(int column) override { return qtTable_->selectColumn(column); }
  bool unselectRow(int row) override { return qtTable_->unselectRow(row); }
  bool unselectColumn(int column) override { return qtTable_->unselectColumn(column); }
  // Qt's interface keeps the cells it handed out by their place, and moves or drops them here; a cell of the view
  // goes with Qt's cell.
  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    qtTable_->modelChange(event);
    forgetCellsQtDropped();
  }

 private:
  QAccessibleInterface* outside() const { return QAccessible::accessibleInterface(outside_); }

  // A header or corner of the view is handed out as Qt has it: it answers no table's questions.
  QAccessibleInterface* cellOfView(QAccessibleInterface* qtCell) const {
    if (!qtCell || !qtCell->tableCellInterface() || qtCell->tableInterface()) return qtCell;
    const QAccessible::Id qtId = QAccessible::uniqueId(qtCell);
    auto known = cells_.constFind(qtId);
    if (known != cells_.constEnd()) return QAccessible::accessibleInterface(known.value());
    const QAccessible::Id cell = QAccessible::registerAccessibleInterface(new CellOfView(qtCell, outside_));
    cells_.insert(qtId, cell);
    return QAccessible::accessibleInterface(cell);
  }
  void forgetCellsQtDropped() {
    for (auto each = cells_.begin(); each != cells_.end();) {
      if (QAccessible::accessibleInterface(each.key())) {
        ++each;
        continue;
      }
      QAccessible::deleteAccessibleInterface(each.value());
      each = cells_.erase(each);
    }
  }

  // Qt's cache holds the view's interface with this one (both for the same view) and deletes both when the view
  // goes.
  QAccessibleTableInterface* qtTable_;
  QAccessible::Id outside_;
  // The cells of the view handed out, by the id of Qt's cell each answers for. Qt's tree makes a new cell for each
  // question and never drops one; those cells of the view go with the view.
  mutable QHash<QAccessible::Id, QAccessible::Id> cells_;
};

// While Qt's own interface for a view is made, this factory stands aside.
bool makingQtsItemView = false;

// Qt names its item view interfaces for these three classes, so they serve every subclass (a combo box's popup, the
// folder chooser's lists).
QAccessibleInterface* itemViewFactory(const QString& className, QObject* object) {
  if (makingQtsItemView || (className != QLatin1String("QListView") && className != QLatin1String("QTreeView") &&
                            className != QLatin1String("QTableView")))
    return nullptr;
  auto* view = qobject_cast<QAbstractItemView*>(object);
  if (!view) return nullptr;
  // Qt's interface goes into its cache for the view first; the one returned here goes in after it, and a lookup
  // for the view finds the one inserted last.
  makingQtsItemView = true;
  QAccessibleInterface* qtOwn = QAccessible::queryAccessibleInterface(view);
  makingQtsItemView = false;
  if (!qtOwn || !qtOwn->tableInterface()) return nullptr;
  return new ItemViewWithoutMissingCells(view, qtOwn);
}

}  // namespace

void installItemViewAccessibility() { QAccessible::installFactory(itemViewFactory); }

}  // namespace murvo
