/*
 * Builds the widgets for a project's jobs. JobLines filters the jobs through shownJobs, compares
 * them with those on display and, if anything differs, replaces all its blocks. A JobBlock takes
 * its look from jobLook once, in its constructor, and has no update path, so a changed job needs a
 * new block. Removal goes from the block's menu to ProjectActions with the copies of project and
 * job that the block holds.
 */
#include "Skiffwatch/Views/WorkItems/JobViews.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include <algorithm>

#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr qreal jobLineSize = 11.5;
constexpr qreal jobSymbolSize = 10.5;
constexpr qreal labelSize = 10.5;
constexpr int jobBarHeight = 3;

}  // namespace

JobBlock::JobBlock(ProjectActions& actions, const ProjectItem& project, const JobItem& job, QWidget* parent)
    : QWidget(parent), actions_(actions), project_(project), job_(job) {
  JobLook look = jobLook(job);
  setToolTip(qtext(look.tooltip));
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  auto main = new QHBoxLayout;
  main->setSpacing(5);
  main->addWidget(new SymbolView(look.symbol, jobSymbolSize, look.color), 0, Qt::AlignVCenter);
  auto name = new ElidedText(Qt::ElideRight, jobLineSize, std::nullopt);
  name->setFullText(qtext(look.name));
  // Preferred lets the name shrink and elide in a narrow card, while the stretch at the end of the
  // row takes the spare width.
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  main->addWidget(name, 0, Qt::AlignVCenter);
  if (!look.outcome.empty()) {
    auto outcome = new TextLabel(qtext(look.outcome), look.outcomeColor);
    outcome->setFont(Fonts::system(jobLineSize));
    main->addWidget(outcome, 0, Qt::AlignVCenter);
  }
  main->addStretch(1);
  column->addLayout(main);

  // Without a fraction bar_ stays null, and without a label so does label_; users of the accessors
  // must expect that.
  if (look.fraction) {
    bar_ = new ProgressBar(jobBarHeight, &Theme::green);
    bar_->setFraction(*look.fraction);
    bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(bar_);
  }
  if (look.label) {
    auto label = new ElidedText(Qt::ElideRight, labelSize, look.labelColor);
    label->setFullText(qtext(*look.label));
    label_ = label;
    column->addWidget(label_);
  }
}

QMenu* JobBlock::makeMenu(QWidget* parent) {
  auto menu = new QMenu(parent);
  // With this as the context object, the connection ends when the block is destroyed, so the
  // lambda cannot outlive the copies it reads.
  connect(menu->addAction(qtext(removeJobTitle())), &QAction::triggered, this,
          [this] { actions_.removeJob(project_, job_); });
  return menu;
}

void JobBlock::contextMenuEvent(QContextMenuEvent* event) { popUp(makeMenu(this), event->globalPos()); }

JobLines::JobLines(ProjectActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(4);
  // A child widget would otherwise appear with its parent, leaving an empty line before the first
  // setItem.
  setVisible(false);
}

void JobLines::setItem(const ProjectItem& item) { setItem(item, actions_.context().now()); }

void JobLines::setItem(const ProjectItem& item, std::chrono::system_clock::time_point now) {
  std::vector<JobItem> shown = shownJobs(item.status, now);
  // An unchanged list keeps its widgets. A different project id forces a rebuild even for equal
  // jobs, because the blocks carry the project that removeJob receives.
  if (shown == shown_ && item.id == projectId_ && !blocks_.empty() == !shown.empty()) return;
  shown_ = shown;
  projectId_ = item.id;
  // Deleting a widget also takes it out of the layout and out of its parent's children.
  for (JobBlock* block : blocks_) delete block;
  blocks_.clear();
  for (const JobItem& job : shown_) {
    // Created without a parent; addWidget hands the block to this widget, which then owns it.
    auto block = new JobBlock(actions_, item, job);
    column_->addWidget(block);
    blocks_.push_back(block);
  }
  setVisible(!blocks_.empty());
}

}  // namespace murvo
