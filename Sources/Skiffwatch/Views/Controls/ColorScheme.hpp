#pragma once
// Light or dark: the configured appearance ("light", "dark") wins; "system" asks the desktop's settings portal
// (org.freedesktop.appearance color-scheme) and, without one, the lightness of the system palette's window
// colour. `Appearance` holds the application's scheme and follows the desktop while the setting is "system".
#include <QColor>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QDBusConnection;
class QDBusVariant;

namespace murvo {

enum class ColorScheme { light, dark };

// The scheme for a configured appearance, the portal's color-scheme value (0 no preference, 1 dark,
// 2 light; absent without a portal) and the system palette's window colour.
ColorScheme resolveColorScheme(std::string_view appearance, std::optional<std::uint32_t> portalValue,
                               const QColor& systemWindow);

// Reads the desktop's color-scheme preference through the settings portal on `bus`; nothing when no portal
// runs there or it does not answer within a short time.
std::optional<std::uint32_t> readPortalColorScheme(const QDBusConnection& bus);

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

 private slots:
  void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  Appearance();
  void update();

  std::string setting_ = "system";
  std::optional<std::uint32_t> portalValue_;
  bool portalRead_ = false;
  ColorScheme scheme_ = ColorScheme::light;
};

}  // namespace murvo
