/*
 * Reads the desktop's colour scheme from the settings portal over D-Bus and follows its changes.
 * The first call of preference() does the blocking read and, when that gave a value, subscribes to
 * the change signal; later calls return the stored value, which the signal handler keeps current.
 */
#include "Platform/ColorSchemePortal.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "Platform/SessionBus.hpp"

namespace murvo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// A start-up that waits on a portal that hangs would leave the panel blank; the answer is cheap when it comes.
constexpr int portalTimeoutMs = 500;

// The portal's Read wraps the value in one variant more than ReadOne does; both are unwrapped.
std::optional<std::uint32_t> unwrapScheme(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  // A value that does not convert to a number counts as no preference.
  bool ok = false;
  std::uint32_t scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return scheme;
}

// Q_OBJECT in a .cpp file needs the .moc include at the end, or the slot would have no meta-object
// code.
class SessionColorSchemePortal : public ColorSchemePortal {
  Q_OBJECT
 public:
  std::optional<std::uint32_t> preference() override {
    if (read_) return value_;
    // Set before the read, so a portal that fails or times out costs the wait only once; the
    // answer then stays empty.
    read_ = true;
    if (sessionBusKnown()) value_ = readPortalColorScheme(QDBusConnection::sessionBus());
    if (value_) {
      // SLOT matches by text, so these parameter types must agree with the slot's declaration.
      QDBusConnection::sessionBus().connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
                                            this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    return value_;
  }

 private slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal reports changes of other settings as well.
    if (group != appearanceGroup || key != colorSchemeKey) return;
    value_ = unwrapScheme(value.variant());
    emit preferenceChanged();
  }

 private:
  bool read_ = false;
  std::optional<std::uint32_t> value_;
};

}  // namespace

std::optional<std::uint32_t> readPortalColorScheme(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return std::nullopt;
  auto registered = bus.interface()->isServiceRegistered(portalService);
  // A portal that is not running counts as absent, so the call below does not make the bus start
  // it.
  if (!registered.isValid() || !registered.value()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
  call << appearanceGroup << colorSchemeKey;
  QDBusMessage answer = bus.call(call, QDBus::Block, portalTimeoutMs);
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return std::nullopt;
  return unwrapScheme(answer.arguments().constFirst());
}

ColorSchemePortal& ColorSchemePortal::desktop() {
  // Not deleted, so no destructor runs at exit, when Qt's bus objects may already be gone.
  static ColorSchemePortal* portal = new SessionColorSchemePortal();
  return *portal;
}

}  // namespace murvo

#include "ColorSchemePortal.moc"
