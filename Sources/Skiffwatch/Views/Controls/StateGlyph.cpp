#include "Skiffwatch/Views/Controls/StateGlyph.hpp"

#include <QEasingCurve>
#include <QPaintEvent>
#include <QPainter>

#include "Skiffwatch/Views/Controls/FrameClock.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

namespace {

// One half of a pulse (faded out or back in) takes 0.9 s; the ring ends a half at 35 % opacity and 75 % size.
constexpr int pulseHalfMs = 900;
// The ring is drawn anew only when the eased pulse has moved by an eighth of its way (8 % opacity, a third of a
// point in diameter): on a ring of 8 points so slow an ease looks no smoother in finer steps. The steep middle of
// the curve takes a step on about every frame of the shared clock, its flat ends fewer.
constexpr int pulseSteps = 8;
constexpr qreal pulsedOpacity = 0.35;
constexpr qreal pulsedScale = 0.75;

constexpr qreal ringWidth = 2;
constexpr qreal squareWidth = 1.5;
constexpr qreal barHeight = 2;

// The glyph of `kind` in `size`, centred in the frame; a working ring at the step `pulse` of its pulse.
void drawGlyph(QPainter& painter, const Theme& t, GlyphKind kind, qreal s, qreal pulse) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(StateGlyph::frame / 2.0, StateGlyph::frame / 2.0);
  switch (kind) {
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
      qreal scale = 1 - (1 - pulsedScale) * pulse;
      painter.scale(scale, scale);
      painter.setOpacity(1 - (1 - pulsedOpacity) * pulse);
      painter.setPen(QPen(t.green, ringWidth));
      painter.setBrush(Qt::NoBrush);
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

}  // namespace

StateGlyph::StateGlyph(GlyphKind kind, qreal size, QWidget* parent) : QWidget(parent), kind_(kind), size_(size) {
  setFixedSize(frame, frame);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

StateGlyph::~StateGlyph() { stopPulse(); }

void StateGlyph::setKind(GlyphKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  if (isVisible()) startPulse();
  update();
}

bool StateGlyph::pulsing() const { return pulseStart_.isValid(); }

void StateGlyph::startPulse() {
  stopPulse();
  if (kind_ != GlyphKind::working) return;
  pulseStart_.start();
  FrameClock::instance().add(
      *this, [this] { return advancePulse(); },
      [this](QPainter& painter) { drawGlyph(painter, Theme::of(this), kind_, size_, pulse_); });
}

void StateGlyph::stopPulse() {
  if (pulseStart_.isValid()) FrameClock::instance().remove(*this);
  pulseStart_.invalidate();
  pulse_ = 0;
}

// Each half of a pulse eases out to the faded end or back in, then the next half runs back the way it came.
bool StateGlyph::advancePulse() {
  qint64 elapsed = pulseStart_.elapsed();
  static const QEasingCurve curve(QEasingCurve::InOutSine);
  qreal eased = curve.valueForProgress(qreal(elapsed % pulseHalfMs) / pulseHalfMs);
  qreal pulse = qRound(((elapsed / pulseHalfMs) % 2 == 0 ? eased : 1 - eased) * pulseSteps) / qreal(pulseSteps);
  if (pulse == pulse_) return false;
  pulse_ = pulse;
  return true;
}

void StateGlyph::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startPulse();
}

void StateGlyph::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopPulse();
}

void StateGlyph::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Drawn, so on screen: the shared clock keeps what lies behind the ring for its frames, and moves the pulse on
  // again if it had stopped while none was seen.
  if (pulsing()) FrameClock::instance().painted(*this, painter, event->region());
  drawGlyph(painter, Theme::of(this), kind_, size_, pulse_);
}

}  // namespace murvo
