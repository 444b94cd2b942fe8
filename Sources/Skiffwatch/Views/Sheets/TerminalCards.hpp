#pragma once
// One running session on the terminals tab: `TerminalTile`, its monogram tile on the display map, and
// `TerminalCard`, its card with where its terminal is, uptime, context, git state, last action, branch, model and
// tokens. Both read the model through the terminals presenter and act only through the model's operations.
#include <QWidget>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Sheets/TerminalsPresenter.hpp"

class QHBoxLayout;
class QTimer;

namespace murvo {

struct ModelParts;
class SessionControl;
class StateGlyph;

// The project's monogram on a small (30 × 22) or large (40 × 40) tile in the look of the session's state; a
// click brings the session's terminal to the front. An outlined tile has a ring 3 px around it.
class TerminalTile : public FlatButton {
  Q_OBJECT
 public:
  TerminalTile(SessionControl& control, const RunningSession& running, bool small, bool outlined,
               QWidget* parent = nullptr);

  const RunningSession& running() const { return running_; }
  QSize sizeHint() const override;

  static constexpr QSize smallSize{30, 22};
  static constexpr QSize largeSize{40, 40};
  static constexpr int ringOutset = 3;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF tileRect() const;

  RunningSession running_;
  bool small_;
  bool outlined_;
};

// A 4 px capsule: the track in `fill` and the share from its leading edge in the look's colour.
class ContextBar : public QWidget {
  Q_OBJECT
 public:
  explicit ContextBar(QWidget* parent = nullptr);
  void setLook(double fraction, ThemeColor color);
  double fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
  ThemeColor color_ = &Theme::fg3;
};

class TerminalCard : public QWidget {
  Q_OBJECT
 public:
  TerminalCard(const ModelParts& parts, const RunningSession& running, QWidget* parent = nullptr);

  // Shows the session as the model now has it, with the model's current details.
  void setRunning(const RunningSession& running);
  void refresh();
  const RunningSession& running() const { return running_; }

  StateGlyph* glyph() const { return glyph_; }
  ElidedText* name() const { return name_; }
  IconButton* terminalButton() const { return terminal_; }
  TextLabel* where() const { return where_; }
  ElidedText* uptime() const { return uptime_; }
  ContextBar* contextBar() const { return bar_; }
  TextLabel* percent() const { return percent_; }
  ElidedText* git() const { return git_; }
  PlainButton* wrapUp() const { return wrapUp_; }
  QWidget* lastActionRow() const { return lastRow_; }
  ElidedText* lastAction() const { return last_; }
  // The footer's texts that are shown, in order.
  std::vector<QString> footer() const;

  static constexpr std::chrono::seconds uptimePeriod{30};

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* header();
  QWidget* details();
  void showUptime();

  const ModelParts& parts_;
  RunningSession running_;
  StateGlyph* glyph_;
  ElidedText* name_;
  IconButton* terminal_;
  TextLabel* where_;
  ElidedText* uptime_;
  ContextBar* bar_;
  TextLabel* percent_;
  ElidedText* git_;
  PlainButton* wrapUp_;
  QWidget* lastRow_;
  ElidedText* last_;
  std::vector<TextLabel*> footer_;
  QTimer* uptimeTimer_;
};

}  // namespace murvo
