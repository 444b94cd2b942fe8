/*
 * Decides between light and dark and announces each change. A configured value, the desktop
 * portal's and the system palette are tried in that order; `update` gathers them again whenever
 * the setting, the portal or the application palette changes, and emits only when the result
 * differs.
 */
#include "Skiffwatch/Views/Controls/ColorScheme.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "Platform/ColorSchemePortal.hpp"

namespace murvo {

ColorScheme resolveColorScheme(std::string_view appearance, std::optional<std::uint32_t> portalValue,
                               const QColor& systemWindow) {
  if (appearance == "light") return ColorScheme::light;
  if (appearance == "dark") return ColorScheme::dark;
  if (portalValue == PortalColorScheme::prefersDark) return ColorScheme::dark;
  if (portalValue == PortalColorScheme::prefersLight) return ColorScheme::light;
  // Reached when the portal is absent or states no preference: a window grey of 32 out of 255 has
  // lightness 0.13 and gives dark, white gives light.
  return systemWindow.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

Appearance& Appearance::shared() {
  static Appearance* instance = new Appearance();
  return *instance;
}

Appearance::Appearance() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
  update();
}

void Appearance::apply(const std::string& appearance) {
  setting_ = appearance;
  update();
}

void Appearance::update() {
  bool followsSystem = setting_ != "light" && setting_ != "dark";
  // The pointer doubles as the mark that the signal is connected, so switching back to the system
  // later does not connect twice.
  if (followsSystem && !portal_) {
    portal_ = &ColorSchemePortal::desktop();
    connect(portal_, &ColorSchemePortal::preferenceChanged, this, &Appearance::update);
  }
  std::optional<std::uint32_t> portalValue = portal_ ? portal_->preference() : std::nullopt;
  // The palette needs a GUI application; without one, white stands for light.
  QColor window = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                      ? QGuiApplication::palette().color(QPalette::Window)
                      : QColor(Qt::white);
  ColorScheme scheme = resolveColorScheme(setting_, portalValue, window);
  if (scheme == scheme_) return;
  scheme_ = scheme;
  emit schemeChanged(scheme_);
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) update();
  // The event is only observed and goes on to its receiver.
  return false;
}

}  // namespace murvo
