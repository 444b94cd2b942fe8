/*
 * Builds the light and the dark palette once each and carries the one in force to the widgets. A
 * Themed root keeps the current scheme and puts the matching Qt palette on itself, and Qt passes
 * the change down to its children. A ThemeRole whose owner forwards such events to follow() then
 * looks its colour up again through Theme::of, which climbs to the nearest Themed.
 */
#include "Skiffwatch/Views/Controls/Theme.hpp"

#include <QEvent>
#include <QPalette>
#include <QVBoxLayout>

namespace murvo {

namespace {

// QColor's QRgb constructor ignores the alpha byte, so the six-digit values start opaque and
// `opacity` alone decides the alpha.
QColor rgb(QRgb value, qreal opacity = 1.0) {
  QColor color(value);
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

QColor black(qreal opacity) { return rgb(0x000000, opacity); }
QColor white(qreal opacity) { return rgb(0xFFFFFF, opacity); }

Theme makeLight() {
  Theme t;
  t.bg = rgb(0xFFFFFF);
  t.bgSolid = rgb(0xFFFFFF);
  t.pop = rgb(0xFFFFFF);
  t.card = rgb(0xFFFFFF);
  t.well = black(0.035);
  t.fg = rgb(0x1D1D1F);
  t.fg2 = rgb(0x48484A);
  t.fg3 = rgb(0x6E6E73);
  t.inv = rgb(0xFFFFFF);
  t.line = black(0.10);
  t.edge = black(0.20);
  t.fill = black(0.055);
  t.fillH = black(0.09);
  t.red = rgb(0xD70015);
  t.onRed = rgb(0xFFFFFF);
  t.orange = rgb(0xC93400);
  t.green = rgb(0x248A3D);
  t.indigo = rgb(0x5856D6);
  t.gray = rgb(0x8E8E93);
  t.urgTint = rgb(0xC93400, 0.075);
  t.urgLabel = rgb(0x8A3A10);
  t.redTint = rgb(0xD70015, 0.07);
  t.orangeTint = rgb(0xC93400, 0.1);
  t.toast = rgb(0x1D1D1F);
  t.onToast = rgb(0xFFFFFF);
  t.link = rgb(0x0066CC);
  return t;
}

// Lines, wells and fills are white at low opacity, so they lighten whatever surface lies beneath:
// the well's 0.05 over 0x26 (38) gives about 49.
Theme makeDark() {
  Theme t;
  t.bg = rgb(0x262628, 0.94);
  t.bgSolid = rgb(0x262628);
  t.pop = rgb(0x303032, 0.98);
  t.card = white(0.07);
  t.well = white(0.05);
  t.fg = rgb(0xF2F2F7);
  t.fg2 = rgb(0xC7C7CC);
  t.fg3 = rgb(0x98989D);
  t.inv = rgb(0x1C1C1E);
  t.line = white(0.10);
  t.edge = white(0.16);
  t.fill = white(0.08);
  t.fillH = white(0.14);
  t.red = rgb(0xFF6961);
  t.onRed = rgb(0x1C1C1E);
  t.orange = rgb(0xFFB340);
  t.green = rgb(0x30D158);
  t.indigo = rgb(0xA5A3FF);
  t.gray = rgb(0x98989D);
  t.urgTint = rgb(0xFFB340, 0.08);
  t.urgLabel = rgb(0xFFCF85);
  t.redTint = rgb(0xFF6961, 0.14);
  t.orangeTint = rgb(0xFFB340, 0.14);
  t.toast = rgb(0xF2F2F7);
  t.onToast = rgb(0x1C1C1E);
  t.link = rgb(0x4DA3FF);
  return t;
}

}  // namespace

const Theme& Theme::light() {
  static const Theme theme = makeLight();
  return theme;
}

const Theme& Theme::dark() {
  static const Theme theme = makeDark();
  return theme;
}

const Theme& Theme::forScheme(ColorScheme scheme) { return scheme == ColorScheme::dark ? dark() : light(); }

const Theme& Theme::of(const QWidget* widget) {
  // parentWidget() also leads out of a popup to the widget it was made for, so the popup shares
  // that theme. A null widget skips the loop and gets the light palette.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto themed = qobject_cast<const Themed*>(w)) return themed->theme();
  }
  return light();
}

QPalette qtPalette(const Theme& t) {
  QPalette palette;
  // A disabled control keeps the scheme's surfaces (Qt's own are light ones); only its text fades.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, t.bgSolid);
    palette.setColor(group, QPalette::WindowText, t.fg);
    palette.setColor(group, QPalette::Base, t.bgSolid);
    palette.setColor(group, QPalette::AlternateBase, t.well);
    palette.setColor(group, QPalette::Text, t.fg);
    palette.setColor(group, QPalette::PlaceholderText, t.fg3);
    palette.setColor(group, QPalette::Button, t.bgSolid);
    palette.setColor(group, QPalette::ButtonText, t.fg);
    palette.setColor(group, QPalette::ToolTipBase, t.bgSolid);
    palette.setColor(group, QPalette::ToolTipText, t.fg);
    palette.setColor(group, QPalette::Highlight, t.link);
    palette.setColor(group, QPalette::HighlightedText, t.inv);
    palette.setColor(group, QPalette::Link, t.link);
    palette.setColor(group, QPalette::Mid, t.edge);
  }
  // Has to follow the loop, which gives the disabled group the full-strength text colours too.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, t.fg3);
  palette.setColor(QPalette::Disabled, QPalette::Text, t.fg3);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, t.fg3);
  return palette;
}

ThemeRole::ThemeRole(QWidget* owner, QPalette::ColorRole role, std::optional<ThemeColor> color)
    : owner_(owner), role_(role), color_(color) {
  apply();
}

void ThemeRole::setColor(std::optional<ThemeColor> color) {
  if (color == color_) return;
  color_ = color;
  apply();
}

bool ThemeRole::follow(const QEvent* event) {
  if (applying_ || (event->type() != QEvent::PaletteChange && event->type() != QEvent::ParentChange)) return false;
  apply();
  return true;
}

// Setting the palette sends the owner a palette change of its own; the flag keeps that from recursing.
void ThemeRole::apply() {
  applying_ = true;
  QPalette own;
  // A fresh palette has no role marked as set: with one role written the others still inherit, and
  // with none written an earlier colour is dropped.
  if (color_) own.setColor(role_, Theme::of(owner_).*(*color_));
  owner_->setPalette(own);
  applying_ = false;
}

Themed::Themed(QWidget* content, std::optional<ColorScheme> fixedScheme, QWidget* parent)
    : QWidget(parent), content_(content) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content_);
  // The content is a child by now, so the palette reaches it. A fixed scheme returns before the
  // connection and so ignores later changes of the application's scheme.
  if (fixedScheme) {
    apply(*fixedScheme);
    return;
  }
  Appearance& appearance = Appearance::shared();
  apply(appearance.scheme());
  connect(&appearance, &Appearance::schemeChanged, this, &Themed::apply);
}

void Themed::apply(ColorScheme scheme) {
  // The scheme is stored before setPalette(), which sends palette changes down at once: a
  // ThemeRole answering one reads theme(). The palette is set for an equal scheme too, since
  // scheme_ starts as light and a first apply(light) counts as unchanged.
  bool changed = scheme != scheme_;
  scheme_ = scheme;
  setPalette(qtPalette(theme()));
  if (changed) emit schemeChanged(scheme_);
}

}  // namespace murvo
