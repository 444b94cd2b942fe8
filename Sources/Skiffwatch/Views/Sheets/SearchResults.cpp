/*
 * Shows what a search query finds, in one column: projects as cards or paused rows, then folders
 * with buttons that act on their path, then a line for no match and an offer to create a project.
 * Each showResults pass empties the layout, takes its rows from stores keyed by project id or
 * folder path, and sweeps those stores at the end. Captions, the no-match line and the create
 * button are made anew in each pass and tracked in transient_. Creating a project, or starting a
 * session from a folder row, also ends the search through the shared panel state.
 */
#include "Skiffwatch/Views/Sheets/SearchResults.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Sheets/PausedRow.hpp"

namespace murvo {

namespace {

constexpr int rowHeight = 28;
constexpr int resultCaptionInset = 8;

}  // namespace

FolderResultRow::FolderResultRow(const ModelParts& parts, ProjectRef ref, Workspace& workspace, QWidget* parent)
    : HoverRow(parent), parts_(parts), ref_(std::move(ref)) {
  setMinimumHeight(rowHeight);
  auto layout = row(this, 8);
  layout->setContentsMargins(10, 0, 6, 0);
  layout->addWidget(new StateGlyph(GlyphKind::paused, 8), 0, Qt::AlignVCenter);
  auto name = new ElidedText(Qt::ElideMiddle, 12.5, &Theme::fg2);
  name->setFullText(qtext(ref_.name));
  // The stretch of 1 gives the name the width the other parts leave, and a long name is cut in its
  // middle so that both ends stay readable.
  layout->addWidget(name, 1, Qt::AlignVCenter);
  layout->addWidget(new MachineBadge(parts.machines, parts.remote, ref_.path, false), 0, Qt::AlignVCenter);
  resume_ = makeResumeButton(
      parts.settings, parts.session, [this] { return ref_.path; }, [this] { closeSearch(); });
  new_ = new IconButton(24, new SymbolView("plus", 11, &Theme::fg2), [this] {
    parts_.session.newSession(ref_.path);
    closeSearch();
  });
  new_->setHelp(qtext(newSessionHelp()));
  layout->addWidget(resume_, 0, Qt::AlignVCenter);
  layout->addWidget(new_, 0, Qt::AlignVCenter);
  // Only a path that RemotePath::split does not take apart gets the folder button; for others
  // finder_ is not set here. The click handler keeps a reference to the workspace, which must
  // therefore outlive the row.
  if (!RemotePath::split(ref_.path)) {
    finder_ = new IconButton(24, new SymbolView("folder", 12, &Theme::fg2),
                             [this, &workspace] { workspace.open(ref_.path); });
    finder_->setHelp(qtext(openFolderHelp()));
    layout->addWidget(finder_, 0, Qt::AlignVCenter);
  }
}

void FolderResultRow::closeSearch() {
  parts_.panel.setSearchQuery({});
  parts_.panel.setSearchVisible(false);
}

SearchResults::SearchResults(const ModelParts& parts, Workspace& workspace, QWidget* parent)
    : QWidget(parent), parts_(parts), workspace_(workspace), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
}

// Deleting a layout item leaves its widget alive, so keyed rows stay available for the next take.
// Transient widgets are hidden at once but deleted later, because a click on the create button can
// lead here while its handler still runs.
void SearchResults::removeAll() {
  while (QLayoutItem* item = column_->takeAt(0)) delete item;
  for (QWidget* gone : transient_) {
    gone->hide();
    gone->deleteLater();
  }
  transient_.clear();
  create_ = nullptr;
}

void SearchResults::add(QWidget* widget) {
  column_->addWidget(widget);
  // Being put in a layout does not bring back a widget that was explicitly hidden, so a kept row
  // needs this call.
  widget->show();
}

void SearchResults::addCaption(const std::string& text, int above) {
  auto caption = inset(new SectionLabel(qtext(text)), QMargins(resultCaptionInset, above, resultCaptionInset, 2));
  transient_.push_back(caption);
  add(caption);
}

// Nothing is taken between emptying the column and the sweeps, so no row counts as used in this
// pass.
void SearchResults::clear() {
  removeAll();
  look_ = {};
  cards_.sweep();
  paused_.sweep();
  folders_.sweep();
}

void SearchResults::showResults(const std::string& query) {
  removeAll();
  look_ = searchLook(parts_.projects, parts_.settings, query);
  if (!look_.projects.empty()) {
    addCaption(look_.projectsCaption, 5);
    for (const SearchProjectLook& found : look_.projects) {
      const ProjectItem& item = found.item;
      if (found.card) {
        ProjectRow* card = cards_.take(item.id, [&] { return new ProjectRow(parts_, item, false, &workspace_); });
        // A kept row still holds the item of an earlier pass, so the item is set whether the row
        // is new or not.
        card->setItem(item);
        add(card);
      } else {
        PausedRow* paused = paused_.take(item.id, [&] { return new PausedRow(parts_, item, workspace_); });
        paused->setItem(item);
        add(paused);
      }
    }
  }
  if (!look_.folders.empty()) {
    addCaption(look_.foldersCaption, 13);
    for (const ProjectRef& ref : look_.folders)
      add(folders_.take(ref.path, [&] { return new FolderResultRow(parts_, ref, workspace_); }));
  }
  if (look_.nothingFound) {
    auto none = new TextLabel(qtext("Keine Projekte gefunden.", "No projects found."), &Theme::fg3);
    none->setFont(Fonts::system(12));
    auto held = inset(none, QMargins(resultCaptionInset, 8, resultCaptionInset, 0));
    transient_.push_back(held);
    add(held);
  }
  if (look_.createOffer) {
    auto text = new TextLabel(qtext(*look_.createOffer), &Theme::fg2);
    text->setFont(Fonts::system(12));
    create_ = rowButton({new SymbolView("folder.badge.plus", 12, &Theme::fg2), text}, 4,
                        QMargins(resultCaptionInset, 12, resultCaptionInset, 0), [this] { create(); });
    transient_.push_back(create_);
    add(create_);
  }
  // The sweeps must follow the last take, or rows this pass still wants would count as unused. A
  // project that changed from card to paused row leaves its old row behind here.
  cards_.sweep();
  paused_.sweep();
  folders_.sweep();
}

void SearchResults::create() {
  // Copied first, since a pass set off during the call would replace look_ and the name in it.
  std::string name = look_.name;
  parts_.projectActions.createProject(name);
  parts_.panel.setSearchQuery({});
  parts_.panel.setSearchVisible(false);
}

}  // namespace murvo
