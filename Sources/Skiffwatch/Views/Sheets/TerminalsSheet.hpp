#pragma once
// The terminals tab: the counts of sessions and displays with the arrange button, `MonitorMap` (the displays to
// scale with a tile per session on the display that holds its window), `IdleWindowsButton` (closes the empty
// terminal windows on a second click) and one card per running session. Cards are kept by session id.
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Sheets/InsightsParts.hpp"

class QTimer;
class QVBoxLayout;

namespace murvo {

class Arrangement;
struct ModelParts;
class ProjectLookup;
class SectionLabel;
class SessionControl;
class SymbolView;
class TerminalCard;
class TerminalTile;
class ToolPopover;

// The first click asks for confirmation for 4 seconds; a click within them closes the windows.
class IdleWindowsButton : public IconButton {
  Q_OBJECT
 public:
  explicit IdleWindowsButton(Arrangement& arrangement, std::chrono::milliseconds confirmation = std::chrono::seconds(4),
                             QWidget* parent = nullptr);

  bool confirming() const { return confirming_; }
  TextLabel* text() const { return text_; }
  // While the question stands: the sessions it closes.
  LimitedText* sessions() const { return sessions_; }
  // Shows the model's number of idle windows.
  void refresh();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void tapped();
  void setConfirming(bool confirming);

  Arrangement& arrangement_;
  bool confirming_ = false;
  // While the question stands: the windows it names, which the second click closes though the list changed since.
  std::vector<TerminalController::IdleWindow> asked_;
  SymbolView* symbol_;
  TextLabel* text_;
  LimitedText* sessions_;
  QTimer* reset_;
};

// The connected displays side by side to one scale, 108 high, each with its caption and the tiles of the sessions
// whose windows it holds; below them, when there are any, the tiles of sessions whose window position is unknown.
class MonitorMap : public QWidget {
  Q_OBJECT
 public:
  MonitorMap(const ProjectLookup& projects, const Arrangement& arrangement, SessionControl& session,
             QWidget* parent = nullptr);

  // Places the displays and tiles anew from the model.
  void refresh();
  // Each display's rectangle in the map, in the order of the model's displays.
  const std::vector<QRectF>& displayRects() const { return rects_; }
  // The tiles on each display, in the order of the running sessions.
  const std::vector<std::vector<TerminalTile*>>& tiles() const { return tiles_; }
  const std::vector<TerminalTile*>& unplacedTiles() const { return unplaced_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  qreal captionHeight() const;
  // Forgets the displays and tiles shown; returns their widgets, still shown.
  std::vector<QWidget*> forgetShown();
  // The session of the tile that holds the focus the keys gave it in its window.
  std::optional<std::string> focusedSession() const;
  void focusTileOf(const std::string& session);
  void placeDisplays(const std::vector<RunningSession>& running);
  void placeUnplaced(const std::vector<RunningSession>& running);
  // Where the unknown position's text starts, right of the unplaced tiles.
  QPointF unknownTextAt() const;

  const ProjectLookup& projects_;
  const Arrangement& arrangement_;
  SessionControl& session_;
  std::vector<QRectF> rects_;
  std::vector<QWidget*> faces_;  // one per display, holding its tiles
  std::vector<std::vector<TerminalTile*>> tiles_;
  std::vector<TerminalTile*> unplaced_;
};

class TerminalsSheet : public ScrollingColumn {
  Q_OBJECT
 public:
  explicit TerminalsSheet(const ModelParts& parts, QWidget* parent = nullptr);

  SectionLabel* header() const { return header_; }
  FlatButton* arrangeButton() const { return arrange_; }
  bool arrangeOpen() const;
  MonitorMap* map() const { return map_; }
  IdleWindowsButton* idleButton() const { return idle_; }
  TextLabel* emptyText() const { return empty_; }
  TextLabel* statusLineHint() const { return hint_; }
  // The cards in their order.
  std::vector<TerminalCard*> cards() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void refreshCards();
  void toggleArrange();
  // The idle-window button is shown while there are empty windows to close.
  void showIdleButton();

  const ModelParts& parts_;
  SectionLabel* header_;
  FlatButton* arrange_;
  ToolPopover* arrangePopover_ = nullptr;
  MonitorMap* map_;
  IdleWindowsButton* idle_;
  TextLabel* empty_;
  TextLabel* hint_;
  std::map<std::string, TerminalCard*> cards_;  // by session id
  std::vector<std::string> order_;
};

}  // namespace murvo
