#pragma once
// Part of a project card: the line of each running session beyond the first.
#include <QWidget>

#include <string>

#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

class EndControl;
class IconButton;
class SessionControl;
class StateGlyph;
class TextLabel;
class WrapUpEngine;

// A further session of the project: its state, a jump to its terminal and its own end control.
class ExtraSessionLine : public QWidget {
  Q_OBJECT
 public:
  ExtraSessionLine(SessionControl& control, WrapUpEngine& wrapUps, QWidget* parent = nullptr);
  // `place` is the session's place among the project's, counting the card's own first session as 1.
  void setSession(const SessionItem& session, const ProjectItem& project, int place);
  TextLabel* label() const { return label_; }
  IconButton* jump() const { return jump_; }
  EndControl* end() const { return end_; }
  const std::string& sessionId() const { return session_.id; }

 private:
  SessionControl& control_;
  SessionItem session_;
  StateGlyph* glyph_;
  TextLabel* label_;
  IconButton* jump_ = nullptr;
  EndControl* end_ = nullptr;
};

}  // namespace murvo
