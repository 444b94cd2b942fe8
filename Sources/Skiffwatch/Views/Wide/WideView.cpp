#include "Skiffwatch/Views/Wide/WideView.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WindowHandles.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Sheets/CalendarSheet.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsSheet.hpp"
#include "Skiffwatch/Views/Sheets/TerminalsSheet.hpp"
#include "Skiffwatch/Views/Sheets/TodaySheet.hpp"
#include "Skiffwatch/Views/Sheets/UsageSheet.hpp"
#include "Skiffwatch/Views/Strip/NarrowView.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "Skiffwatch/Views/Wide/WideControls.hpp"
#include "Skiffwatch/Views/Wide/WideHeader.hpp"

namespace murvo {

namespace {

constexpr int toolbarInset = 10;
constexpr int toastSideInset = 16;
constexpr int toastBottomInset = 48;
constexpr qreal gripOpacity = 0.6;

// The row under the header: 14 left, 10 right and 8 below.
QWidget* padded(QWidget* content = nullptr) {
  auto row = new QWidget;
  auto layout = new QVBoxLayout(row);
  layout->setContentsMargins(14, 0, 10, 8);
  if (content) layout->addWidget(content);
  return row;
}

// Made in its place, a view takes the panel's palette and fonts as it is made, not once more when it is placed.
QWidget* sheetView(const ModelParts& parts, Sheet sheet, QWidget* parent) {
  switch (sheet) {
    case Sheet::projects:
      return new ProjectsSheet(parts, nullptr, parent);
    case Sheet::terminals:
      return new TerminalsSheet(parts, parent);
    case Sheet::today:
      return new TodaySheet(parts.history, nullptr, parent);
    case Sheet::calendar:
      return new CalendarSheet(parts.panel, parts.history, Workspace::desktop(), parent);
    case Sheet::usage:
      return new UsageSheet(parts.history, parent);
  }
  return nullptr;  // every sheet has its case above
}

}  // namespace

WideView::WideView(const ModelParts& parts, QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      header_(new WideHeader(parts.projects, parts.panel, parts.history)),
      picker_(new SheetPicker(parts.panel)),
      sheets_(new QStackedWidget),
      toast_(new ToastView(this)),
      toolbar_(new Toolbar(parts, false, this)),
      grip_(new ResizeGrip(this, gripOpacity)) {
  setMinimumSize(minimum);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  column->addWidget(padded(picker_));
  machineRow_ = padded(new MachineFilterBar(parts.machines, parts.panel, parts.remote));
  column->addWidget(machineRow_);
  searchRow_ = padded();
  column->addWidget(searchRow_);
  column->addWidget(new Hairline);
  // Only the tab on show is made now, so the first frame waits for it alone; the others when first chosen.
  for (std::size_t i = 0; i < std::size(allSheets); ++i) sheets_->addWidget(new QWidget);
  column->addWidget(sheets_, 1);

  new SignalEdge(parts, this);

  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    if (value == sheet || value == searchVisible || value == config) refresh();
    if (value == toast) toast_->setText(parts_.panel.toast());
    if (value == toast || value == menuInPanel) placeFloating();
  });
  refresh();
  toast_->setText(parts_.panel.toast(), false);  // a toast shown before this panel was made is simply there
}

QWidget* WideView::currentSheetView() const { return sheets_->currentWidget(); }

void WideView::refresh() {
  bool searching = showsSearchField(parts_.panel.searchVisible(), parts_.panel.sheet());
  if (searching && !search_) {
    // Most panels never open the search: its field is made when it first shows.
    search_ = new SearchField(parts_.panel, searchRow_);
    searchRow_->layout()->addWidget(search_);
  }
  if (searching && searchRow_->isHidden()) focusBeforeSearch_ = window()->focusWidget();
  bool closedWithTheKeys = !searching && search_ && search_->isAncestorOf(window()->focusWidget());
  searchRow_->setVisible(searching);
  if (closedWithTheKeys) giveFocusBackAfterSearch();
  machineRow_->setVisible(showsMachineFilter(parts_.machines.multiple(), parts_.panel.sheet()));
  showSheet(parts_.panel.sheet());
}

