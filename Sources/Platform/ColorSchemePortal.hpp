#pragma once
// The desktop's light-or-dark wish from the settings portal (org.freedesktop.appearance color-scheme): read when
// first asked, then followed through the portal's change signal. Without a session bus or a portal it is unknown.
#include <QObject>

#include <cstdint>
#include <optional>

class QDBusConnection;

namespace murvo {

// The portal's values besides 0, no preference.
namespace PortalColorScheme {
constexpr std::uint32_t prefersDark = 1;
constexpr std::uint32_t prefersLight = 2;
}  // namespace PortalColorScheme

// Reads the desktop's color-scheme preference through the settings portal on `bus`; nothing when no portal
// runs there or it does not answer within a short time.
std::optional<std::uint32_t> readPortalColorScheme(const QDBusConnection& bus);

class ColorSchemePortal : public QObject {
  Q_OBJECT
 public:
  // The preference, asked of the portal on the first call; nothing without a portal.
  virtual std::optional<std::uint32_t> preference() = 0;

  // The portal of the user's session bus (created on first use, on the main thread).
  static ColorSchemePortal& desktop();

 signals:
  void preferenceChanged();
};

}  // namespace murvo
