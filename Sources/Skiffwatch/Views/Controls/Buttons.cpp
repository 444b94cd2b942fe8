/*
 * Draws the panel's flat buttons and turns mouse and key input into their clicks. `FlatButton`
 * keeps the hover state, runs the caller's action on a click, decides which keys count and paints
 * the focus ring; its subclasses add only their size and their look. Each size hint derives from
 * the label or title, so a change of title or look has to reach the layout again. `SmallButton` is
 * a `QPushButton` instead and shares only the handling of Enter. Colours are read from the theme
 * at each paint, except for `SmallButton`'s symbol, which is rendered ahead into an icon and
 * redrawn when its colour changes.
 */
#include "Skiffwatch/Views/Controls/Buttons.hpp"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr int buttonHeight = 24;
constexpr qreal cornerRadius = 5;

constexpr qreal pillTextSize = 11.5;
constexpr int pillPadding = 8;

// The small control size: an 11 px title and symbol.
constexpr qreal smallTextSize = 11;

}  // namespace

FlatButton::FlatButton(Action action, QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  // An empty action is allowed: it is not connected, since calling it would throw, and the owner
  // can still connect to `clicked`.
  if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void FlatButton::setHelp(const QString& help) {
  // Setting a tooltip sends a change event even for the same text, so an unchanged one is left
  // alone.
  if (toolTip() != help) setToolTip(help);
  nameForReaders(this, help);
}

void FlatButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hover_ = true;
  update();
}

void FlatButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hover_ = false;
  update();
}

void FlatButton::focusInEvent(QFocusEvent* event) {
  // The reason is noted on gaining and on losing the focus, each time before the base class
  // handles the event.
  noteFocusReason(*this, event->reason());
  QAbstractButton::focusInEvent(event);
}

void FlatButton::focusOutEvent(QFocusEvent* event) {
  noteFocusReason(*this, event->reason());
  QAbstractButton::focusOutEvent(event);
}

bool pressOnEnter(QAbstractButton& button, const QKeyEvent& event) {
  // The keypad's Enter carries the keypad modifier, which is masked out; Shift or Ctrl with Enter
  // is no match and goes on to the caller's other handling.
  bool enter = (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
               (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  // While Enter is held down its repeats do not click again, but they still return true, so the
  // caller uses them up as well.
  if (enter && !event.isAutoRepeat()) button.click();
  return enter;
}

namespace {

bool pressKey(const QKeyEvent& event) {
  return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

}  // namespace

// Space is the button's own key already; Enter presses it as well, as on the desktop's dialogs. Both press only a
// button that shows its ring: one that got the focus without it (Qt gives a window coming to the front a focus of
// its choice) is not the user's choice. Left and Right go to the neighbouring controls; Up and Down are left to the
// view around the button (a card goes to the next card).
void FlatButton::keyPressEvent(QKeyEvent* event) {
  // An ignored key event travels on to the parent widget; the base class would move the focus on
  // these keys itself.
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) return event->ignore();
  if (pressKey(*event) && !showsFocusRing(*this)) return event->ignore();
  if (pressOnEnter(*this, *event)) return event->accept();
  QAbstractButton::keyPressEvent(event);
}

void FlatButton::keyReleaseEvent(QKeyEvent* event) {
  // Space clicks on its release. A button that is already down must get that release even if its
  // ring has gone since the press, or it would stay down.
  if (pressKey(*event) && !showsFocusRing(*this) && !isDown()) return event->ignore();
  QAbstractButton::keyReleaseEvent(event);
}

bool FlatButton::event(QEvent* event) {
  // The kind's own `paintEvent` runs inside this call and its painter has ended on return, so a
  // second painter can open here and draw on top.
  bool handled = QAbstractButton::event(event);
  if (event->type() == QEvent::Paint && showsFocusRing(*this)) {
    QPainter painter(this);
    drawFocusRing(painter, *this, QRectF(rect()), cornerRadius);
  }
  return handled;
}

IconButton::IconButton(int width, QWidget* label, Action action, QWidget* parent)
    : FlatButton(std::move(action), parent), width_(width), label_(label) {
  auto layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the button the label's parent, so the label is deleted with it.
  layout->addWidget(label_, 0, Qt::AlignCenter);
  // The mouse belongs to the button: the label must not take presses or hover from it.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::letLabelWrap() {
  // `Maximum` lets a layout squeeze the button down to `minimumSizeHint` but not stretch it beyond
  // `sizeHint`.
  QSizePolicy wrapping(QSizePolicy::Maximum, QSizePolicy::Preferred);
  wrapping.setHeightForWidth(true);
  setSizePolicy(wrapping);
  // Layouts ask the label for its height at a width: the button stays at least a button's height.
  setMinimumHeight(buttonHeight);
}

void IconButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

void IconButton::setBackground(std::optional<ThemeColor> background) {
  background_ = background;
  update();
}

QSize IconButton::sizeHint() const {
  // The wider of the two counts: with `width_` 24, a label 40 wide gives a button 40 wide.
  int width = qMax(width_, label_->sizeHint().width());
  return {width, heightAt(width)};
}

QSize IconButton::minimumSizeHint() const {
  // Only a wrapping label can be narrower than its hint, and then it needs more height; for others
  // the hint is also the minimum.
  if (!label_->hasHeightForWidth()) return sizeHint();
  int width = qMax(width_, label_->minimumSizeHint().width());
  return {width, heightAt(width)};
}

int IconButton::heightAt(int width) const {
  int labelHeight = label_->hasHeightForWidth() ? label_->heightForWidth(width) : label_->sizeHint().height();
  return qMax(buttonHeight, labelHeight);
}

void IconButton::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  // A disabled button does not light up under the pointer, but an active one stays lit even when
  // disabled. A background that was set wins over both.
  bool lit = active_ || (hovered() && isEnabled());
  QColor color = background_ ? t.*(*background_) : lit ? t.fill : QColor(Qt::transparent);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), cornerRadius, color);
}