// The search closed while its field had the keyboard (Escape): the keys go back to the control they were on when it
// opened (its button, or the control where Ctrl+F was pressed), or to the search's button when that control went
// with the list the search replaced, instead of to whichever control follows the field.
void WideView::giveFocusBackAfterSearch() {
  QWidget* back = focusBeforeSearch_ && focusBeforeSearch_->isVisibleTo(this) ? focusBeforeSearch_.data()
                                                                              : toolbar_->button(ToolCommand::search);
  if (back) focusByKeyboard(*back);
}

void WideView::showSheet(Sheet sheet) {
  auto index = static_cast<std::size_t>(sheet);
  if (!built_[index]) {
    QWidget* placeholder = sheets_->widget(static_cast<int>(index));
    QWidget* view = sheetView(parts_, sheet, sheets_);
    // A tab with no controls on show is one Tab stop, its scroll area: it reads as the tab.
    view->setAccessibleName(qtext(label(sheet)));
    sheets_->insertWidget(static_cast<int>(index), view);
    sheets_->removeWidget(placeholder);
    delete placeholder;
    built_[index] = true;
  }
  sheets_->setCurrentIndex(static_cast<int>(index));
}

void WideView::placeFloating() {
  int toastWidth = width() - 2 * toastSideInset;
  int toastHeight = toast_->heightForWidth(toastWidth);
  toast_->setGeometry(toastSideInset, height() - toastBottomInset - toastHeight, toastWidth, toastHeight);
  QSize bar = toolbar_->sizeHint();
  toolbar_->setGeometry(width() - toolbarInset - bar.width(), height() - toolbarInset - bar.height(), bar.width(),
                        bar.height());
  grip_->move(width() - ResizeGrip::side, height() - ResizeGrip::side);
  toolbar_->raise();
  toast_->raise();
  grip_->raise();
}

void WideView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloating();
}

void WideView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::of(this).bg);
}

RootView::RootView(const ModelParts& parts, std::optional<ColorScheme> fixedScheme, QWidget* parent)
    : QWidget(parent), parts_(parts), fixedScheme_(fixedScheme) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::mode) showMode();
    if (value == ModelValue::language) build();
  });
}

// The whole tree is made anew for a language: every text is built in it, and view-local state (an open
// popover) starts afresh. The old tree goes once the event that changed the language is done. The tab or the strip's
// tiles are scrolled as far as they were, so that the rows in view stay. A field that had the keyboard has it again in
// the new tree, so that what the user types goes on to land where it did; a control the keys had chosen passes the
// focus to the control at its place in the new tree. Both hold for the focus the panel keeps while another window (the
// settings, where the language is chosen) has the keyboard: it is the panel's again when the panel comes back.
void RootView::build() {
  QString focusedField;
  std::optional<std::size_t> keysStop;
  int scrolled = 0;
  if (themed_) {
    focusedField = focusedFieldName();
    keysStop = keysFocusPlace();
    if (QScrollBar* bar = shownScrollBar()) scrolled = bar->value();
    themed_->hide();
    themed_->deleteLater();
  }
  surface_ = new QWidget;
  auto holder = new QVBoxLayout(surface_);
  holder->setContentsMargins(0, 0, 0, 0);
  themed_ = new Themed(surface_, fixedScheme_);
  layout()->addWidget(themed_);
  wide_ = nullptr;
  narrow_ = nullptr;
  showMode();
  if (scrolled > 0) scrollShown(scrolled);
  if (!focusedField.isEmpty()) focusField(focusedField);
  if (keysStop) focusStop(*keysStop);
}

// The vertical scroll bar of what the panel shows: the wide panel's tab or the strip's column of tiles.
QScrollBar* RootView::shownScrollBar() const {
  if (narrow_) return narrow_->tileColumn()->verticalScrollBar();
  auto* sheet = wide_ ? qobject_cast<QAbstractScrollArea*>(wide_->currentSheetView()) : nullptr;
  return sheet ? sheet->verticalScrollBar() : nullptr;
}

