/*
 * Shows the changed files of one project folder, drawn from the git state that ProjectDetails
 * holds. setProject and showEvent ask for that state to be loaded, and the model's change signal
 * brings the result back through refresh. refresh turns it into a look and fills a pool of
 * reusable lines. The lines hold a reference to the folder's FileActions, so both are replaced
 * together when the path changes.
 */
#include "Skiffwatch/Views/Card/FilesWell.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>

#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Files/FileBrowser.hpp"

namespace murvo {

namespace {

// A file of the well: its status letter, its path (the end kept visible) and its age. It opens and offers its menu
// as a row of the file browser does, by pointer or by keys, and reads as its path.
class FileLine : public ItemRow {
 public:
  // The base is built before look_, which is fine because the lambda reads look_ only when the row
  // is opened. `actions` is held by reference and must outlive the line's use.
  explicit FileLine(const FileActions& actions) : ItemRow({}, actions, [this, &actions] { actions.open(look_.full); }) {
    setMinimumHeight(20);
    auto layout = row(this, 8);
    layout->setContentsMargins(4, 0, 4, 0);
    status_ = new TextLabel;
    status_->setFont(Fonts::monospaced(10.5, QFont::DemiBold));
    status_->setFixedWidth(14);
    path_ = new ElidedText(Qt::ElideLeft, 11.5, std::nullopt);
    path_->setFont(Fonts::monospaced(11.5));
    age_ = new TextLabel({}, &Theme::fg3);
    age_->setFont(Fonts::system(10.5));
    layout->addWidget(status_, 0, Qt::AlignVCenter);
    layout->addWidget(path_, 1, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(age_, 0, Qt::AlignVCenter);
  }
  // Lines are reused for other files, so every part that depends on the file is set again here.
  void setLook(const FileLineLook& look) {
    look_ = look;
    setPath(look.full);
    status_->setText(qtext(look.status));
    status_->setColor(look.color);
    path_->setFullText(qtext(look.path));
    age_->setText(qtext(look.age));
    age_->setVisible(!look.age.empty());
    setToolTip(qtext(look.full));
    nameForReaders(this, qtext(look.path));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hovered()) return;
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 4, Theme::of(this).fill);
  }

 private:
  FileLineLook look_;
  TextLabel* status_;
  ElidedText* path_;
  TextLabel* age_;
};

}  // namespace

FilesWell::FilesWell(ProjectDetails& details, Workspace& workspace, QWidget* parent)
    : QWidget(parent),
      details_(details),
      workspace_(workspace),
      title_(new SectionLabel({}, std::nullopt, this)),
      count_(new SectionLabel({}, std::nullopt, this)),
      noChanges_(new TextLabel(qtext("Keine Änderungen", "No changes"), &Theme::fg3, this)),
      lines_(new QVBoxLayout) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(3);
  auto header = new QHBoxLayout;
  header->addWidget(title_);
  header->addStretch(1);
  header->addWidget(count_);
  column->addLayout(header);
  column->addSpacing(2);
  auto spinner = new QProgressBar;
  // An empty range turns the bar into a busy indicator without a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(60, 6);
  loading_ = spinner;
  column->addWidget(loading_, 0, Qt::AlignLeft);
  noChanges_->setFont(Fonts::system(11.5));
  column->addWidget(noChanges_);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(0);
  column->addLayout(lines_);
  column->addSpacing(3);
  auto all = new TitledButton({}, 5, this);
  all->setLook(qtext("Alle Dateien …", "All files …"), std::nullopt, &Theme::fg2, 11.5);
  // Connected after construction because the popover needs the button itself. item_ is read at the
  // click, so the project shown then is the one opened.
  connect(all, &QAbstractButton::clicked, this,
          [this, all] { FileBrowserPopover::open(item_.name, item_.path, all, workspace_); });
  column->addWidget(all, 0, Qt::AlignLeft);
  // The signal names only the kind of value, not the folder, so refresh looks up its own path
  // again.
  connect(&details_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::git) refresh();
  });
}

FilesWell::~FilesWell() = default;

// An unchanged path keeps the lines and their actions; only the item and the look are renewed.
void FilesWell::setProject(const ProjectItem& item) {
  bool changed = item.path != item_.path;
  item_ = item;
  if (changed) {
    // The lines act through the old folder's actions: they go with them.
    for (QWidget* line : lineWidgets_) delete line;
    lineWidgets_.clear();
    actions_ = std::make_unique<FileActions>(workspace_, item_.path);
  }
  // A hidden well does not load here; showEvent does it once the well appears.
  if (changed && isVisible()) details_.loadGit(item_.path);
  refresh();
}

void FilesWell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!item_.path.empty()) details_.loadGit(item_.path);
}

// Without a first non-empty path there are no actions yet and nothing to fill. A folder missing
// from the git map is passed on as an empty optional.
void FilesWell::refresh() {
  if (!actions_) return;
  auto found = details_.git().find(item_.path);
  std::optional<GitInfo> info;
  if (found != details_.git().end()) info = found->second;
  FilesWellLook look = filesWellLook(info, item_.path, details_.context().now());
  title_->setText(qtext(look.title));
  count_->setVisible(look.count.has_value());
  count_->setText(qtext(look.count.value_or("")));
  loading_->setVisible(look.loading);
  noChanges_->setVisible(look.noChanges);
  while (lineWidgets_.size() < look.lines.size()) {
    auto line = new FileLine(*actions_);
    lines_->addWidget(line);
    lineWidgets_.push_back(line);
  }
  for (std::size_t i = 0; i < lineWidgets_.size(); ++i) {
    bool shown = i < look.lines.size();
    lineWidgets_[i]->setVisible(shown);
    if (shown) static_cast<FileLine*>(lineWidgets_[i])->setLook(look.lines[i]);
  }
}

// isHidden asks about the line's own flag, so the count also holds while the well itself is off
// screen.
int FilesWell::lineCount() const {
  return static_cast<int>(
      std::count_if(lineWidgets_.begin(), lineWidgets_.end(), [](QWidget* w) { return !w->isHidden(); }));
}

// The index counts hidden lines of the pool too; one outside it, negative included, makes at()
// throw.
QWidget* FilesWell::line(int index) const { return lineWidgets_.at(static_cast<std::size_t>(index)); }

void FilesWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(contentsRect()), 7, Theme::of(this).well);
}

}  // namespace murvo
