#pragma once
// The model the panel benchmarks show: without timers of its own (the benchmark drives the tick), with its
// preferences and detached windows kept in the benchmark's home, and no log.
#include <memory>

#include "DesktopHome.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"

namespace murvo::bench {

inline AppModel::Options panelModelOptions(const DesktopHome& home) {
  AppModel::Options options;
  options.startTimers = false;
  options.preferencesFile = QString::fromStdString((home.path / "prefs.ini").string());
  options.log = [](const std::string&) {};
  DetachedWindowManager::Options windowOptions;
  windowOptions.preferencesFile = QString::fromStdString((home.path / "windows.ini").string());
  options.detached = std::make_unique<DetachedWindowManager>(windowOptions);
  return options;
}

}  // namespace murvo::bench
