#pragma once
// The card of one project: a header (state, name, context, age, collapse), its status texts with the hint line,
// the context warning, notes count, progress, wrap-up line, action row, reply field, further sessions and the
// open well. It keeps only whether the pointer is over it, and while it is (or the keys rest on one of its
// controls) the order its sessions were shown in, which a card made anew in its place takes over from the panel's
// state; everything else it reads from the model, and the panel's card and a detached window's card of one project
// agree because their shared state lives there. Tab stops at the card (a screen reader hears its name) and then at
// its controls; Up and Down go to the card above or below.
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"

class QTimer;
class QVBoxLayout;

namespace murvo {

class AdvisorLine;
struct ModelParts;
class CardActionRow;
class ContextBadge;
class JobLines;
class ReportLine;
class TaskLinkChips;
class TodoLine;
class ElidedText;
class ExtraSessionLine;
class FilesWell;
class FlatButton;
class HintLine;
class InfoWell;
class LimitedText;
class LinkedTextView;
class PanelState;
class ProgressBar;
class ReplyField;
class StateGlyph;
class SymbolView;
class TextLabel;
class Workspace;
class WrapUpLine;

// The status texts of a card: title, next step, the approval's message, what it waits for and the hint line; a
// click anywhere folds or unfolds them when they are long.
class CardTexts : public QWidget {
  Q_OBJECT
 public:
  CardTexts(PanelState& panel, Workspace& workspace, QWidget* parent = nullptr);
  void setLook(const std::string& id, const CardTextsLook& look, const std::string& userLabel);

  LimitedText* title() const { return title_; }
  QWidget* stepRow() const { return stepRow_; }
  LinkedTextView* step() const { return step_; }
  SymbolView* chevron() const { return chevron_; }
  TextLabel* noStatus() const { return noStatus_; }
  QWidget* messageBox() const { return messageBox_; }
  LimitedText* message() const { return message_; }
  QWidget* waitingRow() const { return waitingRow_; }
  LinkedTextView* waiting() const { return waiting_; }
  HintLine* hint() const { return hint_; }
  TaskLinkChips* chips() const { return chips_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PanelState& panel_;
  std::string id_;
  bool foldable_ = false;
  LimitedText* title_;
  QWidget* stepRow_;
  LinkedTextView* step_;
  SymbolView* chevron_;
  TextLabel* noStatus_;
  QWidget* messageBox_;
  LimitedText* message_;
  QWidget* waitingRow_;
  LinkedTextView* waiting_;
  HintLine* hint_;
  TaskLinkChips* chips_;
};

class ProjectRow : public QWidget {
  Q_OBJECT
 public:
  // `detachedCopy`: the card inside a project's own window (no detach button, no drag out).
  ProjectRow(const ModelParts& parts, const ProjectItem& item, bool detachedCopy = false,
             Workspace* workspace = nullptr, QWidget* parent = nullptr);
  ~ProjectRow() override;

  const ProjectItem& item() const { return item_; }
  // Shows the project as the model now has it (see `refreshChanged`).
  void setItem(const ProjectItem& item);
  // Re-reads the model's card state and redraws.
  void refresh();
  // Works the whole look out anew only when something the card reads from the model changed since it last did;
  // else moves on only what follows the clock (the age, the spoken waiting time, the jobs and report shown). With
  // hundreds of cards, each change of one project would otherwise redo every card.
  void refreshChanged();
  const CardLayout& layoutLook() const { return layout_; }
  // As high as its content needs at its width: wrapped texts make the height follow the width.
  QSize sizeHint() const override;

  StateGlyph* glyph() const { return glyph_; }
  ElidedText* name() const { return name_; }
  TextLabel* meta() const { return meta_; }
  FlatButton* remoteButton() const { return remote_; }
  FlatButton* collapseButton() const { return collapse_; }
  CardTexts* texts() const { return texts_; }
  // The lines below are made when first shown: nullptr until then.
  QWidget* contextRow() const { return contextRow_; }
  TextLabel* contextText() const { return contextText_; }
  QWidget* notesRow() const { return notesRow_; }
  TextLabel* notesText() const { return notesText_; }
  QWidget* progressRow() const { return progressRow_; }
  TextLabel* progressLabel() const { return progressLabel_; }
  WrapUpLine* wrapUpLine() const { return wrapUpLine_; }
  CardActionRow* actions() const { return actions_; }
  std::vector<ExtraSessionLine*> extraLines() const;
  // Most cards never show their reply field or wells: each is made when first shown or asked for.
  ReplyField* replyField();
  FilesWell* filesWell();
  InfoWell* infoWell();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildHeader();
  void showLook(const CardInputs& in);
  void showClock(std::chrono::system_clock::time_point now);
  QWidget& ensureContextRow();
  QWidget& ensureNotesRow();
  TodoLine& ensureTodoLine();
  QWidget& ensureProgressRow();
  ReportLine& ensureReportLine();
  WrapUpLine& ensureWrapUpLine();
  void showExtraSessions(const std::vector<SessionItem>& sessions);
  void placePart(QWidget& part, int index);
  void setHover(bool hover);
  // The reply field holds text not yet sent.
  bool writesReply() const;
  // One of the card's controls holds the focus the keys gave it.
  bool keysRestOnAControl() const;
  bool releaseSessionOrder();
  void showInOrder(const ProjectItem& item, const std::vector<std::string>& shown);
  std::string heldOrderKey(const std::string& projectId) const;
  void holdTakenOverOrderUntilSettled();
  void showAdvisor(const CardInputs& in);

  const ModelParts& parts_;
  ProjectItem item_;
  bool detachedCopy_;
  Workspace& workspace_;
  bool hover_ = false;
  bool sessionOrderHeld_ = false;                  // the sessions are shown in their former order
  std::vector<SessionItem> sessionsInModelOrder_;  // while held: the order that follows
  bool orderTakenOver_ = false;                    // from the card this one was made in place of, until settled
  CardLayout layout_;
  std::optional<CardInputs> shownInputs_;  // what the look was last worked out from
  QTimer* ageTimer_;
  QMetaObject::Connection focusWatch_;

  StateGlyph* glyph_;
  ElidedText* name_;
  ContextBadge* contextBadge_;
  FlatButton* remote_;
  TextLabel* meta_;
  FlatButton* collapse_;
  SymbolView* collapseSymbol_;

  CardTexts* texts_;
  QWidget* contextRow_ = nullptr;
  AimedTarget contextAim_;  // the first session, which the context warning's Compact and Wrap up act on
  TextLabel* contextText_ = nullptr;
  QWidget* compactButton_ = nullptr;
  TextLabel* waitingPause_ = nullptr;
  QWidget* advisorSlot_;
  AdvisorLine* advisor_ = nullptr;
  QWidget* notesRow_ = nullptr;
  TextLabel* notesText_ = nullptr;
  TodoLine* todoLine_ = nullptr;
  QWidget* progressRow_ = nullptr;
  ProgressBar* progressBar_ = nullptr;
  TextLabel* progressLabel_ = nullptr;
  JobLines* jobLines_;
  ReportLine* reportLine_ = nullptr;
  WrapUpLine* wrapUpLine_ = nullptr;
  CardActionRow* actions_;
  QVBoxLayout* body_;
  ReplyField* reply_ = nullptr;
  QVBoxLayout* extraLayout_;
  std::vector<ExtraSessionLine*> extras_;
  FilesWell* filesWell_ = nullptr;
  InfoWell* infoWell_ = nullptr;
};

}  // namespace murvo
