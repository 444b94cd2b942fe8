#pragma once
// What the model tests share: one application object for queued calls, and waiting for background
// results by running the event loop.
#include <chrono>
#include <functional>

#include <QCoreApplication>

#include "Support/EventLoop.hpp"

namespace murvo::test {

// The process's QCoreApplication, made on first use.
inline QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "SkiffwatchModelTests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

// Runs the event loop until `done` holds or `limit` passed; the last answer of `done`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  application();
  return runEventsUntil(done, limit);
}

}  // namespace murvo::test
