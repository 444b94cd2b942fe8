#pragma once
// The five panel values the model keeps in the user's preferences between runs: read once when the
// model is made, written on every assignment, never at quit. Unreadable values fall back to defaults.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QSettings>
#include <QString>

#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

class PanelPreferences {
 public:
  // The application's standard preferences, or an INI file at `file` (for tests and the developer tool).
  explicit PanelPreferences(const QString& file = {});

  struct Values {
    PanelMode mode = PanelMode::wide;
    bool onlyActive = false;
    bool pausedOpen = true;
    std::set<std::string> collapsedCards;
    std::optional<std::string> machineFilter;
  };
  // Reads the keys in the order "panelMode", "onlyActive", "pausedCollapsed", "collapsedCards", "machineFilter".
  Values read() const;

  void writeMode(PanelMode mode);
  void writeOnlyActive(bool onlyActive);
  void writePausedOpen(bool pausedOpen);  // stored negated as "pausedCollapsed"
  void writeCollapsedCards(const std::set<std::string>& ids);
  void writeMachineFilter(const std::optional<std::string>& machine);  // none removes the key

  QSettings& settings() { return *settings_; }

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace murvo
