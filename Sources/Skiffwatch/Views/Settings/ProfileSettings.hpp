#pragma once
// The settings section of the start profiles: one row per profile (name, model, effort, delete), adding a
// profile, the default profile, and the switches for model hints and Remote Control. Every control writes into
// the model's configuration at once; the settings window saves it. Rows are kept by profile id, so a name being
// typed is not rebuilt under the cursor. Each control of a row tells a screen reader which profile it belongs to.
#include <QWidget>

#include <cstddef>
#include <string>

#include "Skiffwatch/Views/Shared/SheetParts.hpp"
#include "WayfellCore/Config.hpp"

class QCheckBox;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace murvo {

class SettingsState;
class TextLabel;
class WrappingLabel;

// One profile: its name field, model and effort pickers (which also take a hand-written value) and delete.
class ProfileRow : public QWidget {
  Q_OBJECT
 public:
  ProfileRow(SettingsState& settings, std::string id, QWidget* parent = nullptr);
  // Shows `profile`, the `place`-th (from 1) of the profiles.
  void setProfile(const StartProfile& profile, std::size_t place);

  QLineEdit* nameField() const { return name_; }
  QComboBox* modelPicker() const { return model_; }
  QComboBox* effortPicker() const { return effort_; }
  QAbstractButton* deleteButton() const { return delete_; }

 signals:
  // A typed model or effort was not taken; the text says why.
  void refused(const QString& problem);

 private:
  void nameControls();
  void change(const std::function<void(StartProfile&)>& edit);
  void choose(QComboBox* picker, std::string StartProfile::*field);

  SettingsState& settings_;
  std::string id_;
  std::size_t place_ = 0;
  QLineEdit* name_;
  QComboBox* model_;
  QComboBox* effort_;
  QAbstractButton* delete_;
};

class ProfileSettings : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileSettings(SettingsState& settings, QWidget* parent = nullptr);

  const std::vector<ProfileRow*>& rows() const { return rows_.shown(); }
  QAbstractButton* addButton() const { return add_; }
  QComboBox* defaultPicker() const { return default_; }
  QCheckBox* modelHints() const { return hints_; }
  QCheckBox* remoteControl() const { return remote_; }
  TextLabel* problem() const { return problem_; }

 private:
  void refresh();
  void edit(const std::function<void(WayfellConfig&)>& change);

  SettingsState& settings_;
  QVBoxLayout* rowsLayout_;
  KeyedWidgets<ProfileRow> rows_;
  TextLabel* problem_;
  QAbstractButton* add_;
  QComboBox* default_;
  QCheckBox* hints_;
  QCheckBox* remote_;
};

}  // namespace murvo
