#include "Skiffwatch/Views/Detached/DetachedProjectView.hpp"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindowControls.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr int columnSpacing = 6;
constexpr int headerSpacing = 7;
constexpr int detachedHeaderHeight = 18;
constexpr int controlSide = 18;
constexpr int detachedBarHeight = 4;
// How far the pointer moves on the content before the window follows it.
constexpr int dragDistance = 2;
constexpr std::chrono::milliseconds metaPeriod{30000};
// The full card's corner: the controls padded 4 on a card of radius 6, itself 4 in from the corner; the pin badge
// 8 in from it.
constexpr int cornerPadding = 4;
constexpr qreal cornerRadius = 6;
constexpr int pinBadgeInset = 8;

IconButton* control(SymbolView* symbol, const QString& help, Action action) {
  auto button = new IconButton(controlSide, symbol, std::move(action));
  button->setFixedSize(controlSide, controlSide);
  button->setHelp(help);
  return button;
}

// A part of the content that the mode no longer shows: it goes once the event being handled is done, as that
// event may come from inside it (a button of the card, a row of the list).
template <class Part>
void discard(Part*& part) {
  if (!part) return;
  part->hide();
  part->deleteLater();
  part = nullptr;
}

QWidget* makePinBadge() {
  auto badge = new SymbolView("pin.fill", 9, &Theme::indigo);
  badge->setToolTip(qtext(Detached::pinHelp(true)));
  return badge;
}

}  // namespace

DetachedControls::DetachedControls(DetachedProjectView& view, DetachedWindowControls& windows,
                                   const std::string& path) {
  auto buttons = row(this, 2);
  modeSymbol_ = new SymbolView(Detached::modeSymbol(std::nullopt), 10.5, &Theme::fg3);
  modeButton_ = control(modeSymbol_, qtext("Ansicht wechseln", "Change view"), [this, &view] {
    QMenu* menu = view.modeMenu(&view);
    menu->popup(modeButton_->mapToGlobal(QPoint(0, modeButton_->height())));
  });
  pinSymbol_ = new SymbolView("pin", 10.5, &Theme::fg3);
  pin_ = control(pinSymbol_, {}, [&windows, path] { windows.togglePin(path); });
  close_ = control(new SymbolView("xmark", 10, &Theme::fg3), qtext("Schließen", "Close"),
                   [&windows, path] { windows.close(path); });
  for (QWidget* button :
       {static_cast<QWidget*>(modeButton_), static_cast<QWidget*>(pin_), static_cast<QWidget*>(close_)})
    buttons->addWidget(button, 0, Qt::AlignVCenter);
}

void DetachedControls::setState(std::optional<DetachedMode> mode, bool pinned) {
  modeSymbol_->setName(Detached::modeSymbol(mode));
  pinSymbol_->setName(pinned ? "pin.fill" : "pin");
  pinSymbol_->setColor(pinned ? &Theme::indigo : &Theme::fg3);
  pin_->setHelp(qtext(Detached::pinHelp(pinned)));
}

CardCornerOverlay::CardCornerOverlay(DetachedProjectView& view, DetachedWindowControls& windows,
                                     const std::string& path)
    : QWidget(&view), controls_(new DetachedControls(view, windows, path)), pinBadge_(makePinBadge()) {
  auto layout = row(this, 0);
  layout->addWidget(controls_);
  layout->addWidget(pinBadge_);
}

void CardCornerOverlay::setState(std::optional<DetachedMode> mode, bool pinned, bool controlsShown) {
  controlsShown_ = controlsShown;
  controls_->setState(mode, pinned);
  controls_->setVisible(controlsShown);
  pinBadge_->setVisible(!controlsShown && pinned);
  layout()->setContentsMargins(QMargins() + (controlsShown ? cornerPadding : 0));
  adjustSize();
  update();
}

// The plate hides what the card's header shows beneath it. The card colour is translucent in dark, so the plate
// lies on the window's own background made opaque.
void CardCornerOverlay::paintEvent(QPaintEvent*) {
  if (!controlsShown_) return;
  const Theme& t = Theme::of(this);
  QColor window = t.pop;
  window.setAlphaF(1);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), cornerRadius, window);
  Shapes::fillRounded(painter, QRectF(rect()), cornerRadius, t.card);
}

