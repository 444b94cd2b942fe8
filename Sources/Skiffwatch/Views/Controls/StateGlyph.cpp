#include "Skiffwatch/Views/Controls/StateGlyph.hpp"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <set>

#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

namespace {

// One half of a pulse (faded out or back in) takes 0.9 s; the ring ends a half at 35 % opacity and 75 % size.
constexpr int pulseHalfMs = 900;
constexpr int pulseFrameMs = 50;
// The ring is drawn anew only when the eased pulse has moved by a tenth of its way (6.5 % opacity, a quarter of a
// point in diameter): steps the eye cannot tell apart on so slow an ease. The steep middle of the curve gets a
// frame on nearly every tick, its flat ends far fewer.
constexpr int pulseSteps = 10;
constexpr qreal pulsedOpacity = 0.35;
constexpr qreal pulsedScale = 0.75;

constexpr qreal ringWidth = 2;
constexpr qreal squareWidth = 1.5;
constexpr qreal barHeight = 2;

}  // namespace

// Every shown working ring is repainted from this one clock, so a panel full of working sessions costs one repaint
// per frame; 20 ticks a second are more than the steps of the slow fade need. A ring that nobody can see (scrolled
// out of its list, in a window that is not on screen) keeps its place in the pulse but is not drawn; when it comes
// into view it is drawn with what is behind it, at the pulse's current step.
class PulseClock : public QObject {
 public:
  static PulseClock& instance() {
    static QPointer<PulseClock> clock;
    if (!clock) clock = new PulseClock(QCoreApplication::instance());
    return *clock;
  }

  void add(StateGlyph* glyph) {
    glyphs_.insert(glyph);
    if (!timer_.isActive()) timer_.start();
  }
  void remove(StateGlyph* glyph) {
    glyphs_.erase(glyph);
    if (glyphs_.empty()) timer_.stop();
  }

 private:
  explicit PulseClock(QObject* parent) : QObject(parent) {
    timer_.setInterval(pulseFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      for (StateGlyph* glyph : glyphs_)
        if (glyph->advancePulse() && onScreen(*glyph)) glyph->update();
    });
  }

  static bool onScreen(const QWidget& glyph) {
    const QWindow* window = glyph.window()->windowHandle();
    return window && window->isExposed() && !glyph.visibleRegion().isEmpty();
  }

  QTimer timer_;
  std::set<StateGlyph*> glyphs_;
};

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
  PulseClock::instance().add(this);
}

void StateGlyph::stopPulse() {
  if (pulseStart_.isValid()) PulseClock::instance().remove(this);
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
      qreal scale = 1 - (1 - pulsedScale) * pulse_;
      painter.scale(scale, scale);
      painter.setOpacity(1 - (1 - pulsedOpacity) * pulse_);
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

}  // namespace murvo
