/*
 * Paints a small symbol for a state, centred in a square of fixed size, and lets the working ring
 * pulse. One number, pulse_, runs between 0 and 1 and back, and paintEvent derives the ring's size
 * and opacity from it. The animation runs only while the widget is visible and its kind is
 * working: showing, hiding and a change of kind all go through startPulse or stopPulse.
 */
#include "Skiffwatch/Views/StateGlyph.hpp"

#include <QPainter>
#include <QVariantAnimation>

#include "Skiffwatch/Views/Theme.hpp"

namespace murvo {

namespace {

// One half of a pulse (faded out or back in) takes 0.9 s; the ring ends a half at 35 % opacity and 75 % size.
constexpr int pulseHalfMs = 900;
constexpr qreal pulsedOpacity = 0.35;
constexpr qreal pulsedScale = 0.75;

constexpr qreal ringWidth = 2;
constexpr qreal squareWidth = 1.5;
constexpr qreal barHeight = 2;

}  // namespace

StateGlyph::StateGlyph(GlyphKind kind, qreal size, QWidget* parent)
    : QWidget(parent), kind_(kind), size_(size), animation_(new QVariantAnimation(this)) {
  setFixedSize(frame, frame);
  // Clicks and hover pass through to the widget beneath the glyph.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  animation_->setDuration(pulseHalfMs);
  animation_->setEasingCurve(QEasingCurve::InOutSine);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    pulse_ = value.toReal();
    update();
  });
  // Each half runs back the way it came, forever.
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    // Stopping half-way does not emit finished, so stopPulse really ends the cycle. A stopped
    // animation that starts backward begins at its end value 1, where the forward half left the
    // ring.
    animation_->setDirection(animation_->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                      : QAbstractAnimation::Forward);
    animation_->start();
  });
}

void StateGlyph::setKind(GlyphKind kind) {
  // Setting the same kind again must not restart a running pulse.
  if (kind == kind_) return;
  kind_ = kind;
  // A hidden glyph starts nothing here; showEvent does it later.
  if (isVisible()) startPulse();
  update();
}

bool StateGlyph::pulsing() const { return animation_->state() == QAbstractAnimation::Running; }

// Also ends the pulse when the new kind is not working. The direction is set each time because the
// last run may have been stopped on its way back.
void StateGlyph::startPulse() {
  stopPulse();
  if (kind_ != GlyphKind::working) return;
  animation_->setDirection(QAbstractAnimation::Forward);
  animation_->start();
}

void StateGlyph::stopPulse() {
  animation_->stop();
  // Stopping sends no new value, so the ring's full size and opacity are restored by hand.
  pulse_ = 0;
}

void StateGlyph::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startPulse();
}

void StateGlyph::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopPulse();
}

void StateGlyph::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(frame / 2.0, frame / 2.0);
  qreal s = size_;
  switch (kind_) {
    case GlyphKind::permission:
      painter.rotate(45);
      painter.fillRect(QRectF(-s / 2, -s / 2, s, s), t.red);
      break;
    case GlyphKind::waiting:
      painter.setPen(Qt::NoPen);
      painter.setBrush(t.orange);
      painter.drawEllipse(QRectF(-(s + 1) / 2, -(s + 1) / 2, s + 1, s + 1));
      break;
    case GlyphKind::working: {
      // Halfway, at a pulse of 0.5, the scale is 1 - 0.25 × 0.5 = 0.875 and the opacity 1 - 0.65 ×
      // 0.5 = 0.675.
      qreal scale = 1 - (1 - pulsedScale) * pulse_;
      painter.scale(scale, scale);
      painter.setOpacity(1 - (1 - pulsedOpacity) * pulse_);
      painter.setPen(QPen(t.green, ringWidth));
      painter.setBrush(Qt::NoBrush);
      // For size 8 the diameter is 7; half the stroke on either side makes it 9, as wide as the
      // waiting dot.
      qreal d = s + 1 - ringWidth;  // the stroke lies inside the circle's bounds
      painter.drawEllipse(QRectF(-d / 2, -d / 2, d, d));
      break;
    }
    case GlyphKind::others: {
      painter.setPen(QPen(t.indigo, squareWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter.setBrush(Qt::NoBrush);
      qreal side = s - squareWidth;
      painter.drawRect(QRectF(-side / 2, -side / 2, side, side));
      break;
    }
    case GlyphKind::paused:
      painter.fillRect(QRectF(-s / 2, -barHeight / 2, s, barHeight), t.gray);
      break;
  }
}

}  // namespace murvo
