#pragma once
// What lets a frameless panel be moved and resized: `WindowDrag`, the one way a press and a drag move a window;
// `DragHandle`, a transparent area that drags its window; and `ResizeGrip`, the bottom-right corner that resizes
// it with the top-left corner fixed.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QMouseEvent;

namespace murvo {

// A move of a top-level window by the pointer. It begins only once the pointer has moved the platform's drag
// distance with the left button held since the press, so a click never moves the window. The window then follows
// the positions the mouse events carry, moved by the application itself: a move handed to the window manager
// would outlive a click that ends before the manager takes over, leaving the window glued to the pointer. The
// window stays whole on the free part of the display under the pointer, as the grip keeps it when resizing.
class WindowDrag {
 public:
  // Where a window of `frame` moved to `frame`'s top-left goes: into `area` (none: anywhere), with its left and
  // top edges on `area`'s where it is larger.
  static QPoint keptInside(const QRect& frame, const std::optional<QRect>& area);

  // The drag begins after the platform's drag distance, or after `startDistance` pixels (Manhattan) when given.
  WindowDrag() = default;
  explicit WindowDrag(int startDistance) : startDistance_(startDistance) {}

  // Each takes the mouse event of the widget that handles it; the press and the move events a drag uses are
  // accepted, every other event is left as it came.
  void press(QMouseEvent& event, QWidget& window);
  void move(QMouseEvent& event);
  // Ends the drag with the window at the release's position; true when the window was moved.
  bool release(QMouseEvent& event);

 private:
  // Moves the window to `topLeft`, kept on the display under `pointer`.
  void moveTo(QPoint topLeft, QPoint pointer);

  std::optional<int> startDistance_;
  QPointer<QWidget> window_;
  std::optional<QPoint> pressedAt_;  // global pointer position of the press
  QPoint origin_;                    // the window's position at the press
  bool moving_ = false;
};

class DragHandle : public QWidget {
  Q_OBJECT
 public:
  explicit DragHandle(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  WindowDrag drag_;
};

class ResizeGrip : public QWidget {
  Q_OBJECT
 public:
  // `opacity`: the whole grip's strength over its lines' own, drawn by the grip itself (an opacity effect would
  // make Qt walk every widget of the window at each paint of the grip).
  explicit ResizeGrip(QWidget* parent = nullptr, qreal opacity = 1);

  static constexpr int side = 12;
  // The window's new geometry for a pointer that moved from `startMouse` to `mouse` (global, y down): the width
  // and height follow the pointer, never beyond the right and bottom edges of `area` (the part of its display
  // the desktop leaves free) and never below `minimum`; the top-left corner stays.
  static QRect resized(const QRect& startFrame, QPoint startMouse, QPoint mouse, QSize minimum,
                       const std::optional<QRect>& area);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal opacity_;
  QPoint startMouse_;
  QRect startFrame_;
};

}  // namespace murvo
