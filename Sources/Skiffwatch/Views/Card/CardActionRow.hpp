#pragma once
// The action row of a project card: jump to the first session's terminal, end it, reply to it, compact its
// context (or resume a project without a session, or the view-only badge of a server session outside tmux),
// then the folder, changed files, details and detach buttons and the project's machine marker. A session that just
// took the first place is not jumped to or compacted by a press meant for the one before (`AimedTarget`).
#include <QWidget>

#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"

namespace murvo {

struct ModelParts;
class EndControl;
class IconButton;
class TextLabel;

class CardActionRow : public QWidget {
  Q_OBJECT
 public:
  CardActionRow(const ModelParts& parts, const ProjectItem& item, QWidget* parent = nullptr);
  void setLook(const CardInputs& in, const CardActionsLook& look);

  IconButton* resume() const { return resume_; }
  QWidget* viewOnly() const { return viewOnly_; }
  IconButton* jump() const { return jump_; }
  EndControl* end() const { return end_; }
  IconButton* reply() const { return reply_; }
  IconButton* compact() const { return compact_; }
  IconButton* folder() const { return folder_; }
  IconButton* files() const { return files_; }
  IconButton* info() const { return info_; }
  IconButton* detach() const { return detach_; }

 signals:
  // The user opened the card's reply field with its button.
  void replyOpened();

 private:
  void toggleReply();

  const ModelParts& parts_;
  ProjectItem item_;
  AimedTarget aim_;  // the first session, which the jump and compact buttons act on
  IconButton* resume_;
  QWidget* viewOnly_;
  IconButton* jump_;
  TextLabel* jumpMark_;
  EndControl* end_;
  IconButton* reply_;
  IconButton* compact_;
  IconButton* folder_;
  IconButton* files_;
  IconButton* info_;
  IconButton* detach_;
};

}  // namespace murvo
