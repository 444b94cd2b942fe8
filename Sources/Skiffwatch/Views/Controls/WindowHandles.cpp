#include "Skiffwatch/Views/Controls/WindowHandles.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace murvo {

namespace {

// The platform's tertiary label colour: the text colour at about a quarter of its strength.
constexpr qreal gripOpacity = 0.26;

// The part of a display that the desktop's own panels leave free.
std::optional<QRect> freeArea(const QScreen* screen) {
  if (!screen) return std::nullopt;
  return screen->availableGeometry();
}

}  // namespace

QPoint WindowDrag::keptInside(const QRect& frame, const std::optional<QRect>& area) {
  if (!area) return frame.topLeft();
  int x = qMax(qMin(frame.x(), area->x() + area->width() - frame.width()), area->x());
  int y = qMax(qMin(frame.y(), area->y() + area->height() - frame.height()), area->y());
  return {x, y};
}

void WindowDrag::moveTo(QPoint topLeft, QPoint pointer) {
  // The display under the pointer, so that a drag carries the window over to another one.
  const QScreen* screen = QGuiApplication::screenAt(pointer);
  if (!screen) screen = window_->screen();
  window_->move(keptInside(QRect(topLeft, window_->frameGeometry().size()), freeArea(screen)));
}

void WindowDrag::press(QMouseEvent& event, QWidget& window) {
  if (event.button() != Qt::LeftButton) return event.ignore();
  window_ = &window;
  pressedAt_ = event.globalPosition().toPoint();
  origin_ = window.pos();
  moving_ = false;
  event.accept();
}

void WindowDrag::move(QMouseEvent& event) {
  // A press whose release never came (the pointer grabbed elsewhere) starts no drag at a later move.
  if (!pressedAt_ || !window_ || !(event.buttons() & Qt::LeftButton)) {
    pressedAt_.reset();
    return event.ignore();
  }
  QPoint moved = event.globalPosition().toPoint() - *pressedAt_;
  if (!moving_ && moved.manhattanLength() < startDistance_.value_or(QApplication::startDragDistance()))
    return event.accept();
  moving_ = true;
  moveTo(origin_ + moved, event.globalPosition().toPoint());
  event.accept();
}

// The release carries the pointer's last position, which a busy application may not have seen in a move.
bool WindowDrag::release(QMouseEvent& event) {
  if (!pressedAt_) {
    event.ignore();
    return false;
  }
  bool moved = moving_ && window_;
  if (moved) moveTo(origin_ + (event.globalPosition().toPoint() - *pressedAt_), event.globalPosition().toPoint());
  pressedAt_.reset();
  moving_ = false;
  event.accept();
  return moved;
}

DragHandle::DragHandle(QWidget* parent) : QWidget(parent) {}

void DragHandle::mousePressEvent(QMouseEvent* event) { drag_.press(*event, *window()); }

void DragHandle::mouseMoveEvent(QMouseEvent* event) { drag_.move(*event); }

void DragHandle::mouseReleaseEvent(QMouseEvent* event) { drag_.release(*event); }

ResizeGrip::ResizeGrip(QWidget* parent, qreal opacity) : QWidget(parent), opacity_(opacity) {
  setFixedSize(side, side);
  setCursor(Qt::SizeFDiagCursor);
}

QRect ResizeGrip::resized(const QRect& startFrame, QPoint startMouse, QPoint mouse, QSize minimum,
                          const std::optional<QRect>& area) {
  QPoint moved = mouse - startMouse;
  int width = startFrame.width() + moved.x();
  int height = startFrame.height() + moved.y();
  if (area) {
    width = qMin(width, area->x() + area->width() - startFrame.x());
    height = qMin(height, area->y() + area->height() - startFrame.y());
  }
  return {startFrame.topLeft(), QSize(qMax(width, minimum.width()), qMax(height, minimum.height()))};
}

void ResizeGrip::mousePressEvent(QMouseEvent* event) {
  startMouse_ = event->globalPosition().toPoint();
  startFrame_ = window()->geometry();
}

void ResizeGrip::mouseMoveEvent(QMouseEvent* event) {
  QWidget* top = window();
  if (!top || top == this || !(event->buttons() & Qt::LeftButton)) return;
  top->setGeometry(resized(startFrame_, startMouse_, event->globalPosition().toPoint(), top->minimumSize(),
                           freeArea(top->screen())));
}

void ResizeGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = palette().color(QPalette::WindowText);
  color.setAlphaF(static_cast<float>(color.alphaF() * gripOpacity * opacity_));
  painter.setPen(QPen(color, 1));
  qreal right = width();
  qreal bottom = height();
  for (qreal reach : {3.0, 7.0, 11.0}) {
    painter.drawLine(QPointF(right - reach, bottom - 2), QPointF(right - 2, bottom - reach));
  }
}

}  // namespace murvo
