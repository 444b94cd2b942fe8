/*
 * Shows reports as clickable rows. ReportLine is one lasting button whose report setItem replaces,
 * whereas ReportSection deletes and rebuilds its ReportRowViews when the project's path or status
 * changes. Clicks and menu entries go to ReportActions with the stored project and report. After a
 * deletion the row does not remove itself: it asks the view context for a refresh, and the section
 * changes once setItem brings a new status.
 */
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"

#include <QContextMenuEvent>
#include <QMenu>

#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr qreal reportLineSize = 11.5;
constexpr qreal reportSymbolSize = 10.5;
constexpr qreal reportFontSize = 12;
constexpr int dateWidth = 38;

}  // namespace

ReportLine::ReportLine(QWidget* parent, Workspace& workspace)
    : RowButton(
          [this] {
            // Reads the members at click time, so the one button opens whichever report setItem
            // stored last.
            if (report_) ReportActions::open(*report_, item_, workspace_);
          },
          parent),
      workspace_(workspace),
      text_(new ElidedText(Qt::ElideRight, reportLineSize, &Theme::link, this)) {
  row()->setSpacing(5);
  add(new SymbolView("doc.richtext", reportSymbolSize, &Theme::link, this), 0, Qt::AlignVCenter);
  add(text_, 1, Qt::AlignVCenter);
  // Named for what it opens until it shows a report, so that a screen reader never lands on a nameless button.
  setAccessibleName(qtext(reportsHeader()));
  setVisible(false);
}

void ReportLine::setItem(const ProjectItem& item, std::chrono::system_clock::time_point now) {
  // Project and report are replaced together, because the click handler passes both on and the
  // report must belong to that project.
  item_ = item;
  report_ = reportLineReport(item, now);
  setVisible(report_.has_value());
  // A server project's report stays readable in the line but cannot be clicked.
  setEnabled(reportsActionable(item));
  // The old text stays in place, unseen because the line has just been hidden.
  if (!report_) return;
  text_->setFullText(qtext(reportLineText(*report_)));
  nameForReaders(this, text_->fullText());
}

ReportRowView::ReportRowView(const ViewContext& view, const ProjectItem& project, const ReportRow& row,
                             Workspace& workspace, QWidget* parent)
    : RowButton([this] { ReportActions::open(report_, project_, workspace_); }, parent),
      view_(view),
      project_(project),
      report_(row.report),
      workspace_(workspace) {
  // The parameter row hides the method of the same name, hence the explicit this.
  this->row()->setSpacing(8);
  auto date = new TextLabel(qtext(row.date), &Theme::fg3);
  date->setFont(Fonts::monospaced(reportFontSize - 1));
  // A fixed width makes the titles of all rows start at the same x, whatever the date.
  date->setFixedWidth(dateWidth);
  add(date, 0, Qt::AlignTop);
  auto title = new WrappingLabel(qtext(row.title), &Theme::link);
  title->setFont(Fonts::system(reportFontSize));
  add(title, 1, Qt::AlignTop);
  // The accessible name is the title alone; the date is left to its own label.
  nameForReaders(this, qtext(row.title));
  setEnabled(reportsActionable(project));
}

QMenu* ReportRowView::makeMenu(QWidget* parent) {
  auto menu = new QMenu(parent);
  connect(menu->addAction(qtext(revealReportTitle())), &QAction::triggered, this,
          [this] { ReportActions::reveal(report_, project_, workspace_); });
  connect(menu->addAction(qtext(deleteReportTitle())), &QAction::triggered, this, [this] {
    // The refresh is skipped when remove refused the project, as nothing has changed then.
    if (ReportActions::remove(report_, project_)) view_.refreshFast();
  });
  return menu;
}

void ReportRowView::contextMenuEvent(QContextMenuEvent* event) {
  // Rows of a server project are disabled, and their menu would offer actions that do nothing.
  if (!isEnabled()) return;
  popUp(makeMenu(this), event->globalPos());
}

// The view context and the workspace are kept by reference and passed on to the rows, so both must
// outlive the section.
ReportSection::ReportSection(const ViewContext& view, QWidget* parent, Workspace& workspace)
    : QWidget(parent), view_(view), workspace_(workspace), rowBox_(new QVBoxLayout) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addWidget(new SectionLabel(qtext(reportsHeader()), std::nullopt, this));
  rowBox_->setContentsMargins(0, 0, 0, 0);
  rowBox_->setSpacing(3);
  column->addLayout(rowBox_);
  setVisible(false);
}

void ReportSection::setItem(const ProjectItem& item) {
  // Only path and status are compared; a change in another field of the project leaves the rows
  // with the copy they were built from. The empty item_ makes the first call build.
  if (item_ && item_->path == item.path && item_->status == item.status) return;
  item_ = item;
  for (ReportRowView* row : rows_) delete row;
  rows_.clear();
  for (const ReportRow& row : reportRows(item)) {
    auto view = new ReportRowView(view_, item, row, workspace_);
    // The rows are created without a parent; adding them to the layout makes the section their
    // owner.
    rowBox_->addWidget(view);
    rows_.push_back(view);
  }
  setVisible(!rows_.empty());
}

}  // namespace murvo
