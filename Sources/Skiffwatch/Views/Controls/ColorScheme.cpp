#include "Skiffwatch/Views/Controls/ColorScheme.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace murvo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// A start-up that waits on a portal that hangs would leave the panel blank; the answer is cheap when it comes.
constexpr int portalTimeoutMs = 500;

constexpr std::uint32_t portalPrefersDark = 1;
constexpr std::uint32_t portalPrefersLight = 2;

// The portal's Read wraps the value in one variant more than ReadOne does; both are unwrapped.
std::optional<std::uint32_t> unwrapScheme(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  bool ok = false;
  std::uint32_t scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return scheme;
}

// A session bus to ask: named in the environment or at its usual place. Without one, asking would make the bus
// library try to autolaunch a daemon.
bool sessionBusKnown() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

}  // namespace

ColorScheme resolveColorScheme(std::string_view appearance, std::optional<std::uint32_t> portalValue,
                               const QColor& systemWindow) {
  if (appearance == "light") return ColorScheme::light;
  if (appearance == "dark") return ColorScheme::dark;
  if (portalValue == portalPrefersDark) return ColorScheme::dark;
  if (portalValue == portalPrefersLight) return ColorScheme::light;
  return systemWindow.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

std::optional<std::uint32_t> readPortalColorScheme(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return std::nullopt;
  auto registered = bus.interface()->isServiceRegistered(portalService);
  if (!registered.isValid() || !registered.value()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
  call << appearanceGroup << colorSchemeKey;
  QDBusMessage answer = bus.call(call, QDBus::Block, portalTimeoutMs);
  if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return std::nullopt;
  return unwrapScheme(answer.arguments().constFirst());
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
  if (followsSystem && !portalRead_) {
    portalRead_ = true;
    if (sessionBusKnown()) portalValue_ = readPortalColorScheme(QDBusConnection::sessionBus());
    if (portalValue_) {
      QDBusConnection::sessionBus().connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
                                          this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    }
  }
  QColor window = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                      ? QGuiApplication::palette().color(QPalette::Window)
                      : QColor(Qt::white);
  ColorScheme scheme = resolveColorScheme(setting_, portalValue_, window);
  if (scheme == scheme_) return;
  scheme_ = scheme;
  emit schemeChanged(scheme_);
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) update();
  return false;
}

void Appearance::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  if (group != appearanceGroup || key != colorSchemeKey) return;
  portalValue_ = unwrapScheme(value.variant());
  update();
}

}  // namespace murvo
