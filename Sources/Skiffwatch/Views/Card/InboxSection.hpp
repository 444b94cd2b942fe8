#pragma once
// The notes for a project's next session inside the card's info well: the waiting notes with a remove button
// each, a field that adds one with Return, and what happens to them.
#include <vector>

#include <QWidget>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/Inbox.hpp"

class QLineEdit;
class QVBoxLayout;

namespace murvo {

class FieldDraft;
class PanelState;
class ProjectDetails;

class InboxSection : public QWidget {
  Q_OBJECT
 public:
  explicit InboxSection(ProjectDetails& details, QWidget* parent = nullptr);
  // Loads the project's notes when the section shows another project than before.
  void setItem(const ProjectItem& item);
  // What is typed into the field is kept in the panel's state for the project shown, so that a section made anew
  // goes on with it.
  void keepDraftIn(PanelState& panel);

  const std::vector<InboxNote>& notes() const { return notes_; }
  QLineEdit* field() const { return field_; }
  // Removes the note with this id, as its remove button does.
  void removeNote(const std::string& id);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void submit();
  // Reads the notes file again after a change: notes the helper added meanwhile show, handed-over ones go.
  void reload();
  // Shows the notes the file holds now; the rows stay when nothing changed.
  void readNotes();
  void showNotes();

  ProjectDetails& details_;
  ProjectRef project_;
  FieldDraft* draft_ = nullptr;
  std::vector<InboxNote> notes_;
  QVBoxLayout* rows_;
  QLineEdit* field_;
};

}  // namespace murvo
