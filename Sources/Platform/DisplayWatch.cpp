/*
 * Turns Qt's screen signals into the three callbacks with two single-shot timers. Each signal ends
 * in `heard`, which restarts both timers; `ending_` running is itself the mark that a change is
 * going on.
 */
#include "Platform/DisplayWatch.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace murvo {

namespace {

// Tests that change the displays in steps make a change last longer: on a loaded machine the steps they make may
// come further apart than a display's do.
constexpr const char* stillnessForTests = "WAYFELL_TEST_DISPLAY_STILLNESS_MS";

// Unset, "0", negative or non-numeric text falls back to the default; "3000" gives three seconds.
std::chrono::milliseconds stillnessOfThisRun() {
  const char* wanted = std::getenv(stillnessForTests);
  int milliseconds = wanted ? std::atoi(wanted) : 0;
  return milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : DisplayWatch::stillness;
}

}  // namespace

DisplayWatch::DisplayWatch(std::function<void()> onBegin, std::function<void()> onSettled,
                           std::function<void()> onEnded)
    : onBegin_(std::move(onBegin)) {
  settle_.setSingleShot(true);
  ending_.setSingleShot(true);
  ending_.setInterval(stillnessOfThisRun());
  QObject::connect(&settle_, &QTimer::timeout, &signals_, std::move(onSettled));
  // An empty `onEnded` is left unconnected, as calling it would throw; `ending_` still runs for
  // `changing`.
  if (onEnded) QObject::connect(&ending_, &QTimer::timeout, &signals_, std::move(onEnded));
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &signals_, [this](QScreen* screen) {
    watch(screen);
    heard();
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &signals_, [this] { heard(); });
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &signals_, [this] { heard(); });
  // Screens already there are not announced by `screenAdded`.
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
}

void DisplayWatch::watch(QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, &signals_, [this] { heard(); });
  QObject::connect(screen, &QScreen::availableGeometryChanged, &signals_, [this] { heard(); });
}

void DisplayWatch::heard() {
  // Read before `ending_` starts, or no change would ever begin. Signals at 0, 1000 and 2000 ms
  // give one `onBegin` at 0 and one `onEnded` at 3500 ms.
  bool begins = !changing();
  ending_.start();
  settle_.start(0);
  if (begins) onBegin_();
}

}  // namespace murvo
