#include "Skiffwatch/Views/WindowHandles.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace murvo {

namespace {

// The platform's tertiary label colour: the text colour at about a quarter of its strength.
constexpr qreal gripOpacity = 0.26;

}  // namespace

DragHandle::DragHandle(QWidget* parent) : QWidget(parent) {}

// The window manager moves the window itself when it can (it then also snaps and keeps it on screen);
// otherwise the window follows the pointer from here.
void DragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  if (handle && handle->startSystemMove()) return;
  grabOffset_ = event->globalPosition().toPoint() - top->pos();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!grabOffset_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  window()->move(event->globalPosition().toPoint() - *grabOffset_);
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event) {
  grabOffset_.reset();
  QWidget::mouseReleaseEvent(event);
}

ResizeGrip::ResizeGrip(QWidget* parent) : QWidget(parent) {
  setFixedSize(side, side);
  setCursor(Qt::SizeFDiagCursor);
}

QRect ResizeGrip::resized(const QRect& startFrame, QPoint startMouse, QPoint mouse, QSize minimum) {
  QPoint moved = mouse - startMouse;
  int width = qMax(startFrame.width() + moved.x(), minimum.width());
  int height = qMax(startFrame.height() + moved.y(), minimum.height());
  return {startFrame.topLeft(), QSize(width, height)};
}

void ResizeGrip::mousePressEvent(QMouseEvent* event) {
  startMouse_ = event->globalPosition().toPoint();
  startFrame_ = window()->geometry();
}

void ResizeGrip::mouseMoveEvent(QMouseEvent* event) {
  QWidget* top = window();
  if (!top || top == this || !(event->buttons() & Qt::LeftButton)) return;
  top->setGeometry(resized(startFrame_, startMouse_, event->globalPosition().toPoint(), top->minimumSize()));
}

void ResizeGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = palette().color(QPalette::WindowText);
  color.setAlphaF(static_cast<float>(color.alphaF() * gripOpacity));
  painter.setPen(QPen(color, 1));
  qreal right = width();
  qreal bottom = height();
  for (qreal reach : {3.0, 7.0, 11.0}) {
    painter.drawLine(QPointF(right - reach, bottom - 2), QPointF(right - 2, bottom - reach));
  }
}

}  // namespace murvo
