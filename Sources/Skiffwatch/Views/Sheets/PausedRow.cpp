#include "Skiffwatch/Views/Sheets/PausedRow.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Card/FilesWell.hpp"
#include "Skiffwatch/Views/Card/InfoWell.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Shared/DetachSource.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Shared/ProfileViews.hpp"

namespace murvo {

namespace {

constexpr int lineHeight = 28;
constexpr int nameLimit = 160;
constexpr int wellIndent = 20;

// The row's line: a click outside its buttons opens or closes the details well, and so do Enter and Space while it
// holds the focus. A press is left to the row, where it may start dragging the row out into a window.
class ClickableLine : public FlatButton {
 public:
  explicit ClickableLine(Action clicked) : FlatButton(std::move(clicked)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
  }
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

// The resume button of a row without sessions, with the menu of other start profiles on a right click.
IconButton* makeResumeButton(const SettingsState& settings, SessionControl& session,
                             const std::function<std::string()>& path, const Action& after) {
  auto button = new IconButton(28, new SymbolView("play.fill", 9, &Theme::green), [&session, path, after] {
    session.resume(path());
    if (after) after();
  });
  button->setBackground(&Theme::fill);
  button->setHelp(qtext(resumeSessionHelp()));
  button->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(button, &QWidget::customContextMenuRequested, button,
                   [&settings, &session, path, button](const QPoint& at) {
                     auto menu = new QMenu(button);
                     menu->setAttribute(Qt::WA_DeleteOnClose);
                     addProfileEntries(*menu, settings, session, path(), false);
                     menu->popup(button->mapToGlobal(at));
                   });
  return button;
}

PausedRow::PausedRow(const ModelParts& parts, const ProjectItem& item, Workspace& workspace, QWidget* parent)
    : HoverRow(parent),
      parts_(parts),
      item_(item),
      workspace_(workspace),
      line_(new ClickableLine([this] { parts_.panel.toggleExpansion(item_.id, ExpansionTab::info); })),
      glyph_(new StateGlyph(GlyphKind::paused, 8)),
      name_(new TextLabel({}, &Theme::fg2)),
      step_(new ElidedText(Qt::ElideRight, 11.5, &Theme::fg3)),
      badge_(new MachineBadge(parts.machines, parts.remote, item.path, true)),
      age_(new TextLabel({}, &Theme::fg3)) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 2, 6, 2);
  column->setSpacing(4);

  line_->setMinimumHeight(lineHeight);
  name_->setFont(Fonts::system(12.5));
  name_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto layout = row(line_, 8);
  layout->addWidget(glyph_, 0, Qt::AlignVCenter);
  layout->addWidget(name_);
  layout->addWidget(step_, 1);
  layout->addSpacing(2);
  age_->setFont(Fonts::system(11));
  resume_ = makeResumeButton(
      parts.settings, parts.session, [this] { return item_.path; }, nullptr);
  finder_ = new IconButton(24, new SymbolView("folder", 12, &Theme::fg2), [this] { workspace_.open(item_.path); });
  finder_->setHelp(qtext(openFolderHelp()));
  for (QWidget* end : std::initializer_list<QWidget*>{badge_, age_, resume_, finder_})
    layout->addWidget(end, 0, Qt::AlignVCenter);
  column->addWidget(line_);

  DetachSource::attach(*this, parts.detached, item.path, false);
  line_->installEventFilter(this);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
    if (isAncestorOf(from) != isAncestorOf(to)) showButtons();
  });
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::expansion) showWell();
  });
  refresh();
}

// The focus moves while the widgets go: the row is no longer there to follow it.
PausedRow::~PausedRow() { disconnect(focusWatch_); }

void PausedRow::setItem(const ProjectItem& item) {
  item_ = item;
  refresh();
}

bool PausedRow::expanded() const { return parts_.panel.expansion() && parts_.panel.expansion()->id == item_.id; }

void PausedRow::refresh() {
  look_ = pausedRowLook(item_, parts_.view.now());
  glyph_->setKind(look_.glyph);
  // Its natural width up to the limit: a longer name is cut, a shorter one never squeezed by the next step.
  if (item_.name != nameShown_) {
    nameShown_ = item_.name;
    name_->setText(QFontMetrics(name_->font()).elidedText(qtext(nameShown_), Qt::ElideRight, nameLimit));
  }
  step_->setFullText(qtext(look_.nextStep));
  age_->setText(qtext(look_.age));
  nameForReaders(line_, qtext(look_.spokenName));
  showButtons();
  showWell();
}

// The buttons take the place of the machine and the age while the pointer is over the row or the focus is in it:
// Tab reaches them right after the line.
void PausedRow::showButtons() {
  bool shown = hovered() || isAncestorOf(QApplication::focusWidget());
  badge_->setMayShow(!shown);
  age_->setVisible(!shown);
  resume_->setVisible(shown);
  finder_->setVisible(shown && look_.finder);
}

// Shift+Tab into the row from below goes through its buttons back to the line, the way Tab came: the buttons that
// only the focus shows come with it, and the last of them takes it. It takes it once the line's focus is through:
// moved from inside the line's focus-in, a screen reader would hear the line last and take it for the focus.
bool PausedRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == line_ && event->type() == QEvent::FocusIn && resume_->isHidden() &&
      static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason) {
    showButtons();
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (line_->hasFocus()) (finder_->isHidden() ? resume_ : finder_)->setFocus(Qt::BacktabFocusReason);
        },
        Qt::QueuedConnection);
  }
  return HoverRow::eventFilter(watched, event);
}

void PausedRow::showWell() {
  bool open = expanded();
  if (open || wellHolder_) {
    bool files = open && parts_.panel.expansion()->tab == ExpansionTab::files && look_.finder;
    makeWells();
    wellHolder_->setVisible(open);
    filesWell_->setVisible(files);
    infoWell_->setVisible(open && !files);
    if (files) filesWell_->setProject(item_);
    if (open && !files) infoWell_->setProject(item_);
  }
  update();
}

// The wells are made when the row first opens them, below its line: most rows never do.
void PausedRow::makeWells() {
  if (wellHolder_) return;
  wellHolder_ = new QWidget(this);
  filesWell_ = new FilesWell(parts_.details, workspace_);
  infoWell_ = new InfoWell(parts_, workspace_);
  auto well = new QVBoxLayout(wellHolder_);
  well->setContentsMargins(wellIndent, 0, 0, 4);
  well->addWidget(filesWell_);
  well->addWidget(infoWell_);
  layout()->addWidget(wellHolder_);
}

FilesWell* PausedRow::filesWell() {
  makeWells();
  return filesWell_;
}

InfoWell* PausedRow::infoWell() {
  makeWells();
  return infoWell_;
}

}  // namespace murvo
