#pragma once
// Part of a project card: the well of the project folder's changed files; a click opens a file, its context menu
// offers more.
#include <QWidget>

#include <memory>
#include <vector>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

class QVBoxLayout;

namespace murvo {

class ProjectDetails;
class FileActions;
class SectionLabel;
class TextLabel;

// The changed files of the project's folder (at most twelve) and the way into its file browser.
class FilesWell : public QWidget {
  Q_OBJECT
 public:
  FilesWell(ProjectDetails& details, Workspace& workspace, QWidget* parent = nullptr);
  ~FilesWell() override;
  // Asks the model for the folder's git state when the project changes or the well comes on screen.
  void setProject(const ProjectItem& item);
  SectionLabel* title() const { return title_; }
  SectionLabel* count() const { return count_; }
  TextLabel* noChanges() const { return noChanges_; }
  int lineCount() const;
  QWidget* line(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  ProjectDetails& details_;
  Workspace& workspace_;
  ProjectItem item_;
  std::unique_ptr<FileActions> actions_;
  SectionLabel* title_;
  SectionLabel* count_;
  QWidget* loading_;
  TextLabel* noChanges_;
  QVBoxLayout* lines_;
  std::vector<QWidget*> lineWidgets_;
};

}  // namespace murvo
