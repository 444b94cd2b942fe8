#pragma once
// Reports on the card: `ReportLine` names the newest report while it is less than a day old, `ReportSection`
// lists them all with their dates in the info well. A click opens the report rendered as an HTML page; a row's
// menu shows the file or deletes the report. A server project's reports are listed without actions.
#include <QWidget>

#include <chrono>
#include <vector>

#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/WorkItems/ReportPresenter.hpp"

class QMenu;
class QVBoxLayout;

namespace murvo {

struct ViewContext;
class ElidedText;
class TextLabel;

class ReportLine : public RowButton {
  Q_OBJECT
 public:
  explicit ReportLine(QWidget* parent = nullptr, Workspace& workspace = Workspace::desktop());
  void setItem(const ProjectItem& item, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  ElidedText* text() const { return text_; }

 private:
  Workspace& workspace_;
  ProjectItem item_;
  std::optional<ReportRef> report_;
  ElidedText* text_;
};

class ReportRowView : public RowButton {
  Q_OBJECT
 public:
  ReportRowView(const ViewContext& view, const ProjectItem& project, const ReportRow& row, Workspace& workspace,
                QWidget* parent = nullptr);
  const ReportRef& report() const { return report_; }
  QMenu* makeMenu(QWidget* parent);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  const ViewContext& view_;
  ProjectItem project_;
  ReportRef report_;
  Workspace& workspace_;
};

// Hidden while the project has no reports.
class ReportSection : public QWidget {
  Q_OBJECT
 public:
  explicit ReportSection(const ViewContext& view, QWidget* parent = nullptr,
                         Workspace& workspace = Workspace::desktop());
  void setItem(const ProjectItem& item);
  std::vector<ReportRowView*> rows() const { return rows_; }

 private:
  const ViewContext& view_;
  Workspace& workspace_;
  QVBoxLayout* rowBox_;
  std::vector<ReportRowView*> rows_;
  std::optional<ProjectItem> item_;
};

}  // namespace murvo
