// The tray item of the real application, read the way a desktop's tray reads it: over a private D-Bus where
// this test plays the tray's watcher (org.kde.StatusNotifierWatcher) and reads the item's tooltip.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>

#include <gtest/gtest.h>

#include "AppWorld.hpp"
#include "Support/EventLoop.hpp"
#include "WayfellCore/Usage.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace murvo::test {

// The part of a tray host the application talks to: it registers its item here.
class TrayWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) { items_.append(service); }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

}  // namespace murvo::test

namespace {

// The title and the text of the item's tooltip (its icon name and pixmaps are skipped).
QStringList toolTipTexts(QDBusConnection& connection, const QString& service) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
  QDBusPendingCall pending = connection.asyncCall(get, 5000);
  runEventsUntil([&] { return pending.isFinished(); }, 10s);
  QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QDBusArgument argument =
      qvariant_cast<QDBusArgument>(qvariant_cast<QDBusVariant>(reply.arguments().front()).variant());
  QString iconName, title, text;
  argument.beginStructure();
  argument >> iconName;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray pixels;
    argument.beginStructure();
    argument >> width >> height >> pixels;
    argument.endStructure();
  }
  argument.endArray();
  argument >> title >> text;
  argument.endStructure();
  return {title, text};
}

TEST(Tray, TheTooltipShowsTheAttentionCountAndThePrimaryLimit) {
  AppWorld world;
  world.configureRoots();
  world.session(3990001, "ask-a", LiveState::permission, "idle");
  world.session(3990002, "wait-b", LiveState::waiting, "idle");
  world.session(3990003, "busy-c", LiveState::working, "busy");
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  UsageStore::merge(
      UsageStore::parse(
          {{"five_hour", {{"used_percentage", 41.5}, {"resets_at", now.time_since_epoch().count() + 7200}}}}, now),
      now);

  ChildProcess bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, environmentWith({}));
  auto address = bus.readLine(10s);
  ASSERT_TRUE(address && !address->empty());
  QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(*address), "tray-test");
  ASSERT_TRUE(connection.isConnected());
  TrayWatcher watcher;
  ASSERT_TRUE(connection.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllContents));
  ASSERT_TRUE(connection.registerService("org.kde.StatusNotifierWatcher"));

  auto app = world.start({{"DBUS_SESSION_BUS_ADDRESS", *address}});
  ASSERT_TRUE(runEventsUntil([&] { return !watcher.items().isEmpty(); }, 90s));
  QString service = watcher.items().front();
  QString expected = QString::fromUtf8("dunmerrow Murvo \u2013 2 \u00b7 5h 42%");
  // Asked on the test's own connection without blocking: the application may be asking the watcher meanwhile.
  QStringList texts;
  bool shown = runEventsUntil(
      [&] {
        texts = toolTipTexts(connection, service);
        return texts.contains(expected);
      },
      60s);
  EXPECT_TRUE(shown) << texts.join(" | ").toStdString();
  connection.unregisterService("org.kde.StatusNotifierWatcher");
  QDBusConnection::disconnectFromBus("tray-test");
  bus.stop();
}

}  // namespace

#include "TrayTests.moc"
