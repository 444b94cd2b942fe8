#pragma once
// Choosing start profiles: `addProfileEntries` puts the "New session with …" or "Resume with …" entries into
// a caller's menu, `ProjectProfilePicker` shows and changes the profile pinned to a project.
#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QMenu;

namespace murvo {

class SessionControl;
class SettingsState;

// Appends one entry per profile, a divider and the plain start; each starts (or resumes) in `path`.
void addProfileEntries(QMenu& menu, const SettingsState& settings, SessionControl& session, const std::string& path,
                       bool newSession);
// Makes a secondary click on `button` open those entries for the folder `path` gives at that moment.
void offerProfileMenu(QWidget& button, const SettingsState& settings, SessionControl& session,
                      std::function<std::string()> path, bool newSession);

class ProjectProfilePicker : public QWidget {
  Q_OBJECT
 public:
  ProjectProfilePicker(SettingsState& settings, std::string path, QWidget* parent = nullptr);
  void setPath(const std::string& path);
  QComboBox* picker() const { return picker_; }

 private:
  void refresh();

  SettingsState& settings_;
  std::string path_;
  QComboBox* picker_;
};

}  // namespace murvo
