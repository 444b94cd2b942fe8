#include "Skiffwatch/Views/Controls/StateGlyph.hpp"

#include <cmath>
#include <map>
#include <tuple>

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
constexpr qreal glyphBarHeight = 2;

int ringsDrawn = 0;

// The glyph of `kind` in `size`, centred in the frame; a working ring at the step `pulseStep` of its pulse.
void drawGlyph(QPainter& painter, const Theme& t, GlyphKind kind, qreal s, int pulseStep) {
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
      ++ringsDrawn;
      qreal pulse = qreal(pulseStep) / pulseSteps;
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
      painter.fillRect(QRectF(-s / 2, -glyphBarHeight / 2, s, glyphBarHeight), t.gray);
      break;
  }
}

// The pixels per point of a painter that draws whole pixels of a glyph without resampling it (no rotation, no
// shear, the frame and its corner on whole pixels); none for any other.
std::optional<qreal> wholePixelScale(const QPainter& painter) {
  QTransform toDevice = painter.deviceTransform();
  qreal scale = toDevice.m11();
  auto whole = [](qreal value) { return value == std::round(value); };
  if (toDevice.type() > QTransform::TxScale || toDevice.m22() != scale || scale <= 0) return std::nullopt;
  if (!whole(StateGlyph::frame * scale) || !whole(toDevice.dx()) || !whole(toDevice.dy())) return std::nullopt;
  return scale;
}

// A step of the working ring in one colour, size and pixel scale, drawn once: the anti-aliased stroke costs far more
// than copying its pixels, and a panel full of rings shows the same few steps at every frame.
const QImage& ringStep(const Theme& t, qreal size, int pulseStep, qreal scale) {
  static std::map<std::tuple<QRgb, qreal, int, qreal>, QImage> drawn;
  auto [step, isNew] = drawn.try_emplace({t.green.rgba(), size, pulseStep, scale});
  if (isNew) {
    int side = qRound(StateGlyph::frame * scale);
    step->second = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    step->second.setDevicePixelRatio(scale);
    step->second.fill(Qt::transparent);
    QPainter painter(&step->second);
    drawGlyph(painter, t, GlyphKind::working, size, pulseStep);
  }
  return step->second;
}

}  // namespace

int StateGlyph::ringStepsDrawn() { return ringsDrawn; }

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

bool StateGlyph::pulsing() const { return pulseStart_.has_value(); }

void StateGlyph::startPulse() {
  stopPulse();
  if (kind_ != GlyphKind::working) return;
  pulseStart_ = FrameClock::Time::clock::now();
  FrameClock::instance().add(
      *this, [this](FrameClock::Time now) { return advancePulse(now); }, [this](QPainter& painter) { draw(painter); },
      [this](FrameClock::Time now) { return nextPulseStep(now); });
}

void StateGlyph::stopPulse() {
  if (pulseStart_) FrameClock::instance().remove(*this);
  pulseStart_.reset();
  pulseStep_ = 0;
}

int StateGlyph::advancePulse(std::chrono::steady_clock::time_point now) {
  pulseStep_ = pulseAt(std::chrono::duration_cast<std::chrono::milliseconds>(now - *pulseStart_)).step;
  return pulseStep_;
}

std::chrono::steady_clock::time_point StateGlyph::nextPulseStep(std::chrono::steady_clock::time_point now) const {
  return *pulseStart_ + pulseAt(std::chrono::duration_cast<std::chrono::milliseconds>(now - *pulseStart_)).next;
}

// Each half of a pulse eases out to the faded end or back in, then the next half runs back the way it came. The
// next step comes where the eased way reaches the middle between this step and the next: found from the ease's
// inverse, then checked against the step of each millisecond around it, as that is what a frame shows.
StateGlyph::PulseStep StateGlyph::pulseAt(std::chrono::milliseconds elapsed) {
  auto stepAt = [](qint64 ms) {
    // An ease in and out along a sine's half wave.
    qreal eased = (1 - std::cos(M_PI * qreal(ms % pulseHalfMs) / pulseHalfMs)) / 2;
    return qRound(((ms / pulseHalfMs) % 2 == 0 ? eased : 1 - eased) * pulseSteps);
  };
  qint64 ms = elapsed.count();
  int step = stepAt(ms);
  qint64 halfStart = ms - ms % pulseHalfMs;
  int stepsDone = (halfStart / pulseHalfMs) % 2 == 0 ? step : pulseSteps - step;
  // At the end of a half the next step is the first of the next half.
  if (stepsDone == pulseSteps) {
    halfStart += pulseHalfMs;
    stepsDone = 0;
  }
  qreal middle = (stepsDone + 0.5) / pulseSteps;
  qint64 next = halfStart + qint64(std::ceil(std::acos(1 - 2 * middle) / M_PI * pulseHalfMs));
  while (next - 1 > ms && stepAt(next - 1) != step) --next;
  while (stepAt(next) == step) ++next;
  return {step, std::chrono::milliseconds(next)};
}

void StateGlyph::draw(QPainter& painter) const {
  std::optional<qreal> scale = kind_ == GlyphKind::working ? wholePixelScale(painter) : std::nullopt;
  if (scale) {
    painter.drawImage(QPointF(), ringStep(Theme::of(this), size_, pulseStep_, *scale));
  } else {
    painter.save();
    drawGlyph(painter, Theme::of(this), kind_, size_, pulseStep_);
    painter.restore();
  }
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
  draw(painter);
}

}  // namespace murvo
