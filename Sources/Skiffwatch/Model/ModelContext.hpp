#pragma once
// The context the model's parts share, so that they work without knowing the model and each other, the system log
// that the model and its neighbours write to unless they are given another, and the preferences they keep.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QSettings>
#include <QString>

#include "Skiffwatch/Model/ModelHands.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo {

// Writes one line to the system log.
void systemLog(const std::string& line);

// The application's own preferences, or the INI file `file` (for tests and the developer tool).
std::unique_ptr<QSettings> openPreferences(const QString& file);

// What every part of the model works with, filled in once by the model that owns them all: the clock, the log,
// short messages, the configuration and the list in force, typing into sessions, the terminal and work off the
// main thread. A part announces each value it publishes through `changed`, where the views listen.
class ModelContext : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  std::function<Instant()> now;
  std::function<void(const std::string& line)> log;
  // Shows a short message for 4 seconds; safe to call once the model is gone.
  std::function<void(std::string text)> toast;
  std::function<const WayfellConfig&()> config;
  std::function<const std::vector<ProjectItem>&()> items;
  std::function<const std::map<std::string, SessionMetrics>&()> metrics;
  TypeCommand typeCommand;
  TerminalAccess terminal;
  RunInBackground background;

  void publish(ModelValue value);
  // Assigns `value` to `field` and announces `which`, unless the field holds that value already.
  template <class T>
  void publishIfChanged(T& field, T value, ModelValue which) {
    if (field == value) return;
    field = std::move(value);
    publish(which);
  }

 signals:
  void changed(murvo::ModelValue value);
};

}  // namespace murvo
