/*
 * Draws rounded shapes, a dividing line and a progress bar. The free functions work on the
 * caller's painter and restore its state, while the two widgets look up their theme colours at
 * each paint. A progress bar's setter only stores the fraction and asks for a repaint, which then
 * draws the track first and the share over it.
 */
#include "Skiffwatch/Views/Controls/Shapes.hpp"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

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
  // A pen straddles its path, so the path moves in by half the stroke: width 2 and radius 8 give
  // inset 1 and radius 7.
  qreal inset = width / 2;
  qreal inner = std::max<qreal>(0, radius - inset);
  painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), inner, inner);
  painter.restore();
}

QRegion roundedRegion(const QSize& size, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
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
  painter.fillRect(QRectF(0, 0, width(), 0.5), Theme::of(this).line);
}

ProgressBar::ProgressBar(int height, ThemeColor done, bool capsule, QWidget* parent)
    : QWidget(parent), done_(done), capsule_(capsule) {
  setFixedHeight(height);
}

void ProgressBar::setFraction(double fraction) {
  // NaN would pass through the clamp, so it counts as 0, and so does infinity.
  fraction_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  QRectF whole(rect());
  qreal radius = whole.height() / 2;
  if (capsule_) {
    Shapes::fillRounded(painter, whole, radius, t.fill);
  } else {
    // The clip rounds the track's ends; the share's moving end stays straight.
    QPainterPath clip;
    clip.addRoundedRect(whole, radius, radius);
    painter.setClipPath(clip);
    painter.fillRect(whole, t.fill);
  }
  QRectF done = whole;
  done.setWidth(whole.width() * fraction_);
  if (done.width() <= 0) return;
  if (capsule_) {
    // A share narrower than the bar's height has its horizontal radius capped, so it shows as an
    // upright ellipse.
    Shapes::fillRounded(painter, done, radius, t.*done_);
  } else {
    painter.fillRect(done, t.*done_);
  }
}

}  // namespace murvo
