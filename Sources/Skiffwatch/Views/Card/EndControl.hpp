#pragma once
// Part of a project card and of its further-session lines: the control that ends a session, asking once first.
#include <QWidget>

#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

class WrapUpEngine;
class IconButton;
class TitledButton;

// The end button of one session: a stop symbol, while confirming the red "Really end?".
class EndControl : public QWidget {
  Q_OBJECT
 public:
  explicit EndControl(WrapUpEngine& wrapUps, QWidget* parent = nullptr);
  void setSession(const SessionItem& session, const ProjectItem& project);
  IconButton* stop() const { return stop_; }
  TitledButton* confirm() const { return confirm_; }

 private:
  void tapped();

  WrapUpEngine& wrapUps_;
  SessionItem session_;
  ProjectItem project_;
  IconButton* stop_;
  TitledButton* confirm_;
};

}  // namespace murvo
