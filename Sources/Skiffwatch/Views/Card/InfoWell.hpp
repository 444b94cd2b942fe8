#pragma once
// Part of a project card and of a paused row: the well with everything known about the project.
#include <QWidget>

#include <optional>
#include <string>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

struct ModelParts;
class InboxSection;
class LinkedTextView;
class ProjectProfilePicker;
class ReportSection;
class TodoSection;

// Everything known about the project in one column: its todo list, next steps, reports, what was done recently,
// the note of its status, last activity, status time and path, its start profile, and pills to open its plan or
// changelog, start a new session and hide or show it.
class InfoWell : public QWidget {
  Q_OBJECT
 public:
  InfoWell(const ModelParts& parts, Workspace& workspace, QWidget* parent = nullptr);
  void setProject(const ProjectItem& item);
  const std::optional<InfoWellLook>& look() const { return look_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* stepsBlock() const;
  QWidget* doneBlock() const;
  QWidget* detailsBlock() const;
  // A status text of the project with its links, wrapping at 12 px.
  LinkedTextView* linked(const std::string& text, std::optional<ThemeColor> color) const;
  QWidget* pillsBlock();

  const ModelParts& parts_;
  Workspace& workspace_;
  ProjectItem item_;
  std::optional<InfoWellLook> look_;
  TodoSection* todos_;
  QWidget* steps_;
  ReportSection* reports_;
  QWidget* done_;
  InboxSection* inbox_;
  QWidget* rest_;  // the status's note and the details
  ProjectProfilePicker* picker_ = nullptr;
  QWidget* pills_;
};

}  // namespace murvo
