#include "Skiffwatch/Views/Controls/TextAccessibility.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace murvo {

namespace {

// Where Qt's bridge publishes every accessible object, on its connection to the accessibility bus.
const QString bridgeConnection = QStringLiteral("a11y");
const QString accessiblePath = QStringLiteral("/org/a11y/atspi/accessible");

// How often, and how far apart, the wrapper looks for the bridge's object after accessibility came on: the bridge
// registers it once it has reached the accessibility bus.
constexpr int lookups = 50;
constexpr int lookupMilliseconds = 200;

// The number of characters of the text of the object at `path`; none for an object without text.
std::optional<int> characterCount(const QString& path) {
  bool number = false;
  const auto id = static_cast<QAccessible::Id>(path.section(QLatin1Char('/'), -1).toUInt(&number));
  if (!number) return std::nullopt;
  QAccessibleInterface* accessible = QAccessible::accessibleInterface(id);
  if (!accessible || !accessible->isValid() || !accessible->textInterface()) return std::nullopt;
  return accessible->textInterface()->characterCount();
}

// The message with its offsets and lengths clamped to the text it is about. A handle of a received message shares
// it: setting the arguments through this handle sets them for the bridge too, and the reply still goes to the
// asking client.
void clampToText(QDBusMessage message) {
  const bool rangeExtents = message.interface() == QLatin1String("org.a11y.atspi.Text") &&
                            message.member() == QLatin1String("GetRangeExtents");
  const bool insertText = message.interface() == QLatin1String("org.a11y.atspi.EditableText") &&
                          message.member() == QLatin1String("InsertText");
  if (!rangeExtents && !insertText) return;
  QVariantList arguments = message.arguments();
  if (arguments.size() != 3) return;
  const std::optional<int> count = characterCount(message.path());
  if (!count) return;
  if (rangeExtents) {
    // An end of -1 stands for the text's end.
    const int end = arguments[1].toInt();
    arguments[0] = std::clamp(arguments[0].toInt(), 0, *count);
    arguments[1] = end == -1 ? end : std::clamp(end, 0, *count);
  } else {
    arguments[0] = std::clamp(arguments[0].toInt(), 0, *count);
    arguments[2] = std::clamp(arguments[2].toInt(), 0, static_cast<int>(arguments[1].toString().size()));
  }
  message.setArguments(arguments);
}

// The bridge's object with every message passed on, text questions clamped first.
class ClampingAdaptor : public QDBusVirtualObject {
 public:
  ClampingAdaptor(QDBusVirtualObject* bridge, QObject* parent) : QDBusVirtualObject(parent), bridge_(bridge) {}

  QString introspect(const QString& path) const override { return bridge_ ? bridge_->introspect(path) : QString(); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (!bridge_) return false;
    clampToText(message);
    return bridge_->handleMessage(message, connection);
  }

 private:
  QPointer<QDBusVirtualObject> bridge_;
};

// Puts the wrapper in place of the bridge's object once the bridge has registered it.
class BridgeWatch : public QObject, public QAccessible::ActivationObserver {
 public:
  explicit BridgeWatch(QObject* parent) : QObject(parent) {}

  void accessibilityActiveChanged(bool active) override {
    if (active) lookSoon(lookups);
  }
  void lookSoon(int left) {
    QTimer::singleShot(lookupMilliseconds, this, [this, left] {
      if (!wrap() && left > 1) lookSoon(left - 1);
    });
  }

 private:
  // True once the wrapper is in place.
  bool wrap() {
    QDBusConnection connection(bridgeConnection);
    if (!connection.isConnected()) return false;
    QObject* registered = connection.objectRegisteredAt(accessiblePath);
    if (registered && registered == wrapper_) return true;
    auto* bridge = dynamic_cast<QDBusVirtualObject*>(registered);
    if (!bridge) return false;
    delete wrapper_;
    wrapper_ = new ClampingAdaptor(bridge, this);
    connection.unregisterObject(accessiblePath);
    if (connection.registerVirtualObject(accessiblePath, wrapper_, QDBusConnection::SubPath)) return true;
    // Never leave the bus without the bridge.
    connection.registerVirtualObject(accessiblePath, bridge, QDBusConnection::SubPath);
    return false;
  }

  QPointer<ClampingAdaptor> wrapper_;
};

}  // namespace

void installTextAccessibility() {
  auto* watch = new BridgeWatch(QCoreApplication::instance());
  QAccessible::installActivationObserver(watch);
  watch->lookSoon(lookups);
}

}  // namespace murvo