PillButton::PillButton(const QString& title, bool subtle, Action action, QWidget* parent)
    : FlatButton(std::move(action), parent), subtle_(subtle) {
  setText(title);
  setFont(Fonts::system(pillTextSize));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillButton::setTitle(const QString& title) {
  setText(title);
  // The policy is fixed, so the button gets its new width only when the layout asks for the hint
  // again.
  updateGeometry();
}

QSize PillButton::sizeHint() const {
  // Rounded up so that the last glyph is not cut: a title 41.3 wide takes 42, and with the padding
  // the button is 58 wide.
  int textWidth = qCeil(QFontMetricsF(font()).horizontalAdvance(text()));
  return {textWidth + 2 * pillPadding, buttonHeight};
}

void PillButton::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QColor background = subtle_ ? (hovered() ? t.fill : QColor(Qt::transparent)) : (hovered() ? t.fillH : t.fill);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), cornerRadius, background);
  painter.setPen(subtle_ ? t.fg3 : t.fg);
  painter.setFont(font());
  painter.drawText(rect().adjusted(pillPadding, 0, -pillPadding, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

SmallButton::SmallButton(const QString& title, std::optional<std::string> systemImage, std::optional<ThemeColor> tint,
                         Action action, QWidget* parent)
    : QPushButton(title, parent), systemImage_(std::move(systemImage)), tint_(this, QPalette::ButtonText, tint) {
  setFont(Fonts::system(smallTextSize));
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (action) connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  drawSymbol();
}

void SmallButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  // The icon's pixmaps hold their colour, so a palette or theme change that alters the tint needs
  // them drawn anew.
  if (tint_.follow(event)) drawSymbol();
}

void SmallButton::keyPressEvent(QKeyEvent* event) {
  if (pressOnEnter(*this, *event)) return event->accept();
  QPushButton::keyPressEvent(event);
}

// The symbol is drawn in the title's colour, so both follow the tint and the palette in force.
void SmallButton::drawSymbol() {
  if (!systemImage_) return;
  QColor color = palette().color(QPalette::ButtonText);
  QIcon icon;
  // One pixmap for normal and one for doubled pixel density; the icon picks the one that suits the
  // screen.
  for (qreal ratio : {1.0, 2.0}) icon.addPixmap(Symbols::pixmap(*systemImage_, smallTextSize, color, ratio));
  setIcon(icon);
  int side = qCeil(Symbols::extent(smallTextSize));
  setIconSize({side, side});
}

PlainButton::PlainButton(QWidget* label, Action action, QWidget* parent, Qt::Alignment alignment)
    : FlatButton(std::move(action), parent), label_(label) {
  // Clicks on the label have to land on the button, as in `IconButton`.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row(this, 0)->addWidget(label_, 0, alignment);
}

TitledButton::TitledButton(Action action, qreal radius, QWidget* parent)
    : FlatButton(std::move(action), parent), radius_(radius) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TitledButton::setLook(const QString& title, std::optional<ThemeColor> fill, ThemeColor text, qreal size) {
  setText(title);
  fill_ = fill;
  text_ = text;
  setFont(Fonts::system(size));
  // The padding depends on whether there is a fill, so a new look can change the width even under
  // the same title.
  updateGeometry();
  update();
}

QSize TitledButton::sizeHint() const {
  // Without a fill there is no edge to keep clear of: a title 50 wide gives 66 with a fill and 54
  // without.
  int padding = fill_ ? 8 : 2;
  return {qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 2 * padding, buttonHeight};
}

void TitledButton::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  if (fill_) Shapes::fillRounded(painter, QRectF(rect()), radius_, t.*(*fill_));
  QColor color = t.*text_;
  // Hover shows in the title's colour only where there is no fill; a filled button looks the same
  // under the pointer.
  if (!fill_ && hovered()) color = t.fg2;
  painter.setPen(color);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace murvo
