#pragma once
// What the model tests share: one application object for queued calls, waiting for background results by running
// the event loop, and the ids of a list's items.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "Skiffwatch/Model/ModelTypes.hpp"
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

// The items' ids in the list's order.
inline std::vector<std::string> ids(const std::vector<ProjectItem>& items) {
  std::vector<std::string> out;
  for (const ProjectItem& item : items) out.push_back(item.id);
  return out;
}

}  // namespace murvo::test
