#pragma once
// The shapes the panel's views draw again and again: rounded rectangles filled with or stroked inside in a
// colour, the rounded outline of a window, and the hairline that divides a surface.
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include "Skiffwatch/Views/Theme.hpp"

namespace murvo {

namespace Shapes {

// Fills the rounded rectangle; a clear colour draws nothing.
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);
// Strokes the rounded rectangle's outline inside its edge with `width`.
void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width);
// A region of `size` with corners of `radius` cut round: the shape of a window whose corners the desktop shows
// through also without a compositor.
QRegion roundedRegion(const QSize& size, qreal radius);

}  // namespace Shapes

// A rectangle 0.5 px high filled with `line`: as wide as the layout makes it, or `width` when given.
class Hairline : public QWidget {
  Q_OBJECT
 public:
  explicit Hairline(int width = 0, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace murvo
