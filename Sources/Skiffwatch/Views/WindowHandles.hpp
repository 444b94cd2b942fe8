#pragma once
// What lets a frameless panel be moved and resized: `DragHandle`, a transparent area that drags its window,
// and `ResizeGrip`, the bottom-right corner that resizes it with the top-left corner fixed.
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

namespace murvo {

class DragHandle : public QWidget {
  Q_OBJECT
 public:
  explicit DragHandle(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Where the pointer held the window, when the window manager does not move it for us.
  std::optional<QPoint> grabOffset_;
};

class ResizeGrip : public QWidget {
  Q_OBJECT
 public:
  explicit ResizeGrip(QWidget* parent = nullptr);

  static constexpr int side = 12;
  // The window's new geometry for a pointer that moved from `startMouse` to `mouse` (global, y down): the width
  // and height follow the pointer, never below `minimum`; the top-left corner stays.
  static QRect resized(const QRect& startFrame, QPoint startMouse, QPoint mouse, QSize minimum);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPoint startMouse_;
  QRect startFrame_;
};

}  // namespace murvo
