/*
 * Chooses sizes and positions for top-level windows so that they stay on the free part of a
 * display and cover little of what is already shown. The callers' functions gather the display,
 * the decorations and the visible windows from Qt, while fitted() and beside() compute from plain
 * rectangles. Sizes given to a window exclude its decorations, but positions are worked out for
 * the whole frame, so the margins are added before placing. Without a display the windows are left
 * as they are.
 */
#include "Skiffwatch/Views/Controls/WindowPlacement.hpp"

#include <algorithm>
#include <climits>
#include <tuple>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include "Skiffwatch/Views/Controls/WindowHandles.hpp"

namespace murvo::WindowPlacement {

namespace {

// The cast makes the product a long before it can overflow an int. Rectangles that only touch
// share nothing and count as 0.
long coveredArea(const QRect& a, const QRect& b) {
  QRect both = a.intersected(b);
  return both.isEmpty() ? 0 : static_cast<long>(both.width()) * both.height();
}

// Left, right, below and above `anchor`, level with its top or left edge.
std::vector<QRect> spotsBeside(const QRect& anchor, const QSize& size) {
  // Taken from the width and height because QRect::right() and bottom() name the last pixel
  // inside: x 100 and width 50 give 150 here, not 149.
  int right = anchor.x() + anchor.width(), bottom = anchor.y() + anchor.height();
  return {QRect(QPoint(anchor.x() - gap - size.width(), anchor.y()), size),
          QRect(QPoint(right + gap, anchor.y()), size), QRect(QPoint(anchor.x(), bottom + gap), size),
          QRect(QPoint(anchor.x(), anchor.y() - gap - size.height()), size)};
}

// The free part of the display that `origin` is shown on, else of the main display; empty without displays.
QRect freeAreaFor(const QWidget* origin) {
  const QScreen* screen = origin && origin->isVisible() ? origin->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The decorations the window manager has put around the window, or those it will likely put round a window it
// has not framed yet.
QMargins decorationsOf(const QWidget& window) {
  QRect outer = window.frameGeometry(), inner = window.geometry();
  // Equal rectangles mean that no frame is there: for good on a frameless window, otherwise
  // perhaps only until the window manager adds one.
  if (outer == inner) return window.windowFlags() & Qt::FramelessWindowHint ? QMargins() : assumedDecorations;
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// Places its window beside the origin again once a change of the window's size has been laid out.
class BesideKeeper : public QObject {
 public:
  BesideKeeper(QWidget& window, QWidget* origin) : QObject(&window), window_(window), origin_(origin) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The zero timer waits until the pending resize has been handled. Placing only moves the
    // window, so it causes no further resize, and the timer dies with the keeper.
    if (event->type() == QEvent::Resize) QTimer::singleShot(0, this, [this] { placeBeside(window_, origin_.data()); });
    return false;
  }

 private:
  QWidget& window_;
  QPointer<QWidget> origin_;
};

bool passing(const QWidget& window) { return window.windowType() == Qt::Popup || window.windowType() == Qt::ToolTip; }

}  // namespace

// With an area of 1920x1080 and margins of 4, 30, 4 and 4, at most 1912x1046 is left, so a wanted
// 2000x500 becomes 1912x500.
QSize fitted(const QSize& wanted, const QRect& area, const QMargins& decorations) {
  return wanted.boundedTo(area.size().shrunkBy(decorations));
}

QRect beside(const std::optional<QRect>& origin, const QSize& size, const std::vector<QRect>& floating,
             const std::vector<QRect>& others, const QRect& area) {
  if (!origin) {
    QRect middle(QPoint(), size);
    middle.moveCenter(area.center());
    return {WindowDrag::keptInside(middle, area), size};
  }
  auto coveredOf = [](const QRect& placed, const std::vector<QRect>& windows) {
    long sum = 0;
    for (const QRect& window : windows) sum += coveredArea(placed, window);
    return sum;
  };
  std::vector<QRect> anchors{*origin};
  anchors.insert(anchors.end(), floating.begin(), floating.end());
  anchors.insert(anchors.end(), others.begin(), others.end());
  QRect best;
  // Compared in order: cover of floating windows first, then of the origin, then of the others, so
  // a later sum only breaks ties in the earlier ones. On a full tie the earlier spot stays, and
  // the origin's own left side is tried first.
  std::tuple<long, long, long> leastCovered{LONG_MAX, LONG_MAX, LONG_MAX};
  for (const QRect& anchor : anchors)
    for (const QRect& spot : spotsBeside(anchor, size)) {
      // Measured after clamping, since a spot pulled back onto the display may cover its anchor:
      // beside an origin at x 100, a window 200 wide has no room on the left, lands at x 0 and
      // covers 100 columns of it.
      QRect placed(WindowDrag::keptInside(spot, area), size);
      std::tuple<long, long, long> covered{coveredOf(placed, floating), coveredArea(placed, *origin),
                                           coveredOf(placed, others)};
      if (covered < leastCovered) std::tie(best, leastCovered) = std::pair{placed, covered};
    }
  return best;
}

void fitOnScreen(QWidget& window, const QSize& wanted, const QWidget* origin) {
  QRect area = freeAreaFor(origin);
  if (area.isEmpty()) return;
  QSize size = fitted(wanted, area, decorationsOf(window));
  // A fixed-size window has to have its limits changed, as resize() would be held to the old ones.
  if (window.minimumSize() == window.maximumSize()) window.setFixedSize(size);
  else window.resize(size);
}

void shortenToFit(QWidget& window, const QRect& area) {
  int lacking = window.height() - area.height();
  if (lacking <= 0) return;
  for (QScrollArea* list : window.findChildren<QScrollArea*>()) {
    // Only a list of fixed height qualifies, and the first one found takes the whole cut: a window
    // of 900 in an area of 800 shortens a list of 300 to 200.
    if (list->minimumHeight() != list->maximumHeight() || list->isHidden()) continue;
    list->setFixedHeight(std::max(0, list->height() - lacking));
    // The layouts between the list and the window would learn of its new height only once their events ran: the
    // window's size (and its least size) is taken from what they say now.
    for (QWidget* up = list->parentWidget(); up && up != &window; up = up->parentWidget()) up->updateGeometry();
    window.adjustSize();
    return;
  }
}

void keepOnItsDisplay(QWidget& window) {
  QRect frame = window.frameGeometry();
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  // The frame's centre lies on no display, for instance after one was unplugged, so the display
  // with the nearest centre is taken. Squared distances are enough for comparing.
  if (!screen) {
    long nearest = LONG_MAX;
    for (const QScreen* candidate : QGuiApplication::screens()) {
      QPoint apart = candidate->availableGeometry().center() - frame.center();
      long distance = static_cast<long>(apart.x()) * apart.x() + static_cast<long>(apart.y()) * apart.y();
      if (distance < nearest) std::tie(screen, nearest) = std::pair{candidate, distance};
    }
  }
  if (!screen) return;
  QRect area = screen->availableGeometry();
  QMargins decorations = decorationsOf(window);
  QSize size = fitted(window.size(), area, decorations);
  if (size != window.size()) {
    if (window.minimumSize() == window.maximumSize()) window.setFixedSize(size);
    else window.resize(size);
  }
  // move() places the frame, so the decorated size is what must fit: a frame 808 wide at x 1500 on
  // a display from 0 to 1920 moves to x 1112.
  window.move(WindowDrag::keptInside(QRect(frame.topLeft(), size.grownBy(decorations)), area));
}

void placeBeside(QWidget& window, const QWidget* origin) {
  QRect area = freeAreaFor(origin);
  if (area.isEmpty()) return;
  std::vector<QRect> floating, others;
  for (const QWidget* shown : QApplication::topLevelWidgets())
    if (shown != &window && shown->isVisible() && !passing(*shown))
      (shown->windowFlags() & Qt::WindowStaysOnTopHint ? floating : others).push_back(shown->frameGeometry());
  std::optional<QRect> from;
  // frameGeometry() is in screen coordinates only for a top-level window, so `origin` should be
  // one. A hidden or missing origin leaves `from` empty, which centres the window.
  if (origin && origin->isVisible()) from = origin->frameGeometry();
  window.move(beside(from, window.size().grownBy(decorationsOf(window)), floating, others, area).topLeft());
}

void keepBeside(QWidget& window, QWidget* origin) {
  placeBeside(window, origin);
  // The window owns the keeper, so the keeper's reference to it stays valid. Each call adds
  // another keeper, so one call per window is enough.
  window.installEventFilter(new BesideKeeper(window, origin));
}

}  // namespace murvo::WindowPlacement
