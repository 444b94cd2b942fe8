/*
 * Builds a bar of command buttons, the popovers that two of them open, and a coloured line down
 * the left edge of a parent widget. Clicks and shortcuts both end in Toolbar::run, which changes
 * the panel state, calls a hook of the view or toggles a popover. The result comes back through
 * ModelContext::changed: refresh computes the looks from the current state and hands them to
 * buttons made once in the constructor. Popovers are made on first use and then kept, so closing
 * one merely hides it. SignalEdge listens to the same signal but shares nothing with the bar
 * except the model parts.
 */
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "Skiffwatch/Model/Arrangement.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"
#include "Skiffwatch/Views/Controls/DropShadow.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WindowPlacement.hpp"
#include "Skiffwatch/Views/Toolbar/StartProjectView.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr qreal toolbarSymbolSize = 11.5;
constexpr qreal toolbarButtonRadius = 6;
constexpr qreal toolbarRadius = 9;
constexpr int barPadding = 3;
constexpr int popoverGap = 6;

}  // namespace

ToolButton::ToolButton(Action action, QWidget* parent) : FlatButton(std::move(action), parent) {
  // Within the constructor the virtual call reaches ToolButton's own hint, so the button is fixed
  // at 26 × 24.
  setFixedSize(sizeHint());
}

namespace {

// Keeps no copy of the state: switches() and active() are read from the button at each query, so
// an answer given after setLook is already the new one.
class ToolButtonAccessible : public QAccessibleWidget {
 public:
  explicit ToolButtonAccessible(ToolButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const auto* button = static_cast<const ToolButton*>(widget());
    // A plain command button reports neither flag, so it is not read out as a switch that is off.
    if (button->switches()) {
      state.checkable = true;
      state.checked = button->active();
    }
    return state;
  }
  // Offers the press ahead of the base class's actions. doAction answers that name with click(),
  // the same path as a mouse click, and passes other names on.
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& name) override {
    if (name == pressAction()) static_cast<ToolButton*>(widget())->click();
    else QAccessibleWidget::doAction(name);
  }
};

// Qt asks with the class name from the meta-object, which includes the namespace. The cast below
// relies on this comparison, and a null result lets Qt go on to other factories.
QAccessibleInterface* toolButtonFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("murvo::ToolButton")) return nullptr;
  return new ToolButtonAccessible(static_cast<ToolButton*>(object));
}

}  // namespace

// Qt keeps the interface it first made for an object, so this has to run before a button is
// queried for the first time.
void installToolButtonAccessibility() { QAccessible::installFactory(toolButtonFactory); }

void ToolButton::setLook(const ToolButtonLook& look) {
  // Compared before the fields are overwritten. A switch going from off to on counts as a change;
  // a button that is no switch before or after does not, even if its `active` differs.
  const bool stateChanged = look.switches != switches_ || (look.switches && look.active != active_);
  symbol_ = look.symbol;
  active_ = look.active;
  switches_ = look.switches;
  setHelp(qtext(look.tip));
  if (stateChanged && QAccessible::isActive()) {
    QAccessible::State changed;
    // The event's state names the flag that changed, not its new value: `checked` is set here for
    // switching off too. A reader then asks the button, whose fields are already updated.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
  update();
}

void ToolButton::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  if (active_ || hovered()) Shapes::fillRounded(painter, QRectF(rect()), toolbarButtonRadius, t.fill);
  Symbols::draw(painter, QRectF(rect()), symbol_, toolbarSymbolSize, active_ ? t.fg : t.fg2);
}

ToolPopover::ToolPopover(QWidget* content, QWidget* parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The click on the button that closes the popover must not open it again.
  setAttribute(Qt::WA_NoMouseReplay);
  setAttribute(Qt::WA_WindowPropagation);  // the themed palette reaches this window of its own
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  setFocusProxy(content);  // the keys typed into the popover (Return to arrange) reach its view
  // Comes with the window flags because setParent alone would make the popover an ordinary child
  // inside the toolbar. This way it is a window of its own that the parent still owns, and
  // Qt::Popup closes it on a click outside.
  setParent(parent, Qt::Popup | Qt::FramelessWindowHint);
}

