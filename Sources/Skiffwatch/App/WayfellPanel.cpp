#include "Skiffwatch/App/WayfellPanel.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include "Skiffwatch/App/PanelGeometry.hpp"
#include "Skiffwatch/App/WindowHints.hpp"
#include "Skiffwatch/Views/Shapes.hpp"

namespace murvo {

WayfellPanel::WayfellPanel(QWidget* content) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("dunmerrow Murvo"));
  setObjectName(QStringLiteral("WayfellPanel"));
  resize(PanelGeometry::sizeAtCreation.toSize());
  setMinimumSize(PanelGeometry::minimumAtCreation.toSize());
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setContent(content);
}

void WayfellPanel::setContent(QWidget* content) {
  if (content_) delete content_;
  content_ = content;
  layout_->addWidget(content_);
}

void WayfellPanel::showWithoutActivating() {
  show();
  raise();
}

void WayfellPanel::makeKey() {
  showWithoutActivating();
  activateWindow();
}

QRegion WayfellPanel::roundedMask(const QSize& size, double radius) { return Shapes::roundedRegion(size, radius); }

void WayfellPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  emit moved();
}

void WayfellPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setMask(roundedMask(size(), PanelGeometry::cornerRadius));
  emit resized();
}

void WayfellPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  floatOnAllDesktops(*this);
}

void WayfellPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
}

// Dragging the background moves the panel: through the window manager when one runs, else by hand.
void WayfellPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void WayfellPanel::mouseMoveEvent(QMouseEvent* event) {
  if (dragOffset_) move(event->globalPosition().toPoint() - *dragOffset_);
}

void WayfellPanel::mouseReleaseEvent(QMouseEvent* event) {
  dragOffset_.reset();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace murvo
