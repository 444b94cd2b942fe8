#pragma once
// Part of a project card and of the flyout: the line that says what the user has to do.
#include <QWidget>

#include <optional>
#include <string>

#include "Platform/Workspace.hpp"

namespace murvo {

class LinkedTextView;
class TextLabel;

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

}  // namespace murvo
