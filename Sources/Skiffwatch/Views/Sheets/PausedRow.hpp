#pragma once
// The one-line row of a project without running sessions: state, name, next step and, on the right, its
// machine and age, which give way to resume and file-manager buttons under the pointer or while the focus is in the
// row. A click on the line, or Enter or Space on it, opens the project's details well below it; the row can be
// dragged out into a window of its own.
#include <QWidget>

#include <functional>
#include <string>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Shared/SheetParts.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsPresenter.hpp"

namespace murvo {

struct ModelParts;
class SessionControl;
class SettingsState;
class ElidedText;
class FilesWell;
class IconButton;
class InfoWell;
class MachineBadge;
class StateGlyph;
class TextLabel;
class Workspace;

// The green resume button of a project or folder without sessions: resumes `path()` with its own start profile,
// then runs `after` (when set); a right click offers the other start profiles.
IconButton* makeResumeButton(const SettingsState& settings, SessionControl& session,
                             const std::function<std::string()>& path, const Action& after);

class PausedRow : public HoverRow {
  Q_OBJECT
 public:
  PausedRow(const ModelParts& parts, const ProjectItem& item, Workspace& workspace, QWidget* parent = nullptr);
  ~PausedRow() override;

  const ProjectItem& item() const { return item_; }
  void setItem(const ProjectItem& item);
  // Shows the item again at the model's time now: its age moves on.
  void refresh();
  const PausedLineLook& look() const { return look_; }

  QWidget* line() const { return line_; }
  StateGlyph* glyph() const { return glyph_; }
  TextLabel* name() const { return name_; }
  ElidedText* step() const { return step_; }
  MachineBadge* badge() const { return badge_; }
  TextLabel* age() const { return age_; }
  IconButton* resumeButton() const { return resume_; }
  IconButton* finderButton() const { return finder_; }
  FilesWell* filesWell();
  InfoWell* infoWell();

 protected:
  bool highlighted() const override { return hovered() || expanded(); }
  void hoverChanged() override { refresh(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showButtons();
  void showWell();
  void makeWells();
  bool expanded() const;

  const ModelParts& parts_;
  ProjectItem item_;
  std::string nameShown_;  // the name the name label was cut for
  Workspace& workspace_;
  PausedLineLook look_;
  QWidget* line_;
  StateGlyph* glyph_;
  TextLabel* name_;
  ElidedText* step_;
  MachineBadge* badge_;
  TextLabel* age_;
  IconButton* resume_;
  IconButton* finder_;
  QWidget* wellHolder_ = nullptr;
  FilesWell* filesWell_ = nullptr;
  InfoWell* infoWell_ = nullptr;
  QMetaObject::Connection focusWatch_;
};

}  // namespace murvo
