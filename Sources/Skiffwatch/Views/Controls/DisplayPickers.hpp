#pragma once
// The display pickers: `ScreenMap`, a clickable miniature of the connected displays in their real arrangement;
// `ScreenSelectionView`, that miniature above one checkbox per display; and `ArrangeView`, the content of the
// arrange popover. They keep no state of their own: what they show comes from the model, clicks go to it.
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Screens.hpp"

class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QVBoxLayout;

namespace murvo {

class Arrangement;

namespace DisplayPickers {

// Each display's tile in a miniature of the `available` size, in the order of `screens`: the displays' union
// scaled by one factor to fit and centred, each display inset by 2 so that touching displays keep a gap of 4.
std::vector<QRectF> tiles(const std::vector<ScreenInfo>& screens, QSizeF available);
// The checkbox of a display: "left · DELL U2720Q", with " (main display)" for the main one.
std::string checkboxLabel(const ScreenInfo& screen);
std::string terminalCountText(int count);
bool canArrange(const std::set<std::string>& selection, int terminalCount);

}  // namespace DisplayPickers

class ScreenMap : public QWidget {
  Q_OBJECT
 public:
  using Toggle = std::function<void(const std::string& key)>;
  explicit ScreenMap(Toggle toggle, QWidget* parent = nullptr);

  void setDisplays(std::vector<ScreenInfo> screens, std::set<std::string> selection);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The display whose tile holds `point`, as an index into the displays.
  std::optional<std::size_t> displayAt(QPointF point) const;
  void paintTile(QPainter& painter, const QRectF& tile, const ScreenInfo& screen, bool selected) const;

  Toggle toggle_;
  std::vector<ScreenInfo> screens_;
  std::set<std::string> selection_;
};

class ScreenSelectionView : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenSelectionView(Arrangement& arrangement, QWidget* parent = nullptr);

 private:
  void showDisplays();
  void showSelection();

  Arrangement& arrangement_;
  ScreenMap* map_;
  QVBoxLayout* checkboxLayout_;
  std::vector<std::pair<std::string, QCheckBox*>> checkboxes_;  // display key, its checkbox
};

class ArrangeView : public QWidget {
  Q_OBJECT
 public:
  explicit ArrangeView(Arrangement& arrangement, QWidget* parent = nullptr);

  QPushButton* arrangeButton() const { return arrange_; }

 signals:
  // The arrangement ran; the popover that holds the view closes.
  void finished();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showCount();

  Arrangement& arrangement_;
  QLabel* count_;
  QPushButton* arrange_;
};

}  // namespace murvo
