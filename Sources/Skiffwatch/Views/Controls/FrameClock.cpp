#include "Skiffwatch/Views/Controls/FrameClock.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace murvo {

FrameClock& FrameClock::instance() {
  static QPointer<FrameClock> clock;
  if (!clock) clock = new FrameClock(QCoreApplication::instance());
  return *clock;
}

FrameClock::FrameClock(QObject* parent) : QObject(parent) {
  timer_.setInterval(frameInterval);
  connect(&timer_, &QTimer::timeout, this, &FrameClock::frame);
}

void FrameClock::add(QWidget& widget, std::function<bool()> advance) {
  animated_[&widget] = std::move(advance);
  timer_.start();
}

void FrameClock::remove(QWidget& widget) {
  animated_.erase(&widget);
  if (animated_.empty()) timer_.stop();
}

void FrameClock::painted() {
  if (!animated_.empty() && !timer_.isActive()) timer_.start();
}

// Every animation moves on, so each keeps its own place in time; the changed ones that can be seen are marked for
// repainting, and Qt draws all of them in one pass of their window. Whether a widget can be seen is the costly
// question, so it is asked only of a widget that changed or until one widget on screen was found.
void FrameClock::frame() {
  bool anyOnScreen = false;
  for (auto& [widget, advance] : animated_) {
    bool changed = advance();
    if (!changed && anyOnScreen) continue;
    bool seen = onScreen(*widget);
    anyOnScreen = anyOnScreen || seen;
    if (changed && seen) widget->update();
  }
  // Nothing animated can be seen (the window is off screen, every one scrolled away): the clock waits for the
  // next paint of one.
  if (!anyOnScreen) timer_.stop();
}

bool FrameClock::onScreen(const QWidget& widget) {
  const QWindow* window = widget.window()->windowHandle();
  return window && window->isExposed() && !widget.visibleRegion().isEmpty();
}

}  // namespace murvo
