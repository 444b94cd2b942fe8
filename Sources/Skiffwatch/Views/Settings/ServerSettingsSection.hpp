#pragma once
// The servers section of the settings: one row per configured server (enabled switch, set-up or update,
// reconnect and remove, display name, project folders for a first set-up, the terminal switch, the live status
// and the set-up log) and a field that adds a server by its ssh target. It edits the configuration's server list
// through `edit` and drives the model's server hub; rows are kept by server id, so typing is never interrupted.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Settings/ServerSettingsPresenter.hpp"
#include "Skiffwatch/Views/Settings/SettingsPresenter.hpp"

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace murvo {

class IconButton;
class RemoteHub;
class SettingsState;

class ServerRow : public QWidget {
  Q_OBJECT
 public:
  using Edit = std::function<void(const std::function<void(WayfellConfig&)>&)>;
  ServerRow(RemoteHub& remote, Edit edit, std::string id, QWidget* parent = nullptr);

  const std::string& id() const { return id_; }
  const ServerSettings::RowLook& look() const { return look_; }
  bool showsLog() const;
  QPushButton* setupButton() const { return setup_; }
  QMenu* menu() const { return menu_; }
  // Draws the server as configured and as the hub sees it.
  void refresh(const ServerConfig& server);

 private:
  void nameControls(const ServerConfig& server);
  void startSetup();
  void changeServer(const std::function<void(ServerConfig&)>& change);

  RemoteHub& remote_;
  Edit edit_;
  std::string id_;
  ServerConfig server_;
  ServerSettings::RowLook look_;
  bool showLog_ = false;
  QCheckBox* enabled_;
  QWidget* spinner_;
  QPushButton* setup_;
  IconButton* more_;
  QMenu* menu_;
  QLineEdit* label_;
  QLineEdit* roots_;
  QCheckBox* openTerminal_;
  TextLabel* status_;
  QWidget* logBox_;
  TextLabel* log_;
};

class ServerSettingsSection : public FormSection {
  Q_OBJECT
 public:
  ServerSettingsSection(SettingsState& settings, RemoteHub& remote, ServerRow::Edit edit, QWidget* parent = nullptr);

  QLineEdit* hostField() const { return host_; }
  QPushButton* addButton() const { return add_; }
  ServerRow* row(const std::string& id) const;

 private:
  // Adds the server typed into the field, when it may be added.
  void addTyped();
  void refresh();

  SettingsState& settings_;
  RemoteHub& remote_;
  ServerRow::Edit edit_;
  QWidget* list_;
  QVBoxLayout* rows_;
  std::map<std::string, ServerRow*> byId_;
  std::vector<std::string> order_;  // the server ids as the rows stand
  QLineEdit* host_;
  QPushButton* add_;
};

}  // namespace murvo
