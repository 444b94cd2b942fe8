#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>

#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

namespace {

// Set on a control while the focus it holds (or held last, before its window went to the back) came from keys.
constexpr const char* keyboardFocusProperty = "murvoKeyboardFocus";

bool takesTab(const QWidget& widget) {
  return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.isEnabled();
}

// A control made of parts (a combo box's field, a spin box's field) is one stop.
bool hasParts(const QWidget& widget) {
  return widget.focusProxy() || qobject_cast<const QComboBox*>(&widget) ||
         qobject_cast<const QAbstractSpinBox*>(&widget);
}

void laidOut(const QLayout& layout, std::vector<QWidget*>& ordered) {
  std::vector<QWidget*> mine;
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    if (QWidget* widget = item->widget()) mine.push_back(widget);
    else if (QLayout* inner = item->layout()) laidOut(*inner, mine);
  }
  auto* box = qobject_cast<const QBoxLayout*>(&layout);
  if (box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop))
    std::reverse(mine.begin(), mine.end());
  ordered.insert(ordered.end(), mine.begin(), mine.end());
}

// The widget's children: those of its layout in the layout's order, then the others by their place.
std::vector<QWidget*> childrenInReadingOrder(const QWidget& widget) {
  std::vector<QWidget*> ordered;
  if (widget.layout()) laidOut(*widget.layout(), ordered);
  std::erase_if(ordered, [&](QWidget* child) { return child->parentWidget() != &widget; });
  std::vector<QWidget*> floating;
  for (QObject* object : widget.children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child && !child->isWindow() && std::find(ordered.begin(), ordered.end(), child) == ordered.end())
      floating.push_back(child);
  }
  std::stable_sort(floating.begin(), floating.end(), [](const QWidget* a, const QWidget* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  ordered.insert(ordered.end(), floating.begin(), floating.end());
  return ordered;
}

void collect(const QWidget& widget, std::vector<QWidget*>& stops) {
  for (QWidget* child : childrenInReadingOrder(widget)) {
    if (child->isHidden()) continue;
    if (qobject_cast<QAbstractScrollArea*>(child)) {
      std::size_t before = stops.size();
      collect(*child, stops);
      if (stops.size() == before && takesTab(*child)) stops.push_back(child);
      continue;
    }
    if (takesTab(*child)) {
      stops.push_back(child);
      if (hasParts(*child)) continue;
    }
    collect(*child, stops);
  }
}

// The stop that holds the focus of `focused`: the widget itself, or the control it is a part of.
std::optional<std::size_t> stopHolding(const std::vector<QWidget*>& stops, QWidget* focused) {
  for (; focused; focused = focused->parentWidget()) {
    auto found = std::find(stops.begin(), stops.end(), focused);
    if (found != stops.end()) return static_cast<std::size_t>(found - stops.begin());
    if (focused->isWindow()) break;
  }
  return std::nullopt;
}

bool inRow(const QWidget& stop, const QWidget& row) { return &stop == &row || row.isAncestorOf(&stop); }

// How far `control`, shown in `area`, lies under a widget that floats over the foot of the list from outside it (the
// wide panel's toolbar over its sheets): one stacked above the list, or above a widget holding it, in the lower half
// of the list's view.
int coveredFoot(const QScrollArea& area, const QWidget& control) {
  const QWidget* window = control.window();
  QRect shown(control.mapTo(window, QPoint(0, 0)), control.size());
  int viewMiddle = area.viewport()->mapTo(window, QPoint(0, area.viewport()->height() / 2)).y();
  int covered = 0;
  for (const QWidget* holder = &area; holder != window && holder->parentWidget(); holder = holder->parentWidget()) {
    const QObjectList& siblings = holder->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(holder) + 1; i < siblings.size(); ++i) {
      auto* floating = qobject_cast<const QWidget*>(siblings[i]);
      if (!floating || floating->isWindow() || !floating->isVisible()) continue;
      QRect over(floating->mapTo(window, QPoint(0, 0)), floating->size());
      if (over.top() > viewMiddle && over.intersects(shown))
        covered = std::max(covered, shown.bottom() - over.top() + 1);
    }
  }
  return covered;
}

// The control takes the focus as a key gives it, and the lists it lies in scroll to show it, clear of what floats
// over their foot: a ring under the toolbar would not be seen.
void giveFocus(QWidget& control, Qt::FocusReason reason) {
  control.setProperty(keyboardFocusProperty, true);
  control.setFocus(reason);
  for (QWidget* up = control.parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    if (!area) continue;
    area->ensureWidgetVisible(&control, 0, 0);
    if (int covered = coveredFoot(*area, control)) {
      constexpr int gap = 4;  // between the ring and what floats below it
      // A control taller than the room above keeps its top in view.
      int roomAbove = control.mapTo(area->viewport(), QPoint(0, 0)).y();
      QScrollBar* bar = area->verticalScrollBar();
      bar->setValue(bar->value() + std::min(covered + gap, std::max(roomAbove, 0)));
    }
  }
}

}  // namespace

std::vector<QWidget*> tabStops(const QWidget& root) {
  std::vector<QWidget*> stops;
  collect(root, stops);
  return stops;
}

