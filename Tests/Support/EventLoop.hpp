#pragma once
// Waiting in a test for results that arrive through the Qt event loop.
#include <chrono>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace murvo::test {

// One turn of the event loop of the process's application object: what is pending, else the next event within
// 10 ms. The loop sleeps while nothing comes, so that a test waiting for another process leaves it the processor.
inline void turnEventLoop() {
  if (!QCoreApplication::instance()) return std::this_thread::sleep_for(std::chrono::milliseconds(10));
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(10);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until `done` holds or `limit` passed; the last answer of `done`.
inline bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return done();
    turnEventLoop();
  }
  return true;
}

// Runs the event loop for `period` and answers whether `held` was true after every turn of it: for what must stay
// so (a window that must not go, a call that must not come) past the delay of the timer that could change it.
inline bool runEventsThroughout(const std::function<bool()>& held, std::chrono::milliseconds period) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() <= period.count()) {
    if (!held()) return false;
    turnEventLoop();
  }
  return held();
}

}  // namespace murvo::test
