#pragma once
// Waiting in a test for results that arrive through the Qt event loop.
#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace murvo::test {

// Runs the event loop of the process's application object until `done` holds or `limit` passed; the last answer
// of `done`.
inline bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace murvo::test
