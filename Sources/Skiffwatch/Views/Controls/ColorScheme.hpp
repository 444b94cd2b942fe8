#pragma once
// Light or dark: the configured appearance ("light", "dark") wins; "system" follows the desktop's settings portal
// and, without one, the lightness of the system palette's window colour. `Appearance` holds the application's
// scheme and follows the desktop while the setting is "system".
#include <QColor>
#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvo {

class ColorSchemePortal;

enum class ColorScheme { light, dark };

// The scheme for a configured appearance, the portal's color-scheme value (0 no preference, 1 dark,
// 2 light; absent without a portal) and the system palette's window colour.
ColorScheme resolveColorScheme(std::string_view appearance, std::optional<std::uint32_t> portalValue,
                               const QColor& systemWindow);

class Appearance : public QObject {
  Q_OBJECT
 public:
  // The application's one instance (created on first use, on the main thread).
  static Appearance& shared();

  // Applies the configured appearance ("light", "dark", else the system's).
  void apply(const std::string& appearance);
  ColorScheme scheme() const { return scheme_; }

 signals:
  void schemeChanged(ColorScheme scheme);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Appearance();
  void update();

  std::string setting_ = "system";
  ColorSchemePortal* portal_ = nullptr;  // asked once the setting follows the system
  ColorScheme scheme_ = ColorScheme::light;
};

}  // namespace murvo
