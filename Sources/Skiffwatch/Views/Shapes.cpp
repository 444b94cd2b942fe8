/*
 * Fills and strokes go through the caller's painter between save and restore, so the caller's pen,
 * brush and hints survive; the hairline opens its own painter and takes its colour from the theme.
 */
#include "Skiffwatch/Views/Shapes.hpp"

#include <QPainterPath>

namespace murvo {

namespace Shapes {

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
  if (color.alpha() == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(rect, radius, radius);
  painter.restore();
}

void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width) {
  if (color.alpha() == 0 || width <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, width));
  // A pen is centred on its path, so rectangle and radius shrink by half the width: width 2 and
  // radius 10 draw at inset 1 with radius 9, and the stroke's outer edge meets `rect`.
  qreal inset = width / 2;
  qreal inner = std::max<qreal>(0, radius - inset);
  painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), inner, inner);
  painter.restore();
}

QRegion roundedRegion(const QSize& size, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
  // Corners become whole-pixel steps here, since a region holds no partial coverage.
  return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace Shapes

Hairline::Hairline(int width, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (width > 0) {
    setFixedSize(width, 1);
  } else {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

void Hairline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Fills only the upper half of the 1 px high widget.
  painter.fillRect(QRectF(0, 0, width(), 0.5), Theme::of(this).line);
}

}  // namespace murvo
