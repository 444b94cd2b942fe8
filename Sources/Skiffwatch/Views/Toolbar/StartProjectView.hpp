#pragma once
// The toolbar's popover for starting Claude Code in any project folder: choose the machine, type to find a
// folder or to name a new one, choose a start profile, then resume or start a session, or create the folder and
// start there. Every start closes the popover (`finished`); each opening starts with an empty text.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Toolbar/StartProjectPresenter.hpp"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace murvo {

struct ModelParts;
class SmallButton;

class StartProjectView : public QWidget {
  Q_OBJECT
 public:
  explicit StartProjectView(const ModelParts& parts, QWidget* parent = nullptr);

  QComboBox* machinePicker() const { return machinePicker_; }
  QLineEdit* searchField() const { return search_; }
  QComboBox* profilePicker() const { return profilePicker_; }
  QAbstractButton* createButton() const { return create_; }
  QWidget* noRootHint() const { return noRoot_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The folders listed, in their order.
  const std::vector<ProjectRef>& listed() const { return listed_; }
  // The Resume and New buttons of the listed folder at `index`.
  QAbstractButton* resumeButton(std::size_t index) const;
  QAbstractButton* newButton(std::size_t index) const;
  const std::string& machine() const { return machine_; }

 signals:
  void finished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void refreshPickers();
  // Shows the folders of the chosen machine that match the query; `fromTop` after the user changed what is
  // searched, else a model change that keeps the scroll position.
  void refreshList(bool fromTop);
  void showRows();
  void start(const ProjectRef& folder, bool resume);
  void createFolder();

  const ModelParts& parts_;
  std::string query_;
  std::string profileId_;
  std::string machine_;
  QWidget* machineRow_;
  QComboBox* machinePicker_;
  QLineEdit* search_;
  QComboBox* profilePicker_;
  QWidget* noRoot_;
  QWidget* listPart_;
  QScrollArea* scroll_;
  QWidget* listContent_ = nullptr;
  QAbstractButton* create_ = nullptr;
  std::vector<ProjectRef> listed_;
  std::optional<std::string> createTitle_;
  std::vector<std::pair<QAbstractButton*, QAbstractButton*>> rowButtons_;
};

}  // namespace murvo
