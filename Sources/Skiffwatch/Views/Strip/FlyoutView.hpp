#pragma once
// The card beside the narrow strip while the pointer rests on a tile: the project's state, status texts and the
// actions for its first session, or the group of paused projects. It stays while the pointer is over it and
// goes a quarter second after the pointer left, unless it comes back. While the pointer rests on it, the paused
// rows keep their order (a project that joins comes in at the end, one that goes leaves at once); the model's
// order follows once the pointer has left. Content taller than the window it is given scrolls.
#include <QScrollArea>
#include <QWidget>

#include <vector>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Strip/FlyoutPresenter.hpp"

class QVBoxLayout;

namespace murvo {

class AdvisorLine;
struct ModelParts;
class ContextBadge;
class HintLine;
class IconButton;
class JobLines;
class LinkedTextView;
class MachineBadge;
class ReportLine;
class StateGlyph;
class TaskLinkChips;
class TextLabel;
class TodoLine;
class WrapUpLine;

// A rounded (radius 6) 26 px high button with a title, padded 10, in given palette colours; an optional small
// monospaced mark goes before the title.
class CardButton : public FlatButton {
  Q_OBJECT
 public:
  CardButton(Action action, QWidget* parent = nullptr);
  void setLook(const QString& title, ThemeColor fill, ThemeColor text, bool semibold, const QString& mark = {});
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString mark_;
  ThemeColor fill_ = &Theme::fill;
  ThemeColor text_ = &Theme::fg;
};

// The condensed card of one project. Its body reuses the wide card's views: linked texts, the hint line, link
// chips, the todo, job and report lines, the wrap-up and advisor lines and the context badge.
class FlyoutCard : public QWidget {
  Q_OBJECT
 public:
  explicit FlyoutCard(const ModelParts& parts, QWidget* parent = nullptr, Workspace& workspace = Workspace::desktop());
  // `picked`: the user brought this project or session up (another tile pointed at), so its buttons act on it at
  // once; a session that takes the first place in a project shown before acts only once it has been seen.
  void setItem(const ProjectItem& item, bool picked);

  TextLabel* stateLine() const { return stateLine_; }
  ContextBadge* contextBadge() const { return context_; }
  LinkedTextView* stepText() const { return step_; }
  QWidget* stepRow() const { return stepRow_; }
  TextLabel* noStatus() const { return noStatus_; }
  TextLabel* approval() const { return approval_; }
  QWidget* approvalBox() const { return approvalBox_; }
  QWidget* waitingRow() const { return waitingRow_; }
  LinkedTextView* waitingText() const { return waiting_; }
  HintLine* hint() const { return hint_; }
  TaskLinkChips* chips() const { return chips_; }
  TodoLine* todoLine() const { return todoLine_; }
  JobLines* jobLines() const { return jobLines_; }
  ReportLine* reportLine() const { return reportLine_; }
  WrapUpLine* wrapUpLine() const { return wrapUpLine_; }
  AdvisorLine* advisor() const { return advisor_; }
  CardButton* toTerminal() const { return toTerminal_; }
  CardButton* end() const { return end_; }
  CardButton* resume() const { return resume_; }
  IconButton* folderButton() const { return folder_; }
  MachineBadge* machineBadge() const { return machine_; }
  QWidget* iconRow() const { return iconRow_; }

 private:
  QWidget* buildStateRow();
  QWidget* buildActionRow();
  QWidget* buildIconRow();
  void showSessionLines(bool picked);

  const ModelParts& parts_;
  Workspace& workspace_;
  ProjectItem item_;
  CardLook look_;
  AimedTarget aim_;  // the session "To Terminal" and "End" act on
  StateGlyph* glyph_;
  TextLabel* name_;
  MachineBadge* machine_;
  TextLabel* stateLine_;
  ContextBadge* context_;
  TextLabel* title_;
  QWidget* stepRow_;
  LinkedTextView* step_;
  TextLabel* noStatus_;
  QWidget* approvalBox_;
  TextLabel* approval_;
  QWidget* waitingRow_;
  LinkedTextView* waiting_;
  HintLine* hint_;
  TaskLinkChips* chips_;
  TodoLine* todoLine_;
  JobLines* jobLines_;
  ReportLine* reportLine_;
  WrapUpLine* wrapUpLine_;
  AdvisorLine* advisor_;
  CardButton* toTerminal_;
  CardButton* end_;
  CardButton* resume_;
  IconButton* folder_;
  QWidget* iconRow_;
};

class PausedGroup : public QWidget {
  Q_OBJECT
 public:
  explicit PausedGroup(const ModelParts& parts, QWidget* parent = nullptr);
  void setLook(const PausedGroupLook& look);
  TextLabel* title() const { return title_; }
  int rowCount() const;

 private:
  TextLabel* title_;
  QVBoxLayout* rows_;
  std::vector<QWidget*> rowWidgets_;
};

// The flyout's content, scrolled when the window is cut at the display's edge. It asks for the whole content's
// height, and shows a scroll bar only while it is given less.
class FlyoutScroll : public QScrollArea {
  Q_OBJECT
 public:
  explicit FlyoutScroll(QWidget* content, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }
};

class FlyoutView : public QWidget {
  Q_OBJECT
 public:
  explicit FlyoutView(const ModelParts& parts, QWidget* parent = nullptr, Workspace& workspace = Workspace::desktop());

  static constexpr int cardWidth = 300;

  FlyoutCard* card() const { return card_; }
  PausedGroup* pausedGroup() const { return paused_; }
  FlyoutScroll* scroll() const { return scroll_; }
  // As high as its whole content needs at its width. A change of content changes the hint, so the flyout's window
  // can follow it once the layouts inside have settled. Given less, the content scrolls.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {cardWidth, heightForWidth(cardWidth)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Tab and Shift+Tab go through the flyout's controls as they read.
  bool focusNextPrevChild(bool next) override;

 private:
  void refresh();
  void showPausedRows();

  const ModelParts& parts_;
  FlyoutCard* card_;
  PausedGroup* paused_;
  FlyoutScroll* scroll_;
  // The tile (project or group, and session) shown last: another tile's content starts at its top.
  std::pair<std::optional<std::string>, std::optional<std::string>> shownTile_;
  std::vector<std::string> shownPausedRows_;  // the project ids of the paused rows, top down
  bool rowOrderPending_ = false;
};

}  // namespace murvo
