#pragma once
// The floating panel: a frameless tool window with rounded corners that stays above other windows on every
// desktop, is shown without taking the focus (text fields inside may still take it), and is moved by dragging
// its background. It hosts one content widget and reports its own moves and resizes.
#include <optional>

#include <QPoint>
#include <QRegion>
#include <QWidget>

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

 signals:
  void moved();
  void resized();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  std::optional<QPoint> dragOffset_;
};

}  // namespace murvo