void ToolPopover::showBeside(QWidget* anchor, bool vertical, bool dockedLeft) {
  // The size must be settled first, since the positions below are computed from width() and
  // height().
  adjustSize();
  QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  if (!vertical) {
    // A button 26 wide at x 100 has its centre at 112, so a popover 200 wide starts at 12. With
    // the button's top at 500 and a height of 300 it starts at 194 and ends 6 px above the button.
    showAt({button.center().x() - width() / 2, button.top() - popoverGap - height()}, anchor);
    return;
  }
  // Clear of the strip's window: over the strip, the popover's edge would vanish into the strip's face.
  const QWidget* strip = anchor->window();
  QRect stripFrame(strip->mapToGlobal(QPoint(0, 0)), strip->size());
  // QRect::right() is the last column inside the rectangle, hence the + 1. A strip 40 wide at x 0
  // gives 39 + 1 + 6 = 46; on the other side, a strip starting at 1000 and a popover 200 wide give
  // 1000 - 6 - 200 = 794.
  int x = dockedLeft ? stripFrame.right() + 1 + popoverGap : stripFrame.left() - popoverGap - width();
  showAt({x, button.center().y() - height() / 2}, anchor);
}

void ToolPopover::showBelow(QWidget* anchor) {
  adjustSize();
  QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  showAt({button.center().x() - width() / 2, button.bottom() + popoverGap}, anchor);
}

void ToolPopover::showAt(QPoint at, QWidget* anchor) {
  if (QScreen* screen = anchor->screen()) {
    QRect area = screen->availableGeometry();
    // Goes before the clamping, which has to work with the final size.
    WindowPlacement::shortenToFit(*this, area);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a popover wider than the screen starts at its left edge. On an area from 0 to
    // 1919, a popover 200 wide asked for at 1800 moves to 1719.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
  }
  move(at);
  nameAfterOpener(*this, *anchor);
  show();
}

// Without a compositor a translucent window's corners would be black.
void ToolPopover::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The region fits one size only, so it is cut anew at each resize; an old one would clip a
  // popover that has grown.
  setMask(Shapes::roundedRegion(size(), toolbarRadius));
}

void ToolPopover::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), toolbarRadius, t.bgSolid);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), toolbarRadius, t.edge, 0.5);
}

Toolbar::Toolbar(const ModelParts& parts, bool vertical, QWidget* parent)
    : QWidget(parent), parts_(parts), vertical_(vertical) {
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
  layout->setSpacing(vertical ? 4 : 1);
  int padding = vertical ? 0 : barPadding;
  layout->setContentsMargins(padding, padding, padding, padding);
  // The menu's button is there from the start, hidden until it is known that no tray holds the menu.
  ToolbarState withMenu = state();
  withMenu.menu = true;
  for (const ToolButtonLook& look : toolButtons(withMenu)) {
    ToolCommand command = look.command;
    auto button = new ToolButton([this, command] { run(command); }, this);
    buttons_[command] = button;
    layout->addWidget(button, 0, vertical ? Qt::AlignHCenter : Qt::AlignVCenter);
  }
  // Qt's blur radius spans what a shadow radius of 7 spreads over.
  if (!vertical && parent)
    new DropShadow(*this, {QColor(0, 0, 0, qRound(0.12 * 255)), 14, QPointF(0, 4), toolbarRadius});
  // The bar keeps to its size hint, so a surrounding layout neither stretches nor squeezes it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // run needs no button for these three commands, so the keys also work in a bar that shows no
  // button for one of them.
  for (auto [keys, command] :
       {std::pair{Qt::CTRL | Qt::Key_F, ToolCommand::search},
        std::pair{Qt::CTRL | Qt::Key_Comma, ToolCommand::settings}, std::pair{Qt::CTRL | Qt::Key_Q, ToolCommand::quit}})
    new QShortcut(
        QKeySequence(keys), this, [this, command] { run(command); }, Qt::WindowShortcut);
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    // These are the changes that can alter what state() returns; the menu hook is read again on
    // menuInPanel.
    if (value == searchVisible || value == onlyActive || value == dockedLeft || value == menuInPanel) refresh();
  });
  // The buttons have no symbol or tip until this first pass, which also hides the menu's button if
  // its hook is not set.
  refresh();
}

// Null for a command that has no button in this bar.
ToolButton* Toolbar::button(ToolCommand command) const {
  auto found = buttons_.find(command);
  return found == buttons_.end() ? nullptr : found->second;
}

// A closed popover stays in the map, so being found is not enough. The lookup uses find because
// operator[] would insert an entry.
bool Toolbar::popoverOpen(ToolCommand command) const {
  auto found = popovers_.find(command);
  return found != popovers_.end() && found->second->isVisible();
}

ToolbarState Toolbar::state() const {
  // The values are matched by position, so their order must follow the fields of ToolbarState.
  return {vertical_, parts_.panel.searchVisible(), parts_.panel.onlyActive(), parts_.panel.dockedLeft(),
          static_cast<bool>(parts_.view.hooks.onShowMenu)};
}