DetachedProjectView::DetachedProjectView(DetachedWindowControls& windows, std::string path, QWidget* parent)
    : QWidget(parent),
      windows_(windows),
      parts_(*windows.model()),
      path_(std::move(path)),
      drag_(dragDistance),
      column_(new QVBoxLayout(this)),
      metaTimer_(new QTimer(this)) {
  column_->setSpacing(columnSpacing);
  buildMissingRow();
  buildHeader();
  buildProgress();
  todoHolder_ = new QVBoxLayout;
  todoHolder_->setContentsMargins(0, 0, 0, 0);
  column_->addLayout(todoHolder_);
  cardHolder_ = new QVBoxLayout;
  cardHolder_->setContentsMargins(0, 0, 0, 0);
  column_->addLayout(cardHolder_);
  column_->addStretch();
  corner_ = new CardCornerOverlay(*this, windows_, path_);

  closeWindowOnEscapeOrCtrlW(*this, [this] { windows_.close(path_); });

  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::items) refresh();
  });
  connect(&windows_, &DetachedWindowControls::entriesChanged, this, &DetachedProjectView::refresh);
  metaTimer_->setInterval(metaPeriod);
  connect(metaTimer_, &QTimer::timeout, this, &DetachedProjectView::refreshMeta);
  metaTimer_->start();
  refresh();
}

const ProjectItem* DetachedProjectView::item() const {
  const std::vector<ProjectItem>& items = parts_.projects.items();
  auto found = std::find_if(items.begin(), items.end(), [&](const ProjectItem& i) { return i.path == path_; });
  return found == items.end() ? nullptr : &*found;
}

IconButton* DetachedProjectView::pinButton() const { return controls_->pinButton(); }

IconButton* DetachedProjectView::closeButton() const { return controls_->closeButton(); }

void DetachedProjectView::buildMissingRow() {
  missing_ = new QWidget;
  auto layout = row(missing_, 8);
  std::string folder = path_.substr(path_.find_last_of('/') + 1);
  auto name = new TextLabel(qtext(folder));
  name->setFont(Fonts::system(12.5, QFont::Medium));
  layout->addWidget(name, 0, Qt::AlignVCenter);
  auto gone = new TextLabel(qtext("nicht mehr in der Liste", "no longer in the list"), &Theme::fg3);
  gone->setFont(Fonts::system(11.5));
  layout->addWidget(gone, 0, Qt::AlignVCenter);
  layout->addStretch();
  layout->addSpacing(4);
  layout->addWidget(
      control(new SymbolView("xmark", 10, &Theme::fg3), qtext("Schließen", "Close"), [this] { windows_.close(path_); }),
      0, Qt::AlignVCenter);
  column_->addWidget(missing_);
}

void DetachedProjectView::buildHeader() {
  header_ = new QWidget;
  header_->setMinimumHeight(detachedHeaderHeight);
  auto layout = row(header_, headerSpacing);
  glyph_ = new StateGlyph(GlyphKind::paused, 8);
  layout->addWidget(glyph_, 0, Qt::AlignVCenter);
  name_ = new ElidedText(Qt::ElideMiddle, 12.5, std::nullopt);
  layout->addWidget(name_, 1, Qt::AlignVCenter);
  layout->addWidget(new MachineBadge(parts_.machines, parts_.remote, path_, true), 0, Qt::AlignVCenter);
  layout->addSpacing(4);
  controls_ = new DetachedControls(*this, windows_, path_);
  layout->addWidget(controls_, 0, Qt::AlignVCenter);
  meta_ = new TextLabel;
  meta_->setFont(Fonts::system(10.5, QFont::DemiBold));
  layout->addWidget(meta_, 0, Qt::AlignVCenter);
  pinBadge_ = makePinBadge();
  layout->addWidget(pinBadge_, 0, Qt::AlignVCenter);
  column_->addWidget(header_);
}

void DetachedProjectView::buildProgress() {
  progressRow_ = new QWidget;
  auto layout = row(progressRow_, 8);
  bar_ = new ProgressBar(detachedBarHeight, &Theme::indigo);
  layout->addWidget(bar_, 1, Qt::AlignVCenter);
  progressLabel_ = new TextLabel({}, &Theme::fg3);
  progressLabel_->setFont(Fonts::system(10.5));
  layout->addWidget(progressLabel_, 0, Qt::AlignVCenter);
  column_->addWidget(progressRow_);
  step_ = new ElidedText(Qt::ElideRight, 11.5, &Theme::fg2);
  column_->addWidget(step_);
}

