#pragma once
// Part of a project card and of the flyout: the line that follows a session's documented end.
#include <QWidget>

#include <string>

#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

class WrapUpEngine;
class ProgressBar;
class SymbolView;
class TextLabel;
class TitledButton;

// The progress of a session's documented end, or its failure, with a way to cancel.
class WrapUpLine : public QWidget {
  Q_OBJECT
 public:
  explicit WrapUpLine(WrapUpEngine& wrapUps, QWidget* parent = nullptr);
  void setWrapUp(const WrapUp& wrapUp);
  TextLabel* text() const { return text_; }
  TitledButton* cancel() const { return cancel_; }
  ProgressBar* bar() const { return bar_; }

 private:
  WrapUpEngine& wrapUps_;
  std::string key_;  // of the session whose wrap-up is shown
  SymbolView* warning_;
  TextLabel* text_;
  TitledButton* cancel_;
  ProgressBar* bar_;
};

}  // namespace murvo