void Toolbar::refresh() {
  ToolbarState now = state();
  for (const ToolButtonLook& look : toolButtons(now)) {
    if (ToolButton* b = button(look.command)) b->setLook(look);
  }
  showMenuButton(now.menu);
}

// menuShown_ starts out true because the constructor creates the button shown. The first call with
// false therefore takes effect, and repeated calls leave the layout alone.
void Toolbar::showMenuButton(bool shown) {
  if (shown == menuShown_) return;
  menuShown_ = shown;
  button(ToolCommand::menu)->setVisible(shown);
  adjustSize();
}

void Toolbar::run(ToolCommand command) {
  switch (command) {
    case ToolCommand::search:
      if (parts_.panel.searchVisible()) {
        // The query is emptied along with the field, so none stays in force behind a search that
        // is no longer seen.
        parts_.panel.setSearchQuery({});
        parts_.panel.setSearchVisible(false);
      } else {
        parts_.panel.openSearch();
      }
      return;
    case ToolCommand::arrange:
    case ToolCommand::start:
      togglePopover(command);
      return;
    case ToolCommand::filter:
      parts_.panel.setOnlyActive(!parts_.panel.onlyActive());
      return;
    case ToolCommand::settings:
      parts_.view.hooks.onOpenSettings();
      return;
    case ToolCommand::menu:
      showMenu();
      return;
    case ToolCommand::wideMode:
      parts_.panel.setMode(PanelMode::wide);
      return;
    case ToolCommand::narrowMode:
      parts_.panel.setMode(PanelMode::narrow);
      return;
    case ToolCommand::quit:
      parts_.view.hooks.onQuit();
      return;
  }
}

void Toolbar::togglePopover(ToolCommand command) {
  // A reference into the map: the first use inserts null, and the popover made below is stored
  // through it.
  ToolPopover*& popover = popovers_[command];
  if (popover && popover->isVisible()) {
    popover->close();
    return;
  }
  if (!popover) popover = new ToolPopover(popoverContent(command), this);
  // The docked side is read at each opening, so a popover made earlier follows the panel to the
  // other edge.
  popover->showBeside(button(command), vertical_, parts_.panel.dockedLeft());
}

QWidget* Toolbar::popoverContent(ToolCommand command) {
  if (command == ToolCommand::start) {
    auto start = new StartProjectView(parts_);
    // The popover does not exist yet while its content is being built, so it is looked up when the
    // signal fires.
    connect(start, &StartProjectView::finished, this, [this] { popovers_[ToolCommand::start]->close(); });
    return start;
  }
  auto arrange = new ArrangeView(parts_.arrangement);
  connect(arrange, &ArrangeView::finished, this, [this] { popovers_[ToolCommand::arrange]->close(); });
  return arrange;
}

void Toolbar::showMenu() {
  ToolButton* menu = button(ToolCommand::menu);
  // The hook gets the button's rectangle in screen coordinates.
  QPoint topLeft = menu->mapToGlobal(QPoint(0, 0));
  parts_.view.hooks.onShowMenu(
      Rect{double(topLeft.x()), double(topLeft.y()), double(menu->width()), double(menu->height())});
}

void Toolbar::paintEvent(QPaintEvent*) {
  if (vertical_) return;  // the strip frames its column itself
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), toolbarRadius, t.pop);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), toolbarRadius, t.edge, 0.5);
}

SignalEdge::SignalEdge(const ModelParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The parent must not be null. The line gets its geometry from the parent's resize and show
  // events.
  parent->installEventFilter(this);
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    if (value == items || value == machineFilter || value == config) refresh();
  });
  refresh();
}

void SignalEdge::refresh() {
  color_ = edgeColor(projectCounts(parts_.projects.shownItems()), parts_.settings.config().signalEdge);
  raise();
  update();
}

// Follows the parent's height and stays above its other children.
bool SignalEdge::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    setGeometry(0, 0, lineWidth, parentWidget()->height());
    raise();
  }
  // Passes the event on, so the parent still handles its own resize and show.
  return QWidget::eventFilter(watched, event);
}

void SignalEdge::paintEvent(QPaintEvent*) {
  if (!color_) return;
  QPainter painter(this);
  // color_ holds a pointer to a Theme member, not a colour, so each paint takes the value from the
  // theme then in force.
  painter.fillRect(rect(), Theme::of(this).*(*color_));
}

}  // namespace murvo