void DetachedProjectView::refresh() {
  // A control that goes or hides (the project left the list, the mode changed, a session ended) passes the focus
  // to its place: within its part of the window (the header, the card, the card's corner) while that part is there.
  FocusPlace focus(*this, this, KeptFocus::any);
  const ProjectItem* project = item();
  std::optional<DetachedEntry> entry = windows_.entry(path_);
  std::optional<DetachedMode> mode = entry ? std::optional(entry->mode) : std::nullopt;
  bool pinned = entry && entry->pinned;
  bool full = mode == DetachedMode::full;
  column_->setContentsMargins(full ? 6 : 12, full ? 6 : 9, full ? 6 : 12, full ? 6 : 9);
  setFixedWidth(Detached::width(mode));

  missing_->setVisible(!project);
  header_->setVisible(project && !full);
  if (project) {
    glyph_->setKind(glyphKind(project->displayState()));
    name_->setFont(Fonts::system(12.5, Detached::strongName(*project) ? QFont::DemiBold : QFont::Medium));
    name_->setFullText(qtext(project->name));
  }
  controls_->setState(mode, pinned);
  bool controls = controlsShown();
  controls_->setVisible(controls);
  meta_->setVisible(!controls);
  pinBadge_->setVisible(!controls && pinned);
  refreshMeta();

  Detached::ProgressLook progress = project && !full ? Detached::progress(*project, mode) : Detached::ProgressLook{};
  progressRow_->setVisible(progress.percent.has_value());
  if (progress.percent) bar_->setPercent(*progress.percent);
  progressLabel_->setText(qtext(progress.label));
  step_->setVisible(progress.step.has_value());
  step_->setFullText(qtext(progress.step.value_or("")));
  showTodos(project, project && mode == DetachedMode::todos);
  showCard(project, project && full);
  corner_->setState(mode, pinned, controls);
  placeCorner();
  focus.restore();
  windows_.contentChanged(path_);
}

void DetachedProjectView::refreshMeta() {
  const ProjectItem* project = item();
  if (!project) return;
  meta_->setText(qtext(Detached::meta(*project, parts_.view.now())));
  meta_->setColor(Detached::metaColor(*project));
}

// The section is kept while the mode shows it, so that what is being typed into its field stays; a long list
// scrolls at a fixed height.
void DetachedProjectView::showTodos(const ProjectItem* project, bool shown) {
  if (!shown) {
    if (todoScroll_) todos_ = nullptr;  // it goes with the scroll view that holds it
    discard(todoScroll_);
    discard(todos_);
    return;
  }
  if (!todos_) {
    todos_ = new TodoSection(parts_.projectActions);
    todos_->keepDraftIn(parts_.panel);
    todoHolder_->addWidget(todos_);
  }
  todos_->setItem(*project);
  bool scrolls = project->status && project->status->todos.size() >= Detached::scrollingTodos;
  if (scrolls && !todoScroll_) {
    todoHolder_->removeWidget(todos_);
    todoScroll_ = new QScrollArea;
    todoScroll_->setFrameShape(QFrame::NoFrame);
    todoScroll_->setWidgetResizable(true);
    todoScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    todoScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    todoScroll_->setFixedHeight(Detached::todoListHeight);
    todoScroll_->viewport()->setAutoFillBackground(false);
    todoScroll_->setWidget(todos_);
    todos_->setAutoFillBackground(false);
    todoHolder_->addWidget(todoScroll_);
  } else if (!scrolls && todoScroll_) {
    todoScroll_->takeWidget();
    discard(todoScroll_);
    todoHolder_->addWidget(todos_);
    todos_->show();
  }
}

// The panel's card of the project, as a copy: no detach button, no drag out.
void DetachedProjectView::showCard(const ProjectItem* project, bool shown) {
  if (!shown) return discard(card_);
  if (!card_) {
    card_ = new ProjectRow(parts_, *project, true);
    cardHolder_->addWidget(card_);
    return;
  }
  card_->setItem(*project);
}

