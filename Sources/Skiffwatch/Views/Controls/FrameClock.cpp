#include "Skiffwatch/Views/Controls/FrameClock.hpp"

#include <algorithm>
#include <cmath>

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "Platform/WindowPixels.hpp"

namespace murvo {

namespace {

// Whether a widget stacked above `widget` in its window (a later sibling of it or of one of its parents) overlaps it.
bool coveredFromAbove(const QWidget& widget) {
  QRect area = widget.rect();
  for (const QWidget* below = &widget; !below->isWindow() && below->parentWidget(); below = below->parentWidget()) {
    area.translate(below->pos());
    const QObjectList& siblings = below->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(below) + 1; i < siblings.size(); ++i) {
      if (!siblings[i]->isWidgetType()) continue;
      const auto* above = static_cast<const QWidget*>(siblings[i]);
      if (!above->isWindow() && above->isVisible() && above->geometry().intersects(area)) return true;
    }
  }
  return false;
}

}  // namespace

FrameClock& FrameClock::instance() {
  static QPointer<FrameClock> clock;
  if (!clock) clock = new FrameClock(QCoreApplication::instance());
  return *clock;
}

FrameClock::FrameClock(QObject* parent) : QObject(parent) {
  // Each frame sets the time of the next one; a frame that came early would find no look moved on yet.
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &FrameClock::frame);
}

void FrameClock::add(QWidget& widget, std::function<int(Time)> lookAt, std::function<void(QPainter&)> draw,
                     NextChange nextChange) {
  animated_[&widget] = Animation{std::move(lookAt), std::move(draw), std::move(nextChange)};
  inSight_.reset();
  start();
}

void FrameClock::remove(QWidget& widget) {
  animated_.erase(&widget);
  inSight_.reset();
  if (animated_.empty()) stop();
}

void FrameClock::painted(QWidget& widget, const QPainter& painter, const QRegion& region) {
  auto animation = animated_.find(&widget);
  if (animation == animated_.end()) return;
  keepBackdrop(widget, animation->second, painter, region);
  animation->second.look = animation->second.lookAt(Time::clock::now());
  animation->second.lookOnScreen = animation->second.look;
  start();
}

// While it runs, the clock watches the whole application for what can change where its widgets can be seen. A
// clock asleep until a later frame comes a frame from now, when each look that can be seen says again when it
// moves on.
void FrameClock::start() {
  if (timer_.isActive()) {
    if (timer_.remainingTimeAsDuration() <= frameInterval) return;
  } else {
    forgetWhereShown();
    QCoreApplication::instance()->installEventFilter(this);
  }
  timer_.start(frameInterval);
}

void FrameClock::stop() {
  timer_.stop();
  QCoreApplication::instance()->removeEventFilter(this);
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::PaletteChange:
      if (auto animation = animated_.find(static_cast<QWidget*>(watched)); animation != animated_.end()) {
        animation->second.pictures.clear();
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
    case QEvent::ChildRemoved:
    case QEvent::WindowStateChange:
      forgetWhereShown();
      break;
    // The window shows again what its backing store holds, which has not seen the frames sent to the server: the
    // next frame puts the looks of now back.
    case QEvent::Expose:
      forgetWhereShown();
      for (auto& [widget, animation] : animated_) animation.lookOnScreen.reset();
      start();
      break;
    default:
      break;
  }
  return false;
}

// Every animation that can be seen moves on to the same moment (each keeps its own place in time, so one out of
// sight is where it would be when it is painted); the changed ones are drawn together, one pass for each window.
// The clock then sleeps until the first of them moves on again. A panel holds many more rings than it shows at
// once: those out of sight cost a frame nothing.
void FrameClock::frame() {
  std::map<QWidget*, std::vector<QWidget*>> changedByWindow;
  std::optional<Time> nextChange;
  Time now = Time::clock::now();
  for (auto [widget, animation] : inSight()) {
    animation->look = animation->lookAt(now);
    Time next = animation->nextChange ? animation->nextChange(now) : now;
    nextChange = std::min(nextChange.value_or(next), next);
    if (animation->look != animation->lookOnScreen) changedByWindow[widget->window()].push_back(widget);
  }
  for (const auto& [window, changed] : changedByWindow) draw(*window, changed);
  // Nothing animated can be seen (the window is off screen, every one scrolled away): the clock waits for the
  // next paint of one.
  if (nextChange) {
    sleepUntil(*nextChange, now);
  } else {
    stop();
  }
}

void FrameClock::forgetWhereShown() {
  ++placing_;
  inSight_.reset();
}

const std::vector<std::pair<QWidget*, FrameClock::Animation*>>& FrameClock::inSight() {
  if (inSight_) return *inSight_;
  auto& seen = inSight_.emplace();
  for (auto& [widget, animation] : animated_)
    if (!shown(*widget, animation).region.isEmpty()) seen.emplace_back(widget, &animation);
  return seen;
}

