#pragma once
// The parts a project card is made of besides its frame: the hint line, the end control and the wrap-up line of
// a session, the reply field, the line of a further session and the well of changed files. Each reads the model
// through its presenter and acts only through the model's operations.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Platform/Workspace.hpp"

class QLineEdit;
class QVBoxLayout;

namespace murvo {

class ElidedText;
class FileActions;
class LimitedText;
class LinkedTextView;
class ProgressBar;
class ProjectProfilePicker;
class ReportSection;
class TodoSection;
class InboxSection;
class SectionLabel;
class StateGlyph;
class SymbolView;
class TextLabel;
class Workspace;

// The user's name on a badge (red in approval, else orange) before what they have to do, its links clickable;
// relative paths in it start at `base`.
class HintLine : public QWidget {
  Q_OBJECT
 public:
  explicit HintLine(Workspace& workspace = Workspace::desktop(), QWidget* parent = nullptr);
  void setHint(const std::string& who, const std::string& what, bool strong, std::optional<int> lineLimit,
               const std::optional<std::string>& base = std::nullopt);
  TextLabel* badge() const { return badge_; }
  LinkedTextView* text() const { return text_; }
  bool strong() const { return strong_; }

 private:
  TextLabel* badge_;
  LinkedTextView* text_;
  bool strong_ = false;
};

// Any label as a button without a look of its own: only the label is drawn, the whole rectangle takes clicks.
class PlainButton : public FlatButton {
  Q_OBJECT
 public:
  PlainButton(QWidget* label, Action action, QWidget* parent = nullptr);
  QWidget* label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {}

 private:
  QWidget* label_;
};

// A title on a rounded rectangle in palette colours, as high as the icon buttons.
class TitledButton : public FlatButton {
  Q_OBJECT
 public:
  TitledButton(Action action, qreal radius, QWidget* parent = nullptr);
  void setLook(const QString& title, std::optional<ThemeColor> fill, ThemeColor text, qreal size);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  std::optional<ThemeColor> fill_;
  ThemeColor text_ = &Theme::fg;
};

// The end button of one session: a stop symbol, while confirming the red "Really end?".
class EndControl : public QWidget {
  Q_OBJECT
 public:
  explicit EndControl(AppModel& model, QWidget* parent = nullptr);
  void setSession(const SessionItem& session, const ProjectItem& project);
  IconButton* stop() const { return stop_; }
  TitledButton* confirm() const { return confirm_; }

 private:
  void tapped();

  AppModel& model_;
  SessionItem session_;
  ProjectItem project_;
  IconButton* stop_;
  TitledButton* confirm_;
};

// The progress of a session's documented end, or its failure, with a way to cancel.
class WrapUpLine : public QWidget {
  Q_OBJECT
 public:
  explicit WrapUpLine(AppModel& model, QWidget* parent = nullptr);
  void setWrapUp(const WrapUp& wrapUp);
  TextLabel* text() const { return text_; }
  TitledButton* cancel() const { return cancel_; }
  ProgressBar* bar() const { return bar_; }

 private:
  AppModel& model_;
  std::string sessionId_;
  SymbolView* warning_;
  TextLabel* text_;
  TitledButton* cancel_;
  ProgressBar* bar_;
};

// One line of input that types a reply into the card's first session.
class ReplyField : public QWidget {
  Q_OBJECT
 public:
  explicit ReplyField(AppModel& model, QWidget* parent = nullptr);
  void setTarget(const SessionItem& session, const ProjectItem& project);
  void clear();
  QLineEdit* input() const { return input_; }
  FlatButton* send() const { return send_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void submit();
  void followText();

  AppModel& model_;
  SessionItem session_;
  ProjectItem project_;
  QLineEdit* input_;
  FlatButton* send_;
  SymbolView* arrow_;
};

// A further session of the project: its state, a jump to its terminal and its own end control.
class ExtraSessionLine : public QWidget {
  Q_OBJECT
 public:
  explicit ExtraSessionLine(AppModel& model, QWidget* parent = nullptr);
  void setSession(const SessionItem& session, const ProjectItem& project);
  TextLabel* label() const { return label_; }
  EndControl* end() const { return end_; }
  const std::string& sessionId() const { return session_.id; }

 private:
  AppModel& model_;
  SessionItem session_;
  StateGlyph* glyph_;
  TextLabel* label_;
  EndControl* end_;
};

// The changed files of the project's folder (at most twelve) and the way into its file browser.
class FilesWell : public QWidget {
  Q_OBJECT
 public:
  FilesWell(AppModel& model, Workspace& workspace, QWidget* parent = nullptr);
  ~FilesWell() override;
  // Asks the model for the folder's git state when the project changes or the well comes on screen.
  void setProject(const ProjectItem& item);
  SectionLabel* title() const { return title_; }
  SectionLabel* count() const { return count_; }
  TextLabel* noChanges() const { return noChanges_; }
  int lineCount() const;
  QWidget* line(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  Workspace& workspace_;
  ProjectItem item_;
  std::unique_ptr<FileActions> actions_;
  SectionLabel* title_;
  SectionLabel* count_;
  QWidget* loading_;
  TextLabel* noChanges_;
  QVBoxLayout* lines_;
  std::vector<QWidget*> lineWidgets_;
};

// Everything known about the project in one column: its todo list, next steps, reports, what was done recently,
// the note of its status, last activity, status time and path, its start profile, and pills to open its plan or
// changelog, start a new session and hide or show it.
class InfoWell : public QWidget {
  Q_OBJECT
 public:
  InfoWell(AppModel& model, Workspace& workspace, QWidget* parent = nullptr);
  void setProject(const ProjectItem& item);
  const std::optional<InfoWellLook>& look() const { return look_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* stepsBlock() const;
  QWidget* doneBlock() const;
  QWidget* detailsBlock() const;
  // A status text of the project with its links, wrapping at 12 px.
  LinkedTextView* linked(const std::string& text, std::optional<ThemeColor> color) const;
  QWidget* pillsBlock();

  AppModel& model_;
  Workspace& workspace_;
  ProjectItem item_;
  std::optional<InfoWellLook> look_;
  TodoSection* todos_;
  QWidget* steps_;
  ReportSection* reports_;
  QWidget* done_;
  InboxSection* inbox_;
  QWidget* rest_;  // the status's note and the details
  ProjectProfilePicker* picker_ = nullptr;
  QWidget* pills_;
};

}  // namespace murvo
