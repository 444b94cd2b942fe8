#pragma once
// A project's todo list on the card: `TodoLine` (the item in progress or next, one line; a click opens the
// card's info well) and `TodoSection` (the editable list with its add field). Every edit is a change of the
// list handed to `ProjectActions::changeTodos`; the views never write a file.
#include <QWidget>

#include <vector>

#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/WorkItems/TodoPresenter.hpp"

class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace murvo {

class ProjectActions;
class ElidedText;
class FieldDraft;
class LinkedTextView;
class PanelState;
class SymbolView;
class TextLabel;
class WrappingLabel;

class TodoLine : public RowButton {
  Q_OBJECT
 public:
  explicit TodoLine(PanelState& panel, QWidget* parent = nullptr);
  // Hidden while the project has no todo items.
  void setItem(const ProjectItem& item);
  ElidedText* label() const { return label_; }
  TextLabel* importantMark() const { return important_; }
  SymbolView* symbol() const { return symbol_; }

 private:
  PanelState& panel_;
  std::string projectId_;
  SymbolView* symbol_;
  TextLabel* important_;
  ElidedText* label_;
};

// One item of the section: state icon, number, importance mark and linked text; right-click for its menu.
class TodoRow : public QWidget {
  Q_OBJECT
 public:
  TodoRow(ProjectActions& actions, const ProjectItem& project, const TodoItem& item, QWidget* parent = nullptr);
  RowButton* stateButton() const { return state_; }
  LinkedTextView* text() const { return text_; }
  QMenu* makeMenu(QWidget* parent);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  ProjectActions& actions_;
  ProjectItem project_;
  TodoItem item_;
  RowButton* state_;
  LinkedTextView* text_;
};

class TodoSection : public QWidget {
  Q_OBJECT
 public:
  explicit TodoSection(ProjectActions& actions, QWidget* parent = nullptr);
  // What is typed into the field is kept in the panel's state for the project shown, so that a section made anew
  // goes on with it.
  void keepDraftIn(PanelState& panel);
  // Rows are rebuilt when the list changed; the add field keeps what is being typed.
  void setItem(const ProjectItem& item);

  TextLabel* header() const { return header_; }
  TextButton* removeCompleted() const { return removeCompleted_; }
  std::vector<TodoRow*> rows() const { return rows_; }
  QLineEdit* addField() const { return field_; }
  WrappingLabel* hint() const { return hint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void submit();

  ProjectActions& actions_;
  ProjectItem item_;
  bool built_ = false;
  TextLabel* header_;
  TextButton* removeCompleted_;
  QVBoxLayout* rowBox_;
  std::vector<TodoRow*> rows_;
  QLineEdit* field_;
  WrappingLabel* hint_;
  FieldDraft* draft_ = nullptr;
};

}  // namespace murvo