// What the panel shows is scrolled to `offset` once its content is laid out high enough for it. The wait ends early
// when the user scrolls or the list changes, as the offset would then no longer show the same rows.
void RootView::scrollShown(int offset) {
  QScrollBar* bar = shownScrollBar();
  if (!bar) return;
  bar->setValue(offset);
  if (bar->value() == offset) return;
  auto waiting = new QObject(bar);
  auto stop = [bar, waiting, &model = parts_.view.model] {
    bar->disconnect(waiting);
    model.disconnect(waiting);
    waiting->deleteLater();
  };
  connect(bar, &QScrollBar::rangeChanged, waiting, [bar, offset, stop] {
    bar->setValue(offset);
    if (bar->value() == offset) stop();
  });
  connect(bar, &QScrollBar::actionTriggered, waiting, stop);
  connect(&parts_.view.model, &ModelContext::changed, waiting, [stop](ModelValue value) {
    if (value == ModelValue::items) stop();
  });
}

// Where the control with the keys' focus stands among the tree's Tab stops; none when no control has it.
std::optional<std::size_t> RootView::keysFocusPlace() const {
  QWidget* focused = window()->focusWidget();
  if (!focused || !themed_->isAncestorOf(focused) || !focusCameFromKeys(*focused)) return std::nullopt;
  std::vector<QWidget*> stops = tabStops(*themed_);
  auto at = std::find(stops.begin(), stops.end(), focused);
  if (at == stops.end()) return std::nullopt;
  return static_cast<std::size_t>(at - stops.begin());
}

// The stop at this place in the new tree takes the keys' focus, once the tree is laid out.
void RootView::focusStop(std::size_t place) {
  QTimer::singleShot(0, themed_, [themed = themed_, place] {
    std::vector<QWidget*> stops = tabStops(*themed);
    if (!stops.empty()) focusByKeyboard(*stops[std::min(place, stops.size() - 1)]);
  });
}

// The object name of the text field in the tree that has the keyboard; empty when none has it.
QString RootView::focusedFieldName() const {
  auto* field = qobject_cast<QLineEdit*>(window()->focusWidget());
  return field && themed_->isAncestorOf(field) ? field->objectName() : QString();
}

// The shown field of this name takes the keyboard, once the new tree is laid out.
void RootView::focusField(const QString& name) {
  QTimer::singleShot(0, themed_, [themed = themed_, name] {
    for (QLineEdit* field : themed->findChildren<QLineEdit*>(name)) {
      if (field->isVisible()) return field->setFocus(Qt::OtherFocusReason);
    }
  });
}

bool RootView::focusNextPrevChild(bool next) {
  return moveFocusInReadingOrder(*this, next) || QWidget::focusNextPrevChild(next);
}

void RootView::takeKeyboard() {
  QWidget* focused = focusWidget();
  bool chosen = focused && (focusCameFromKeys(*focused) || focused->testAttribute(Qt::WA_InputMethodEnabled));
  if (chosen && focused->isVisible()) return focusByKeyboard(*focused);
  std::vector<QWidget*> stops = tabStops(*this);
  if (!stops.empty()) focusByKeyboard(*stops.front());
}

// The view of the other mode takes the place of the one shown. The keys' focus in the view that goes (on its mode
// button, which the keys pressed) passes to the new view's mode button, which switches back, instead of to nothing.
void RootView::showMode() {
  bool narrowMode = parts_.panel.mode() == PanelMode::narrow;
  if (narrowMode == (narrow_ != nullptr) && (wide_ || narrow_)) return;
  bool keysInView = keysFocusPlace().has_value();
  for (QWidget* old : {static_cast<QWidget*>(wide_), static_cast<QWidget*>(narrow_)}) {
    if (!old) continue;
    old->hide();
    old->deleteLater();
  }
  wide_ = nullptr;
  narrow_ = nullptr;
  QWidget* view;
  if (narrowMode) {
    view = narrow_ = new NarrowView(parts_, surface_);
  } else {
    view = wide_ = new WideView(parts_, surface_);
  }
  surface_->layout()->addWidget(view);
  // Only into a surface on screen: one not shown yet shows the view with it, and showing it now would lay the whole
  // view out before the surface has its size.
  if (view->isHidden()) view->show();
  if (keysInView) focusModeButton();
}

void RootView::focusModeButton() {
  Toolbar* toolbar = narrow_ ? narrow_->toolbar() : wide_->toolbar();
  ToolButton* button = toolbar->button(narrow_ ? ToolCommand::wideMode : ToolCommand::narrowMode);
  if (button && !button->isHidden()) focusByKeyboard(*button);
}

}  // namespace murvo