void FrameClock::sleepUntil(Time due, Time lastFrame) {
  auto wait = std::max(due, lastFrame + frameInterval) - Time::clock::now();
  timer_.start(std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(wait)));
}

const FrameClock::Shown& FrameClock::shown(QWidget& widget, Animation& animation) {
  if (animation.shown && animation.shown->placing == placing_) return *animation.shown;
  QWidget* window = widget.window();
  const QWindow* handle = window->windowHandle();
  Shown seen{.placing = placing_};
  if (handle && handle->isExposed()) {
    seen.offset = widget.mapTo(window, QPoint());
    seen.region = widget.visibleRegion().translated(seen.offset);
    seen.covered = coveredFromAbove(widget);
    seen.whole = seen.region == QRegion(QRect(seen.offset, widget.size()));
  }
  return animation.shown.emplace(seen);
}

// Each changed widget with a whole backdrop and nothing above it is put on screen as a picture of its look: sent
// to the X server as it is, or else painted into the window's backing store, flushed once. The others are
// repainted by Qt with their parents.
void FrameClock::draw(QWidget& window, const std::vector<QWidget*>& changed) {
  std::vector<QWidget*> toPaint;
  bool sent = false;
  for (QWidget* widget : changed) {
    Animation& animation = animated_.at(widget);
    if (animation.shown->covered || !animation.backdropKept.contains(widget->rect())) {
      widget->update();
      continue;
    }
    if (sendToServer(window, *widget, *animation.shown, picture(animation))) {
      sent = true;
    } else {
      toPaint.push_back(widget);
    }
    animation.lookOnScreen = animation.look;
  }
  if (sent) WindowPixels::flush();
  paintIntoBackingStore(window, toPaint);
}

const QImage& FrameClock::picture(Animation& animation) {
  auto [picture, isNew] = animation.pictures.try_emplace(animation.look);
  if (isNew) {
    QImage drawn = animation.backdrop.copy();
    {
      QPainter painter(&drawn);
      animation.draw(painter);
    }
    // An image keeps the paint engine it was drawn with (a few kB) for as long as it lives; the kept picture is a
    // copy without one, which with 200 rings saves a quarter of a megabyte.
    picture->second = drawn.copy();
  }
  return picture->second;
}

// Only at a whole number of device pixels per point: the picture's pixels then fall on the window's own.
bool FrameClock::sendToServer(QWidget& window, QWidget& widget, const Shown& shown, const QImage& picture) {
  QWindow* handle = window.windowHandle();
  qreal scale = widget.devicePixelRatioF();
  if (!handle || scale != std::round(scale)) return false;
  auto toDevice = QTransform::fromScale(scale, scale);
  return WindowPixels::send(*handle, shown.offset * int(scale), picture, toDevice.map(shown.region));
}

void FrameClock::paintIntoBackingStore(QWidget& window, const std::vector<QWidget*>& widgets) {
  QBackingStore* store = window.backingStore();
  QWindow* handle = window.windowHandle();
  if (widgets.empty() || !store || !handle) return;
  QRegion region;
  for (QWidget* widget : widgets) region += animated_.at(widget).shown->region;
  store->beginPaint(region);
  {
    QPainter painter(store->paintDevice());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (QWidget* widget : widgets) {
      const Animation& animation = animated_.at(widget);
      if (animation.shown->whole) {
        painter.setClipping(false);
      } else {
        painter.setClipRegion(animation.shown->region);
      }
      painter.drawImage(QPointF(animation.shown->offset), animation.pictures.at(animation.look));
    }
  }
  store->endPaint();
  store->flush(region, handle);
}

// Paints of the widget into its window's backing store come after its parents' (it is not opaque): the pixels
// there under it are its backdrop. Paints elsewhere (a grab of the widget) have none.
void FrameClock::keepBackdrop(QWidget& widget, Animation& animation, const QPainter& painter, const QRegion& region) {
  QBackingStore* store = widget.backingStore();
  QPaintDevice* device = painter.paintEngine()->paintDevice();
  if (!store || device != store->paintDevice() || device->devType() != QInternal::Image) return;
  const auto& window = static_cast<const QImage&>(*device);
  QRectF inWindow = painter.deviceTransform().mapRect(QRectF(widget.rect()));
  QSize size = inWindow.toAlignedRect().size();
  if (animation.backdrop.size() != size || animation.backdrop.format() != window.format()) {
    animation.backdrop = QImage(size, window.format());
    animation.backdrop.setDevicePixelRatio(window.devicePixelRatio());
    animation.backdropKept = QRegion();
  }
  QImage before = animation.backdrop;
  {
    QPainter copy(&animation.backdrop);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.setClipRegion(region);
    copy.drawImage(QRectF(widget.rect()), window, inWindow);
  }
  QRegion kept = animation.backdropKept + (region & widget.rect());
  // A card repainted around its ring mostly leaves what lies behind the ring as it was: its pictures stay good.
  if (kept != animation.backdropKept || animation.backdrop != before) animation.pictures.clear();
  animation.backdropKept = kept;
}

}  // namespace murvo