void DetachedProjectView::placeCorner() {
  corner_->setVisible(card_ != nullptr);
  if (!card_) return;
  // The card fills the view inside its margins.
  QRect card = rect().marginsRemoved(column_->contentsMargins());
  int inset = corner_->pinBadge()->isVisibleTo(corner_) ? pinBadgeInset : cornerPadding;
  corner_->move(card.right() + 1 - inset - corner_->width(), card.top() + inset);
  corner_->raise();
}

QMenu* DetachedProjectView::modeMenu(QWidget* parent) {
  auto menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu held the pointer, and the window may have changed its size since: no leave came meanwhile.
  connect(menu, &QMenu::aboutToHide, this,
          [this] { QTimer::singleShot(0, this, &DetachedProjectView::followPointer); });
  std::optional<DetachedEntry> entry = windows_.entry(path_);
  DetachedMode current = entry ? entry->mode : DetachedMode::mini;
  qreal ratio = devicePixelRatioF();
  QColor ink = palette().color(QPalette::WindowText);
  for (DetachedMode mode : allDetachedModes) {
    std::string symbol = mode == current ? "checkmark" : Detached::modeSymbol(mode);
    menu->addAction(QIcon(Symbols::pixmap(symbol, 12, ink, ratio)), qtext(Detached::modeTitle(mode)),
                    [this, mode] { windows_.setMode(path_, mode); });
  }
  menu->addSeparator();
  menu->addAction(qtext(Detached::pinMenuTitle(entry && entry->pinned)), [this] { windows_.togglePin(path_); });
  menu->addAction(qtext("Schließen", "Close"), [this] { windows_.close(path_); });
  return menu;
}

void DetachedProjectView::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), Detached::cornerRadius, t.pop);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), Detached::cornerRadius, t.edge, 0.5);
}

void DetachedProjectView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCorner();
  if (hover_) followPointer();  // a window that shrank away from the pointer hears no leave
}

bool DetachedProjectView::pointerOver() const { return rect().contains(mapFromGlobal(QCursor::pos())); }

void DetachedProjectView::followPointer() {
  bool over = pointerOver();
  if (over == hover_) return;
  hover_ = over;
  refresh();
}

bool DetachedProjectView::controlsShown() const { return hover_ || keys_; }

bool DetachedProjectView::keysHoldWindow() const { return isActiveWindow() && !pointerOver(); }

bool DetachedProjectView::event(QEvent* event) {
  bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate) takeKeyboard();
  if (event->type() == QEvent::WindowDeactivate) {
    keys_ = false;
    refresh();
  }
  // Made anew in a window that the keys hold (a change of language), the content shows its controls at once.
  if (event->type() == QEvent::Show && !keys_ && keysHoldWindow()) {
    keys_ = true;
    refresh();
  }
  return handled;
}

// The window opens without the keyboard, so it comes to the front by the user's choice: by the window manager's keys
// while the pointer is elsewhere, and then its controls show and the first of them takes the focus with its ring, so
// that Enter presses it; else by a click, which leaves no ring, as Qt gives a window coming to the front the focus.
void DetachedProjectView::takeKeyboard() {
  keys_ = keysHoldWindow();
  refresh();
  QWidget* focused = window()->focusWidget();
  if (focused && focused->isVisible()) return;
  std::vector<QWidget*> stops = tabStops(*this);
  if (stops.empty()) return;
  if (!keys_) return stops.front()->setFocus(Qt::ActiveWindowFocusReason);
  focusByKeyboard(*stops.front());
}

void DetachedProjectView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hover_ = true;
  refresh();
}

void DetachedProjectView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hover_ = false;
  refresh();
}

void DetachedProjectView::mousePressEvent(QMouseEvent* event) { drag_.press(*event, *window()); }

void DetachedProjectView::mouseMoveEvent(QMouseEvent* event) { drag_.move(*event); }

void DetachedProjectView::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_.release(*event)) windows_.keepOnScreen(path_);
}

void DetachedProjectView::contextMenuEvent(QContextMenuEvent* event) { modeMenu(this)->popup(event->globalPos()); }

bool DetachedProjectView::focusNextPrevChild(bool next) {
  return moveFocusInReadingOrder(*this, next) || QWidget::focusNextPrevChild(next);
}

}  // namespace murvo
