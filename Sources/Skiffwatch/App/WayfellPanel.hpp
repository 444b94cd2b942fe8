#pragma once
// The floating panel: a frameless tool window with rounded corners that stays above other windows on every
// desktop and out of the taskbar and pager, is shown without taking the focus (text fields inside may still take
// it), and is moved by dragging its background. It hosts one content widget and reports its own moves and resizes.
#include <QRegion>
#include <QWidget>

#include "Skiffwatch/Views/Controls/WindowHandles.hpp"

class QVBoxLayout;

namespace murvo {

class WayfellPanel : public QWidget {
  Q_OBJECT

 public:
  explicit WayfellPanel(QWidget* content);

  // Puts `content` in place of the current content (which is deleted).
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  // Shows the panel in front without taking the focus from the application the user works in.
  void showWithoutActivating();
  // Makes the panel take the keyboard focus (a text field inside needs typing).
  void makeKey();

  // A region of `size` with corners of `radius` cut round.
  static QRegion roundedMask(const QSize& size, double radius);

  // Every show asks the window manager again to keep the panel on all desktops and out of the taskbar: it reads
  // the wish only of a window it manages, and forgets it whenever the window is hidden.
  void setVisible(bool visible) override;

 signals:
  void moved();
  void resized();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  WindowDrag drag_;
};

}  // namespace murvo
