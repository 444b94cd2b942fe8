#pragma once
// Part of a project card and of its further-session lines: the control that ends a session, asking once first.
#include <QWidget>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"

namespace murvo {

class WrapUpEngine;
class IconButton;
class TitledButton;

// The end button of one session: a stop symbol, while confirming the red "Really end?". The card's own end
// control follows its first session: a press meant for the session before does not end the one that took its place.
class EndControl : public QWidget {
  Q_OBJECT
 public:
  explicit EndControl(WrapUpEngine& wrapUps, QWidget* parent = nullptr);
  void setSession(const SessionItem& session, const ProjectItem& project);
  // Names both buttons for screen readers with the item of a list they act on ("…, session 2, working").
  void nameForItem(const QString& kind, const QString& item);
  IconButton* stop() const { return stop_; }
  TitledButton* confirm() const { return confirm_; }

 private:
  void tapped();

  WrapUpEngine& wrapUps_;
  AimedTarget aim_;
  SessionItem session_;
  // Only the name: a card shows a line for each of a project's sessions, and a copy of the whole project in each
  // would grow with the square of its sessions.
  std::string projectName_;
  IconButton* stop_;
  TitledButton* confirm_;
};

}  // namespace murvo
