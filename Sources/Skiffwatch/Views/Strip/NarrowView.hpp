#pragma once
// The narrow strip: a 56 px column at the screen's edge with the count of sessions that wait, one tile per
// running session (a click brings its terminal forward), tiles of projects waiting on others, the paused
// projects' tile and the vertical toolbar; a quiet mark at the tiles' lower edge while more of them lie below it.
// Hovering a tile asks the shell for the flyout beside it. While the pointer is on the strip or its flyout is open, the
// tiles keep their groups and order (a new state is drawn where the tile stands, a new tile comes in at its group's
// end, one that goes leaves at once); the model's order follows once the pointer has left both, so the tile under the
// pointer stays the one its flyout shows.
#include <QScrollArea>
#include <QWidget>

#include <map>
#include <string>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"

class QVBoxLayout;

namespace murvo {

struct ModelParts;
class PanelState;
class SessionControl;
class StateGlyph;
class TextLabel;
class Toolbar;

// Tells the panel which tile the pointer rests on: cancels a pending hide, records the tile's rectangle in the
// strip and names the flyout's content; leaving schedules the hide.
class FlyoutSource {
 public:
  FlyoutSource(PanelState& panel, QWidget* tile) : panel_(panel), tile_(tile) {}
  void entered(const std::string& flyout, const std::optional<std::string>& session = std::nullopt);
  void left();

 private:
  PanelState& panel_;
  QWidget* tile_;
};

// A 40 × 40 tile with the project's monogram, drawn in the look of its state, a state badge at its top-right
// corner and a ring while its project's flyout is shown. The widget leaves room around the tile for both.
class NarrowTile : public FlatButton {
  Q_OBJECT
 public:
  NarrowTile(PanelState& panel, SessionControl& session, QWidget* parent = nullptr);

  void setEntry(const StripTileEntry& entry);
  void setSelected(bool selected);
  const RunningSession& running() const { return running_; }
  GlyphKind kind() const { return kind_; }
  bool selected() const { return selected_; }

  // Room around the tile for its selection ring and badge.
  static constexpr int margin = 4;
  static constexpr int side = 40;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void tapped();

  PanelState& panel_;
  SessionControl& session_;
  FlyoutSource flyout_;
  RunningSession running_;
  GlyphKind kind_ = GlyphKind::waiting;
  bool selected_ = false;
  StateGlyph* badge_;
};

// The paused projects' tile: a gray bar and their number; a click opens the wide panel's paused group.
class PausedTile : public FlatButton {
  Q_OBJECT
 public:
  PausedTile(PanelState& panel, QWidget* parent = nullptr);

  void setCount(int count);
  QSize sizeHint() const override { return {40, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  FlyoutSource flyout_;
  int count_ = 0;
};

// The strip's middle: the tiles and the paused tile, as tall as they are while the strip has room for them; on a
// strip cut to the screen's height it gives way and scrolls with the wheel, so the toolbar below keeps its place.
class TileColumn : public QScrollArea {
  Q_OBJECT
 public:
  TileColumn(QWidget* tiles, int width, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {width_, 0}; }

 private:
  int width_;
};

class NarrowView : public QWidget {
  Q_OBJECT
 public:
  explicit NarrowView(const ModelParts& parts, QWidget* parent = nullptr);

  static constexpr int stripWidth = 56;

  // The tiles in their order, for tests and the shell.
  std::vector<NarrowTile*> tiles() const;
  // A new order of the tiles waits for the pointer to leave the strip and its flyout.
  bool orderHeld() const { return orderPending_; }
  int dividerCount() const;
  PausedTile* pausedTile() const { return paused_; }
  TextLabel* counter() const { return counter_; }
  TileColumn* tileColumn() const { return tileColumn_; }
  Toolbar* toolbar() const { return toolbar_; }
  // The mark shown while tiles lie below the column's lower edge.
  QWidget* moreBelow() const { return moreBelow_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  // The pointer is on the strip, or the flyout is open (on its way there the pointer crosses the desktop).
  bool inUse() const;
  void relayout(const std::vector<StripTileEntry>& entries, bool pausedShown);
  QWidget* divider();
  // Shows the mark at the column's lower edge while its lowest tile lies below that edge.
  void updateMoreBelow();

  const ModelParts& parts_;
  QWidget* header_;
  QWidget* tileHost_;
  QVBoxLayout* tileLayout_;
  TileColumn* tileColumn_;
  QWidget* moreBelow_;
  QWidget* lastInColumn_ = nullptr;  // the lowest tile of the column, none without tiles
  TextLabel* counter_;
  TextLabel* caption_;
  std::map<std::string, NarrowTile*> tiles_;  // by session id
  std::vector<NarrowTile*> order_;
  std::vector<StripTileEntry> shownEntries_;
  bool orderPending_ = false;
  std::vector<QWidget*> dividers_;
  std::size_t dividersUsed_ = 0;
  PausedTile* paused_;
  Toolbar* toolbar_;
};

}  // namespace murvo
