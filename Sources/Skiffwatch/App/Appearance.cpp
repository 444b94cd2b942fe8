/*
 * Sets the application-wide Qt palette from a configured word. apply() reduces the word to light,
 * dark or none and returns early when that choice is already in force. Otherwise it sets the
 * matching palette and hands the original word on to the views' shared Appearance.
 */
#include "Skiffwatch/App/Appearance.hpp"

#include <QApplication>

#include "Skiffwatch/Views/Controls/ColorScheme.hpp"

namespace murvo {

namespace {

// Matching is exact: "dark" is a choice, while "Dark", "system" or an empty word gives none.
std::optional<std::string> chosenAppearance(const std::string& appearance) {
  if (appearance == "light" || appearance == "dark") return appearance;
  return std::nullopt;
}

QPalette palette(QColor window, QColor base, QColor text, QColor button, QColor disabledText, QColor highlight) {
  QPalette result;
  result.setColor(QPalette::Window, window);
  result.setColor(QPalette::Base, base);
  result.setColor(QPalette::AlternateBase, window);
  result.setColor(QPalette::Button, button);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
    result.setColor(role, text);
  result.setColor(QPalette::ToolTipBase, base);
  result.setColor(QPalette::PlaceholderText, disabledText);
  result.setColor(QPalette::Highlight, highlight);
  result.setColor(QPalette::HighlightedText, Qt::white);
  result.setColor(QPalette::Link, highlight);
  // Comes after the loop above, because setColor without a group writes the disabled group too and
  // would overwrite these greys.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    result.setColor(QPalette::Disabled, role, disabledText);
  return result;
}

}  // namespace

// The palette is read before apply() can replace it; read later, it could be the light or dark
// one.
AppearanceSwitch::AppearanceSwitch() : systemPalette_(QApplication::palette()) {}

QPalette AppearanceSwitch::lightPalette() {
  return palette(QColor(0xf5, 0xf5, 0xf7), Qt::white, QColor(0x1d, 0x1d, 0x1f), QColor(0xe8, 0xe8, 0xed),
                 QColor(0x8e, 0x8e, 0x93), QColor(0x00, 0x7a, 0xff));
}

QPalette AppearanceSwitch::darkPalette() {
  return palette(QColor(0x24, 0x24, 0x27), QColor(0x1c, 0x1c, 0x1e), QColor(0xf2, 0xf2, 0xf7), QColor(0x3a, 0x3a, 0x3c),
                 QColor(0x8e, 0x8e, 0x93), QColor(0x0a, 0x84, 0xff));
}

void AppearanceSwitch::apply(const std::string& appearance) {
  std::optional<std::string> chosen = chosenAppearance(appearance);
  // Reduced choices are compared, so going from "system" to "auto" stops here.
  if (chosen == current_) return;
  current_ = chosen;
  if (!chosen) QApplication::setPalette(systemPalette_);
  else QApplication::setPalette(*chosen == "dark" ? darkPalette() : lightPalette());
  // The panel's views draw in their own palette, which follows the same choice.
  Appearance::shared().apply(appearance);
}

}  // namespace murvo
