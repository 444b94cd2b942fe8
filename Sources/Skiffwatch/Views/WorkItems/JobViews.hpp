#pragma once
// The jobs of a project on the card: one block per shown job with its state, name, count or outcome, a thin
// progress bar while it runs with a known total, and its label; right-click removes the job.
#include <QWidget>

#include <chrono>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/WorkItems/JobPresenter.hpp"

class QMenu;
class QVBoxLayout;

namespace murvo {

class ProjectActions;

class JobBlock : public QWidget {
  Q_OBJECT
 public:
  JobBlock(ProjectActions& actions, const ProjectItem& project, const JobItem& job, QWidget* parent = nullptr);
  const JobItem& job() const { return job_; }
  ProgressBar* bar() const { return bar_; }
  QWidget* labelLine() const { return label_; }
  QMenu* makeMenu(QWidget* parent);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  ProjectActions& actions_;
  ProjectItem project_;
  JobItem job_;
  ProgressBar* bar_ = nullptr;
  QWidget* label_ = nullptr;
};

// Hidden (no height) while no job is shown.
class JobLines : public QWidget {
  Q_OBJECT
 public:
  explicit JobLines(ProjectActions& actions, QWidget* parent = nullptr);
  // The jobs as of the model's clock, or as of `now`.
  void setItem(const ProjectItem& item);
  void setItem(const ProjectItem& item, std::chrono::system_clock::time_point now);
  std::vector<JobBlock*> blocks() const { return blocks_; }

 private:
  ProjectActions& actions_;
  QVBoxLayout* column_;
  std::vector<JobBlock*> blocks_;
  std::vector<JobItem> shown_;
  std::string projectId_;
};

}  // namespace murvo
