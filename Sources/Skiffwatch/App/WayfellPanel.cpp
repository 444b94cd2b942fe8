#include "Skiffwatch/App/WayfellPanel.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Platform/WindowHints.hpp"
#include "Skiffwatch/App/PanelGeometry.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"

namespace murvo {

WayfellPanel::WayfellPanel(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The panel is never the active window: its help texts show on hover all the same.
  setAttribute(Qt::WA_AlwaysShowToolTips);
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

// Showing maps the window before it returns, so the window manager has taken it over when the wish arrives.
void WayfellPanel::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (visible) floatOnAllDesktops(windowHandle());
}

void WayfellPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
}

// Presses that no view inside took (its background, not a card or a control) move the panel.
void WayfellPanel::mousePressEvent(QMouseEvent* event) { drag_.press(*event, *this); }

void WayfellPanel::mouseMoveEvent(QMouseEvent* event) { drag_.move(*event); }

void WayfellPanel::mouseReleaseEvent(QMouseEvent* event) { drag_.release(*event); }

}  // namespace murvo
