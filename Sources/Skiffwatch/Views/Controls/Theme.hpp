#pragma once
// The panel's palette: 26 named colours in a light and a dark variant. A `Themed` widget hands the variant of
// its colour scheme down its subtree; every view asks `Theme::of(this)` and names colours only by the fields.
#include <QColor>
#include <QPalette>
#include <QWidget>

#include <optional>

#include "Skiffwatch/Views/Controls/ColorScheme.hpp"

namespace murvo {

struct Theme {
  QColor bg, bgSolid, pop, card, well;
  QColor fg, fg2, fg3, inv;
  QColor line, edge, fill, fillH;
  QColor red, onRed, orange, green, indigo, gray;
  QColor urgTint, urgLabel, redTint, orangeTint;
  QColor toast, onToast, link;

  static const Theme& light();
  static const Theme& dark();
  static const Theme& forScheme(ColorScheme scheme);
  // The palette of the nearest `Themed` ancestor (the widget itself included); light outside any.
  static const Theme& of(const QWidget* widget);
};

// A control that cannot be used is drawn at this opacity.
inline constexpr qreal disabledOpacity = 0.5;

// A palette colour by its name, resolved against whichever variant is in force: `&Theme::fg3`.
using ThemeColor = QColor Theme::*;

// The root of a themed hierarchy. It follows the application's colour scheme (Appearance) unless a scheme is
// fixed, and puts the matching Qt palette on its subtree, so a scheme change repaints every view below.
class Themed : public QWidget {
  Q_OBJECT
 public:
  explicit Themed(QWidget* content, std::optional<ColorScheme> fixedScheme = std::nullopt, QWidget* parent = nullptr);

  ColorScheme scheme() const { return scheme_; }
  const Theme& theme() const { return Theme::forScheme(scheme_); }
  QWidget* content() const { return content_; }

 signals:
  void schemeChanged(ColorScheme scheme);

 private:
  void apply(ColorScheme scheme);

  QWidget* content_;
  ColorScheme scheme_ = ColorScheme::light;
};

// Keeps one role of a widget's Qt palette on a palette colour (or inherited, without one) while the palette in
// force changes. Only that role is set, so changes above still reach the widget.
class ThemeRole {
 public:
  ThemeRole(QWidget* owner, QPalette::ColorRole role, std::optional<ThemeColor> color);

  void setColor(std::optional<ThemeColor> color);
  // Called from the owner's changeEvent: after a palette or parent change the colour is read anew. True when
  // it was (not for the change that setting the role itself causes).
  bool follow(const QEvent* event);

 private:
  void apply();

  QWidget* owner_;
  QPalette::ColorRole role_;
  std::optional<ThemeColor> color_;
  bool applying_ = false;
};

// The Qt palette that plain widgets use inside a themed hierarchy (text in `fg`, windows in `bgSolid`, ...).
QPalette qtPalette(const Theme& theme);

}  // namespace murvo
