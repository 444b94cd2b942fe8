/*
 * Sets up and paints small controls whose look follows the theme in force. A colour is held as a
 * pointer to a member of the theme and looked up at each paint, so a repaint is enough to pick up
 * another theme. The buttons hand their action to the base class and add only size, cursor and
 * drawing, while the text field reacts to palette changes instead of painting itself.
 */
#include "Skiffwatch/Views/Controls/ItemControls.hpp"

#include <QEvent>
#include <QMenu>
#include <QPainter>

#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

void popUp(QMenu* menu, const QPoint& at) {
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Returns at once with the menu still open, so the menu has to be on the heap.
  menu->popup(at);
}

TextButton::TextButton(const QString& title, qreal size, ThemeColor color, Action action, QWidget* parent)
    : FlatButton(std::move(action), parent), color_(color) {
  setText(title);
  setFont(Fonts::system(size));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void TextButton::setTitle(const QString& title) {
  setText(title);
  // The size hint is measured from the title and the size policy is fixed, so the layout must ask
  // again.
  updateGeometry();
  update();
}

QSize TextButton::sizeHint() const {
  QFontMetricsF metrics(font());
  // Rounded up so that no glyph is cut: a title 41.2 wide gets 42 + 1 = 43 pixels.
  return {qCeil(metrics.horizontalAdvance(text())) + 1, qCeil(metrics.height())};
}

void TextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor color = Theme::of(this).*color_;
  // Scales the colour's own alpha, so a translucent one at 0.5 dims to 0.3 while pressed.
  if (isDown()) color.setAlphaF(color.alphaF() * 0.6);
  painter.setPen(color);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

RowButton::RowButton(Action action, QWidget* parent)
    : FlatButton(std::move(action), parent), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  // Labels inside take their text role from this background: with a button's, they would draw in the button's
  // text colour instead of their own.
  setBackgroundRole(QPalette::Window);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void RowButton::add(QWidget* child, int stretch, Qt::Alignment alignment) {
  child->setAttribute(Qt::WA_TransparentForMouseEvents);
  row_->addWidget(child, stretch, alignment);
}

PlainField::PlainField(const QString& placeholder, qreal size, QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setFont(Fonts::system(size));
  setPlaceholderText(placeholder);
  setAccessibleName(purposeOf(placeholder));
  setTextMargins(0, 0, 0, 0);
  clearBase();
}

void PlainField::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) clearBase();
}

// Only the base role is set, so the text colours keep following the palette in force.
void PlainField::clearBase() {
  // Setting the palette sends another palette change, which leads back here; this check ends the
  // loop.
  if (palette().color(QPalette::Base) == Qt::transparent) return;
  QPalette clear = palette();
  clear.setColor(QPalette::Base, Qt::transparent);
  setPalette(clear);
}

FilledBox::FilledBox(ThemeColor fill, qreal radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius) {}

void FilledBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Shapes::fillRounded(painter, QRectF(rect()), radius_, Theme::of(this).*fill_);
}

}  // namespace murvo
