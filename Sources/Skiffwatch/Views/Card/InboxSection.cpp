/*
 * Lists the notes waiting for a project's next session and lets the user add or remove them. The
 * store is the authority: submit and removeNote write to it, then reload reads it back and has the
 * model count again. A changed count or the section coming on screen leads to readNotes alone,
 * which rebuilds the rows only if the loaded notes differ from those shown. Until setItem has
 * supplied a project with a path, these two triggers read nothing.
 */
#include "Skiffwatch/Views/Card/InboxSection.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/FieldDraft.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr qreal noteSize = 12;
constexpr qreal noteHintSize = 10.5;
constexpr int noteFieldHeight = 26;
constexpr int noteFieldPadding = 8;
constexpr qreal noteFieldRadius = 6;

// One draft per project path: a project at /home/a/app gets the key "note /home/a/app".
std::string draftKey(const ProjectRef& project) { return "note " + project.path; }

}  // namespace

InboxSection::InboxSection(ProjectDetails& details, QWidget* parent)
    : QWidget(parent),
      details_(details),
      rows_(new QVBoxLayout),
      field_(new PlainField(qtext("Notiz für die nächste Session …", "Note for the next session …"), noteSize, this)) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new SectionLabel(qtext("FÜR DIE NÄCHSTE SESSION", "FOR THE NEXT SESSION"), std::nullopt, this));
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(4);
  column->addLayout(rows_);

  auto box = new FilledBox(&Theme::card, noteFieldRadius, this);
  box->setFixedHeight(noteFieldHeight);
  auto boxRow = row(box, 0);
  boxRow->setContentsMargins(noteFieldPadding, 0, noteFieldPadding, 0);
  boxRow->addWidget(field_);
  column->addWidget(box);
  connect(field_, &QLineEdit::returnPressed, this, &InboxSection::submit);

  auto hint = new WrappingLabel(qtext("Wird beim nächsten Start automatisch an Claude übergeben.",
                                      "Handed to Claude automatically at the next start."),
                                &Theme::fg3, this);
  hint->setFont(Fonts::system(noteHintSize));
  column->addWidget(hint);
  // The helper adds notes and a starting session takes them: the model's counts follow the files, and the list
  // is read again whenever they change.
  connect(&details_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    // Calls readNotes and not reload: reload asks for the counts again, which would answer a
    // change of the counts with another count.
    if (value == ModelValue::inboxCounts && !project_.path.empty()) readNotes();
  });
}

void InboxSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!project_.path.empty()) readNotes();
}

void InboxSection::keepDraftIn(PanelState& panel) {
  draft_ = new FieldDraft(*field_, panel);
  // With no project yet, setItem sets the key later, so the two calls may come in either order.
  if (!project_.path.empty()) draft_->setKey(draftKey(project_));
}

void InboxSection::setItem(const ProjectItem& item) {
  ProjectRef project{item.name, item.path};
  // A repeated call for the project already shown ends here, without reading the store or touching
  // the draft. The path check keeps the still empty project_ of a new section from passing as a
  // match.
  if (project.key() == project_.key() && !project_.path.empty()) return;
  project_ = std::move(project);
  if (draft_) draft_->setKey(draftKey(project_));
  reload();
}

void InboxSection::submit() {
  std::string text = Text::trimWhitespaceAndNewlines(field_->text().toStdString());
  // Input of spaces alone counts as empty: nothing is saved and the field stays as it is.
  if (text.empty()) return;
  // Appended under the file's lock, so a note the helper wrote meanwhile stays; a failed save keeps the text.
  if (!InboxStore::add(text, project_)) {
    details_.context().toast(L("Die Notiz konnte nicht gespeichert werden", "The note could not be saved"));
    return;
  }
  field_->clear();
  reload();
}

void InboxSection::removeNote(const std::string& id) {
  std::vector<InboxNote> gone;
  // The store is given whole notes, so the id is looked up among those shown; an id that is not
  // there ends the call without a write.
  for (const InboxNote& note : notes_)
    if (note.id == id) gone.push_back(note);
  if (gone.empty()) return;
  // Removed by id under the file's lock: a note handed to a starting session meanwhile does not come back.
  if (!InboxStore::remove(gone, project_))
    details_.context().toast(L("Die Notiz konnte nicht entfernt werden", "The note could not be removed"));
  // Runs after a failed removal too, so that the rows show what the store really holds.
  reload();
}

void InboxSection::reload() {
  readNotes();
  details_.reloadInboxCounts();
}

void InboxSection::readNotes() {
  std::vector<InboxNote> notes = InboxStore::load(project_);
  if (notes == notes_) return;
  notes_ = std::move(notes);
  showNotes();
}

void InboxSection::showNotes() {
  // takeAt hands over the layout item only. The item does not own its widget, so the widget is
  // deleted first, while the item can still name it.
  while (QLayoutItem* old = rows_->takeAt(0)) {
    delete old->widget();
    delete old;
  }
  for (const InboxNote& note : notes_) {
    auto line = new QWidget;
    auto layout = row(line, 6);
    layout->addWidget(new TextLabel(QStringLiteral("•"), &Theme::fg3), 0, Qt::AlignTop);
    auto text = new WrappingLabel(qtext(note.text));
    text->setFont(Fonts::system(noteSize));
    layout->addWidget(text, 1, Qt::AlignTop);
    layout->addSpacing(4);
    // The id is captured by value, because `note` refers into notes_, which the next changed load
    // replaces.
    auto remove = new IconButton(18, new SymbolView("xmark", 9, &Theme::fg3), [this, id = note.id] { removeNote(id); });
    remove->setAccessibleName(qtext("Notiz entfernen", "Remove note"));
    layout->addWidget(remove, 0, Qt::AlignTop);
    // Adding the line to the layout gives it the section as parent, and with that its owner.
    rows_->addWidget(line);
  }
}

}  // namespace murvo
