#pragma once
// A freedesktop notification service for the tests: it owns org.freedesktop.Notifications on its connection,
// records every Notify, and sends ActionInvoked and NotificationClosed for the test.
#include <vector>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace murvo::test {

class NotificationServer : public QDBusVirtualObject {
 public:
  struct Shown {
    unsigned id = 0;
    QString app;
    QString icon;
    QString title;
    QString body;
    QStringList actions;
    QVariantMap hints;
  };

  // Serves on `bus` at once; `capabilities` answers GetCapabilities.
  explicit NotificationServer(QDBusConnection bus, QStringList capabilities = {"body", "actions"})
      : bus_(std::move(bus)), capabilities_(std::move(capabilities)) {
    bus_.registerVirtualObject(path(), this, QDBusConnection::SingleNode);
    start();
  }
  ~NotificationServer() override { stop(); }

  static QString service() { return QStringLiteral("org.freedesktop.Notifications"); }
  static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }

  // Takes or gives up the service's name (the object stays registered).
  void start() { bus_.registerService(service()); }
  void stop() { bus_.unregisterService(service()); }

  // What a click on the notification sends: ActionInvoked(id, action) from this connection.
  void click(unsigned id, const QString& action = QStringLiteral("default")) {
    emitSignal(bus_, "ActionInvoked", id, action);
  }
  void close(unsigned id) { emitSignal(bus_, "NotificationClosed", id, 2u); }
  // The same signal sent from another connection, as any program on the bus could.
  static void forgeClick(QDBusConnection from, unsigned id) {
    emitSignal(from, "ActionInvoked", id, QStringLiteral("default"));
  }

  std::vector<Shown> shown;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    auto args = message.arguments();
    if (message.member() == QLatin1String("Notify") && args.size() == 8) {
      Shown entry{nextId_++,
                  args[0].toString(),
                  args[2].toString(),
                  args[3].toString(),
                  args[4].toString(),
                  args[5].toStringList(),
                  qdbus_cast<QVariantMap>(args[6])};
      shown.push_back(entry);
      return connection.send(message.createReply(QVariant::fromValue(entry.id)));
    }
    if (message.member() == QLatin1String("GetCapabilities"))
      return connection.send(message.createReply(QVariant::fromValue(capabilities_)));
    if (message.member() == QLatin1String("CloseNotification")) {
      connection.send(message.createReply());
      if (!args.isEmpty()) close(args[0].toUInt());
      return true;
    }
    if (message.member() == QLatin1String("GetServerInformation"))
      return connection.send(message.createReply(QVariantList{"test", "murvo", "1", "1.2"}));
    return false;
  }
  QString introspect(const QString&) const override { return {}; }

 private:
  template <class A, class B>
  static void emitSignal(QDBusConnection& from, const char* name, A a, B b) {
    auto signal = QDBusMessage::createSignal(path(), service(), QString::fromLatin1(name));
    signal << QVariant::fromValue(a) << QVariant::fromValue(b);
    from.send(signal);
  }

  QDBusConnection bus_;
  QStringList capabilities_;
  unsigned nextId_ = 1;
};

}  // namespace murvo::test