bool moveFocusInReadingOrder(const QWidget& root, bool next) {
  std::vector<QWidget*> stops = tabStops(root);
  std::optional<std::size_t> current = stopHolding(stops, QApplication::focusWidget());
  if (!current) return false;
  std::size_t count = stops.size();
  QWidget* target = stops[next ? (*current + 1) % count : (*current + count - 1) % count];
  giveFocus(*target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

FocusPlace::FocusPlace(QWidget& root, const QWidget* rows, KeptFocus kept, RowKey rowKey)
    : root_(&root), rows_(rows), rowKey_(std::move(rowKey)) {
  QWidget* focused = root.window()->focusWidget();
  if (!focused || !root.isAncestorOf(focused)) return;
  if (kept == KeptFocus::keys && !showsFocusRing(*focused)) return;
  std::vector<QWidget*> stops = tabStops(root);
  std::optional<std::size_t> holding = stopHolding(stops, focused);
  if (!holding) return;
  auto at = stops.begin() + static_cast<std::ptrdiff_t>(*holding);
  focused_ = focused;
  fromKeys_ = focusCameFromKeys(*focused);
  index_ = *holding;
  for (QWidget* row = focused; rows && row && row != &root; row = row->parentWidget())
    if (row->parentWidget() == rows) row_ = row;
  if (!row_) return;
  if (rowKey_) key_ = rowKey_(*row_);
  auto first = std::find_if(stops.begin(), stops.end(), [&](const QWidget* stop) { return inRow(*stop, *row_); });
  indexInRow_ = static_cast<std::size_t>(at - first);
}

// The row shown for what the focus's row stood for, when that row went; none while it is still there.
const QWidget* FocusPlace::successorRow() const {
  if (key_.empty() || !rows_ || (row_ && row_->isVisibleTo(root_))) return nullptr;
  for (QObject* child : rows_->children()) {
    auto* row = qobject_cast<QWidget*>(child);
    if (row && row != row_ && row->isVisibleTo(root_) && rowKey_(*row) == key_) return row;
  }
  return nullptr;
}

void FocusPlace::restore() const {
  if (!root_ || index_ == noPlace) return;
  if (focused_ && focused_->isVisibleTo(root_) && root_->window()->focusWidget() == focused_) return;
  std::vector<QWidget*> stops = tabStops(*root_);
  const QWidget* successor = successorRow();
  const QWidget* row = successor ? successor : row_ && row_->isVisibleTo(root_) ? row_.data() : nullptr;
  std::vector<QWidget*> rowStops;
  if (row)
    std::copy_if(stops.begin(), stops.end(), std::back_inserter(rowStops),
                 [&](const QWidget* stop) { return inRow(*stop, *row); });
  const std::vector<QWidget*>& among = rowStops.empty() ? stops : rowStops;
  std::size_t index = rowStops.empty() ? index_ : successor ? 0 : indexInRow_;
  if (among.empty()) return;
  QWidget* place = among[std::min(index, among.size() - 1)];
  // As the focus was given: with the ring of the keys, or as a program's choice, which shows none.
  if (fromKeys_) focusByKeyboard(*place);
  else place->setFocus(Qt::OtherFocusReason);
}

void closeWindowOnEscapeOrCtrlW(QWidget& content, std::function<void()> close) {
  if (!close) close = [&content] { content.window()->close(); };
  for (QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    new QShortcut(keys, &content, close, Qt::WindowShortcut);
}

namespace {

// Qt asks the focus widget whether it wants a key before it runs a shortcut of that key: a field that wants it
// takes it as a key press.
class EscapeClaim : public QObject {
 public:
  EscapeClaim(QWidget& field, std::function<bool()> answers) : QObject(&field), answers_(std::move(answers)) {
    field.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && answers_())
      event->accept();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool()> answers_;
};

}  // namespace

void answerEscapeBeforeTheWindow(QWidget& field, std::function<bool()> answers) {
  new EscapeClaim(field, std::move(answers));
}

void focusByKeyboard(QWidget& control) { giveFocus(control, Qt::TabFocusReason); }

void tabToChosenSegment(const QWidget& row, const QList<QAbstractButton*>& segments) {
  QWidget* focused = QApplication::focusWidget();
  bool chosen =
      std::any_of(segments.begin(), segments.end(), [](const QAbstractButton* each) { return each->isChecked(); });
  if (!chosen || (focused && row.isAncestorOf(focused))) return;
  for (QAbstractButton* segment : segments) {
    Qt::FocusPolicy policy = segment->focusPolicy();
    segment->setFocusPolicy(segment->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                 : Qt::FocusPolicy(policy & ~Qt::TabFocus));
  }
}

void noteFocusReason(QWidget& control, Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      control.setProperty(keyboardFocusProperty, true);
      break;
    // A screen reader's "grab focus" reaches the control as a program's focus. While a reader listens, that is where
    // it told the user the focus is, as the keys would have put it.
    case Qt::OtherFocusReason:
      control.setProperty(keyboardFocusProperty, control.hasFocus() && QAccessible::isActive());
      break;
    // The window going to the back and coming again, or a menu over it, leaves the ring as it was.
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
      break;
    default:
      control.setProperty(keyboardFocusProperty, false);
      break;
  }
  control.update();
}

bool focusCameFromKeys(const QWidget& control) { return control.property(keyboardFocusProperty).toBool(); }

bool showsFocusRing(const QWidget& control) { return control.hasFocus() && focusCameFromKeys(control); }

void drawFocusRing(QPainter& painter, const QWidget& control, const QRectF& rect, qreal radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Theme::of(&control).link, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
  painter.restore();
}

}  // namespace murvo
