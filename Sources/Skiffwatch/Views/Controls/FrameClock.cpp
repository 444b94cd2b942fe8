#include "Skiffwatch/Views/Controls/FrameClock.hpp"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>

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
  timer_.setInterval(frameInterval);
  connect(&timer_, &QTimer::timeout, this, &FrameClock::frame);
}

void FrameClock::add(QWidget& widget, std::function<bool(Time)> advance, std::function<void(QPainter&)> draw) {
  animated_[&widget] = Animation{std::move(advance), std::move(draw)};
  start();
}

void FrameClock::remove(QWidget& widget) {
  animated_.erase(&widget);
  if (animated_.empty()) stop();
}

void FrameClock::painted(QWidget& widget, const QPainter& painter, const QRegion& region) {
  auto animation = animated_.find(&widget);
  if (animation == animated_.end()) return;
  keepBackdrop(widget, animation->second, painter, region);
  start();
}

// While it runs, the clock watches the whole application for what can change where its widgets can be seen.
void FrameClock::start() {
  if (timer_.isActive()) return;
  for (auto& [widget, animation] : animated_) animation.shown.reset();
  QCoreApplication::instance()->installEventFilter(this);
  timer_.start();
}

void FrameClock::stop() {
  timer_.stop();
  QCoreApplication::instance()->removeEventFilter(this);
}

bool FrameClock::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
    case QEvent::ChildRemoved:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
      for (auto& [widget, animation] : animated_) animation.shown.reset();
      break;
    default:
      break;
  }
  return false;
}

// Every animation moves on to the same moment, so each keeps its own place in time; the changed ones that can be
// seen are drawn together, one pass for each window.
void FrameClock::frame() {
  std::map<QWidget*, std::vector<QWidget*>> changedByWindow;
  bool anyOnScreen = false;
  Time now = Time::clock::now();
  for (auto& [widget, animation] : animated_) {
    bool changed = animation.advance(now);
    if (shown(*widget, animation).region.isEmpty()) continue;
    anyOnScreen = true;
    if (changed) changedByWindow[widget->window()].push_back(widget);
  }
  for (const auto& [window, changed] : changedByWindow) draw(*window, changed);
  // Nothing animated can be seen (the window is off screen, every one scrolled away): the clock waits for the
  // next paint of one.
  if (!anyOnScreen) stop();
}

const FrameClock::Shown& FrameClock::shown(QWidget& widget, Animation& animation) {
  if (animation.shown) return *animation.shown;
  QWidget* window = widget.window();
  const QWindow* handle = window->windowHandle();
  Shown seen;
  if (handle && handle->isExposed()) {
    seen.offset = widget.mapTo(window, QPoint());
    seen.region = widget.visibleRegion().translated(seen.offset);
    seen.covered = coveredFromAbove(widget);
    seen.whole = seen.region == QRegion(QRect(seen.offset, widget.size()));
  }
  return animation.shown.emplace(seen);
}

// Drawn into the window's backing store over each widget's backdrop, with no parent painted under it, then flushed
// once. A widget without a whole backdrop yet, or under another, is repainted by Qt with its parents.
void FrameClock::draw(QWidget& window, const std::vector<QWidget*>& changed) {
  QBackingStore* store = window.backingStore();
  QWindow* handle = window.windowHandle();
  QRegion region;
  std::vector<QWidget*> direct;
  for (QWidget* widget : changed) {
    Animation& animation = animated_.at(widget);
    if (store && handle && !animation.shown->covered && animation.backdropKept.contains(widget->rect())) {
      region += animation.shown->region;
      direct.push_back(widget);
    } else {
      widget->update();
    }
  }
  if (direct.empty()) return;
  store->beginPaint(region);
  {
    QPainter painter(store->paintDevice());
    for (QWidget* widget : direct) {
      const Animation& animation = animated_.at(widget);
      if (animation.shown->whole) {
        painter.setClipping(false);
      } else {
        painter.setClipRegion(animation.shown->region);
      }
      painter.setTransform(QTransform::fromTranslate(animation.shown->offset.x(), animation.shown->offset.y()));
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QPointF(), animation.backdrop);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      animation.draw(painter);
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
  QPainter copy(&animation.backdrop);
  copy.setCompositionMode(QPainter::CompositionMode_Source);
  copy.setClipRegion(region);
  copy.drawImage(QRectF(widget.rect()), window, inWindow);
  animation.backdropKept += region & widget.rect();
}

}  // namespace murvo
