#include "Skiffwatch/Views/Card/InfoWell.hpp"

#include <QBoxLayout>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>

#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Card/InboxSection.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Shared/ProfileViews.hpp"
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

// `parts` and `workspace` are kept as references and used by later clicks and updates, so both
// must outlive the well.
InfoWell::InfoWell(const ModelParts& parts, Workspace& workspace, QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      workspace_(workspace),
      todos_(new TodoSection(parts.projectActions, this)),
      steps_(new QWidget(this)),
      reports_(new ReportSection(parts.view, this, workspace)),
      done_(new QWidget(this)),
      inbox_(new InboxSection(parts.details, this)),
      rest_(new QWidget(this)),
      pills_(new QWidget(this)) {
  todos_->keepDraftIn(parts.panel);
  inbox_->keepDraftIn(parts.panel);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  // The order of this list is the order on screen. The casts give its entries one common type,
  // which a braced list in a range-for needs.
  for (QWidget* part : {static_cast<QWidget*>(todos_), steps_, static_cast<QWidget*>(reports_), done_,
                        static_cast<QWidget*>(inbox_), rest_, pills_})
    column->addWidget(part);
  // Each holder has a fixed place in the column and a layout of its own, so rebuild can empty and
  // refill it without disturbing its neighbours.
  for (QWidget* holder : {steps_, done_, rest_, pills_}) {
    auto layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
  }
}

void InfoWell::setProject(const ProjectItem& item) {
  // Stored before the look is compared: even when nothing is rebuilt, the existing pills then act
  // on the newest item.
  item_ = item;
  todos_->setItem(item);
  reports_->setItem(item);
  // The notes file is this computer's; a server project's notes live on the server.
  bool local = !RemotePath::split(item.path);
  inbox_->setVisible(local);
  // For a server project the hidden inbox keeps the project it had before; its showEvent reads the
  // notes again when it comes back on screen.
  if (local) inbox_->setItem(item);
  // Made on the first call and not in the constructor, because the picker needs a project path.
  if (!picker_) {
    picker_ = new ProjectProfilePicker(parts_.settings, item.path);
    // The column holds seven parts at this point, so the index is 7 - 1 = 6: the picker takes the
    // place of the pills, which move on to 7.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, picker_);  // above the pills
  }
  picker_->setPath(item.path);
  InfoWellLook look = infoWellLook(item, parts_.machines.displayPath(item.path));
  // On the first call look_ is still empty and equals no look, so the blocks are built at least
  // once.
  if (look_ == look) return;
  look_ = std::move(look);
  rebuild();
}

// The well's own blocks are made anew when what they show changed: they come and go with the status. The
// todo and report sections and the profile picker stay, with what is being typed into them.
void InfoWell::rebuild() {
  for (QWidget* holder : {steps_, done_, rest_, pills_}) {
    while (QLayoutItem* old = holder->layout()->takeAt(0)) {
      delete old->widget();
      delete old;
    }
  }
  // A holder without content is hidden, since a visible one would still get the column's 8 px
  // spacing although it shows nothing.
  steps_->setVisible(!look_->steps.empty());
  if (!look_->steps.empty()) steps_->layout()->addWidget(stepsBlock());
  done_->setVisible(!look_->done.empty());
  if (!look_->done.empty()) done_->layout()->addWidget(doneBlock());
  // The cast holds because the constructor gave each of the four holders a QVBoxLayout. This
  // holder needs no hiding: the details are added on every rebuild, with or without a note above
  // them.
  auto column = static_cast<QVBoxLayout*>(rest_->layout());
  if (look_->note) {
    auto note = new QWidget;
    auto layout = new QVBoxLayout(note);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(new SectionLabel(qtext(L("Notiz", "Note")).toUpper()));
    layout->addWidget(linked(*look_->note, &Theme::fg2));
    column->addWidget(note);
  }
  column->addWidget(detailsBlock());
  pills_->layout()->addWidget(pillsBlock());
}

QWidget* InfoWell::stepsBlock() const {
  auto block = new QWidget;
  auto layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(new SectionLabel(qtext("NÄCHSTE SCHRITTE", "NEXT STEPS")));
  for (std::size_t i = 0; i < look_->steps.size(); ++i) {
    auto line = new QWidget;
    auto lineLayout = row(line, 6);
    // Numbered from 1 for the reader, while the index into the steps starts at 0.
    auto number = new TextLabel(QString::number(i + 1) + QLatin1Char('.'), &Theme::fg3);
    number->setFont(Fonts::system(12));
    lineLayout->addWidget(number, 0, Qt::AlignTop);
    lineLayout->addWidget(linked(look_->steps[i], std::nullopt), 1, Qt::AlignTop);
    layout->addWidget(line);
  }
  if (look_->stepsFromPlan) {
    auto source = new TextLabel(qtext("aus GEPLANTE-AENDERUNGEN.md", "from GEPLANTE-AENDERUNGEN.md"), &Theme::fg3);
    source->setFont(Fonts::system(10.5));
    layout->addWidget(source);
  }
  return block;
}

QWidget* InfoWell::doneBlock() const {
  auto block = new QWidget;
  auto layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(new SectionLabel(qtext("ERLEDIGT", "DONE")));
  for (const auto& [date, text] : look_->done) {
    auto line = new QWidget;
    auto lineLayout = row(line, 8);
    auto day = new TextLabel(qtext(date), &Theme::fg3);
    day->setFont(Fonts::system(12));
    // A fixed width for the day makes the texts of all entries start at the same x.
    day->setFixedWidth(38);
    lineLayout->addWidget(day, 0, Qt::AlignTop);
    lineLayout->addWidget(linked(text, &Theme::fg2), 1, Qt::AlignTop);
    layout->addWidget(line);
  }
  return block;
}

LinkedTextView* InfoWell::linked(const std::string& text, std::optional<ThemeColor> color) const {
  // Made without a parent; the layout the caller adds it to provides one. The project's path goes
  // along with the text, as the base for relative paths in it.
  auto view = new LinkedTextView(text, item_.path, 12, nullptr, workspace_);
  view->setColor(color);
  return view;
}

QWidget* InfoWell::detailsBlock() const {
  auto block = new QWidget;
  auto grid = new QGridLayout(block);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(2);
  // The value column takes all spare width, so the labels stay narrow and long values have room
  // before they wrap.
  grid->setColumnStretch(1, 1);
  for (std::size_t i = 0; i < look_->details.size(); ++i) {
    const auto& [label, value] = look_->details[i];
    // The path is recognised by its place alone: with three details, i = 2 gives 2 + 1 == 3.
    // Whoever fills the look's details must therefore keep the path last, or another value gets
    // the monospaced, selectable text.
    bool path = i + 1 == look_->details.size();
    auto name = new TextLabel(qtext(label), &Theme::fg3);
    name->setFont(Fonts::system(11.5));
    auto text = new WrappingLabel(qtext(value));
    text->setFont(path ? Fonts::monospaced(11) : Fonts::system(11.5));
    if (path) text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(name, static_cast<int>(i), 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(text, static_cast<int>(i), 1, Qt::AlignTop);
  }
  return block;
}

QWidget* InfoWell::pillsBlock() {
  auto block = new QWidget;
  auto flow = new FlowLayout(4, true, block);
  for (InfoPill pill : look_->pills) {
    bool subtle = pill == InfoPill::hide || pill == InfoPill::show;
    // Only the pill's kind is captured by value; item_ is read at the moment of the click, so a
    // pill that outlasted several setProject calls still acts on the current project.
    auto button = new PillButton(qtext(pillTitle(pill)), subtle, [this, pill] {
      switch (pill) {
        case InfoPill::openPlan:
          workspace_.open(item_.planFile.value_or(""));
          break;
        case InfoPill::openChangelog:
          workspace_.open(item_.changelogFile.value_or(""));
          break;
        case InfoPill::newSession:
          parts_.session.newSession(item_.path);
          break;
        case InfoPill::hide:
          parts_.projectActions.setHidden(true, item_);
          break;
        case InfoPill::show:
          parts_.projectActions.setHidden(false, item_);
          break;
      }
    });
    if (pill == InfoPill::newSession) {
      // A new session with another start profile, from the pill's context menu.
      button->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
        // popup returns at once, so the menu has to live on the heap; WA_DeleteOnClose removes it
        // when it closes.
        auto menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        addProfileEntries(*menu, parts_.settings, parts_.session, item_.path, true);
        // The requested position is in the button's coordinates, so the button and not the well
        // maps it to the screen.
        menu->popup(button->mapToGlobal(at));
      });
    }
    flow->addWidget(button);
  }
  return block;
}

void InfoWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // contentsRect leaves out the widget's own margins. The project card sets 4 px at the top, so in
  // a well 200 px high the fill starts at y = 4 and is 196 px high, which leaves a gap to the line
  // above.
  Shapes::fillRounded(painter, QRectF(contentsRect()), 7, Theme::of(this).well);
}

}  // namespace murvo
