#pragma once
// The shapes the panel's views draw again and again: rounded rectangles filled with or stroked inside in a
// colour, the rounded outline of a window, and the hairline that divides a surface.
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include "Skiffwatch/Views/Controls/Theme.hpp"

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

// A bar of fixed height: a track in `fill` and, from its leading edge, the share done in `done`; with round ends
// (a capsule) or square ones.
class ProgressBar : public QWidget {
  Q_OBJECT
 public:
  ProgressBar(int height, ThemeColor done, bool capsule = true, QWidget* parent = nullptr);
  // Clamped to 0…1.
  void setFraction(double fraction);
  void setPercent(int percent) { setFraction(percent / 100.0); }
  double fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeColor done_;
  bool capsule_;
  double fraction_ = 0;
};

}  // namespace murvo
