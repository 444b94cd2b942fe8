/*
 * Paints a blurred, rounded silhouette around another widget and keeps it in place by filtering
 * that widget's events. A move, resize, show, hide or restack leads to `follow`, which sets
 * geometry, visibility and stacking together. Painting copies a kept image, rendered anew through
 * an off-screen graphics scene when the size or pixel ratio no longer matches. Geometry and image
 * take their margin from the same `reach`, so their sizes agree.
 */
#include "Skiffwatch/Views/Controls/DropShadow.hpp"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace murvo {

DropShadow::DropShadow(QWidget& casting, Look look) : QWidget(casting.parentWidget()), casting_(casting), look_(look) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  casting_.installEventFilter(this);
  follow();
}

// The margin on every side: a blur radius of 20 and an offset of (0, 6) give 26, so a 100 by 40
// widget gets a 152 by 92 shadow.
int DropShadow::reach() const {
  return static_cast<int>(
      std::ceil(look_.blurRadius + std::max(std::abs(look_.offset.x()), std::abs(look_.offset.y()))));
}

void DropShadow::follow() {
  int out = reach();
  setGeometry(casting_.geometry().adjusted(-out, -out, out, out));
  // `isHidden` is the widget's own state: a parent not shown yet does not count as hiding it.
  setVisible(!casting_.isHidden());
  stackUnder(&casting_);
}

bool DropShadow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
      follow();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

// The casting shape filled with the shadow's colour, moved by the offset and blurred as a drop shadow effect blurs.
QImage DropShadow::blurred(QSize shape) const {
  int out = reach();
  qreal ratio = devicePixelRatioF();
  QSize whole = shape.grownBy(QMargins(out, out, out, out));
  QImage image(whole * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  // The fixed scene rectangle maps the scene one to one onto the image, whatever the item's bounds
  // are.
  QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(whole)));
  QPainterPath path;
  path.addRoundedRect(QRectF(QPointF(out, out) + look_.offset, QSizeF(shape)), look_.cornerRadius, look_.cornerRadius);
  QGraphicsPathItem* item = scene.addPath(path, Qt::NoPen, look_.color);
  auto blur = new QGraphicsBlurEffect;
  blur->setBlurRadius(look_.blurRadius);
  item->setGraphicsEffect(blur);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(whole)), scene.sceneRect());
  return image;
}

void DropShadow::paintEvent(QPaintEvent*) {
  if (image_.isNull() || image_.deviceIndependentSize().toSize() != size() ||
      image_.devicePixelRatio() != devicePixelRatioF())
    image_ = blurred(casting_.size());
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), image_);
}

}  // namespace murvo
