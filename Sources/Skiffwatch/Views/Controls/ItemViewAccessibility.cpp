#include "Skiffwatch/Views/Controls/ItemViewAccessibility.hpp"

#include <QAbstractItemView>
#include <QAccessible>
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

// Qt's own interface for an item view, asked everything, with one change: a cell the view does not have is the
// view's cell outside it instead of none.
class ItemViewWithoutMissingCells : public QAccessibleInterface, public QAccessibleTableInterface {
 public:
  ItemViewWithoutMissingCells(QAbstractItemView* view, QAccessibleInterface* qtOwn)
      : qtOwn_(qtOwn),
        qtTable_(qtOwn->tableInterface()),
        outside_(QAccessible::registerAccessibleInterface(new CellOutsideTheView(view))) {}
  ~ItemViewWithoutMissingCells() override { QAccessible::deleteAccessibleInterface(outside_); }
  ItemViewWithoutMissingCells(const ItemViewWithoutMissingCells&) = delete;
  ItemViewWithoutMissingCells& operator=(const ItemViewWithoutMissingCells&) = delete;

  QAccessibleInterface* cellAt(int row, int column) const override {
    if (QAccessibleInterface* cell = qtTable_->cellAt(row, column)) return cell;
    return outside();
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child == outside()) return -1;
    return qtOwn_->indexOfChild(child);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return qtOwn_->interface_cast(type);
  }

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
  QString text(QAccessible::Text t) const override { return qtOwn_->text(t); }
  void setText(QAccessible::Text t, const QString& text) override { qtOwn_->setText(t, text); }
  QRect rect() const override { return qtOwn_->rect(); }
  QAccessible::Role role() const override { return qtOwn_->role(); }
  QAccessible::State state() const override { return qtOwn_->state(); }
  QColor foregroundColor() const override { return qtOwn_->foregroundColor(); }
  QColor backgroundColor() const override { return qtOwn_->backgroundColor(); }
  void virtual_hook(int id, void* data) override { qtOwn_->virtual_hook(id, data); }

  QAccessibleInterface* caption() const override { return qtTable_->caption(); }
  QAccessibleInterface* summary() const override { return qtTable_->summary(); }
  int selectedCellCount() const override { return qtTable_->selectedCellCount(); }
  QList<QAccessibleInterface*> selectedCells() const override { return qtTable_->selectedCells(); }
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
  // Qt's interface keeps the cells it handed out by their place, and moves or drops them here.
  void modelChange(QAccessibleTableModelChangeEvent* event) override { qtTable_->modelChange(event); }

 private:
  QAccessibleInterface* outside() const { return QAccessible::accessibleInterface(outside_); }

  // Qt's cache holds it with this interface (both for the same view) and deletes both when the view goes.
  QAccessibleInterface* qtOwn_;
  QAccessibleTableInterface* qtTable_;
  QAccessible::Id outside_;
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
