#pragma once
// The panel's command bar: search, arrange terminals, start a terminal or project, all or only active projects,
// settings, the application's menu (when the desktop has no tray), the panel mode and (in the wide panel) quit.
// Ctrl+F searches, and Ctrl+, and Ctrl+Q open the settings and quit, as the tray's menu shows them, anywhere in
// the panel.
// A floating row in the wide panel, a column in the strip.
#include <QFrame>
#include <QWidget>

#include <map>
#include <string>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"

namespace murvo {

struct ModelParts;

// A symbol (11.5 px, medium) in a 26 × 24 rectangle, `fg` while active and `fg2` otherwise, on a rounded
// rectangle (radius 6) filled with `fill` while active or under the pointer.
class ToolButton : public FlatButton {
  Q_OBJECT
 public:
  ToolButton(Action action, QWidget* parent = nullptr);

  void setLook(const ToolButtonLook& look);
  const std::string& symbol() const { return symbol_; }
  bool active() const { return active_; }
  bool switches() const { return switches_; }
  QSize sizeHint() const override { return {26, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  bool active_ = false;
  bool switches_ = false;
};

// A screen reader hears a toolbar switch as a button that is on or off. Qt would make a checkable button a check
// box; the switches stay buttons, with their state.
void installToolButtonAccessibility();

// A popover beside a toolbar button, holding the view of its command.
class ToolPopover : public QFrame {
  Q_OBJECT
 public:
  ToolPopover(QWidget* content, QWidget* parent);
  // Shows it next to `anchor`: above a horizontal bar's button, else beside the strip on the side away from
  // the docked edge.
  void showBeside(QWidget* anchor, bool vertical, bool dockedLeft);
  // Shows it centred below `anchor`.
  void showBelow(QWidget* anchor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Shows it with its top left at `at`, kept on the anchor's screen.
  void showAt(QPoint at, QWidget* anchor);
};

class Toolbar : public QWidget {
  Q_OBJECT
 public:
  Toolbar(const ModelParts& parts, bool vertical, QWidget* parent = nullptr);

  ToolButton* button(ToolCommand command) const;
  // Whether the popover of the arrange or start button is open.
  bool popoverOpen(ToolCommand command) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void showMenuButton(bool shown);
  void run(ToolCommand command);
  void togglePopover(ToolCommand command);
  QWidget* popoverContent(ToolCommand command);
  void showMenu();
  ToolbarState state() const;

  const ModelParts& parts_;
  bool vertical_;
  std::map<ToolCommand, ToolButton*> buttons_;
  std::map<ToolCommand, ToolPopover*> popovers_;
  bool menuShown_ = true;
};

// The thin line at the panel's leading edge: red while a project needs an approval, orange while one waits for
// the user (with the signal edge switched on), clear otherwise. It lies over its parent's left edge.
class SignalEdge : public QWidget {
  Q_OBJECT
 public:
  explicit SignalEdge(const ModelParts& parts, QWidget* parent);
  static constexpr int lineWidth = 3;
  std::optional<ThemeColor> color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  const ModelParts& parts_;
  std::optional<ThemeColor> color_;
};

}  // namespace murvo
