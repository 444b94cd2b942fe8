// The tray item of the real application, read the way a desktop's tray reads it: over a private D-Bus where
// this test plays the tray's watcher (org.kde.StatusNotifierWatcher) and reads the item's tooltip.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include "AppWorld.hpp"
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

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "SkiffwatchAppTests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *app;
}

// Serves the watcher while waiting.
bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

TEST(Tray, TheTooltipShowsTheAttentionCountAndThePrimaryLimit) {
  application();
  AppWorld world;
  world.configureRoots();
  world.session(3990001, "ask-a", LiveState::permission, "idle");
  world.session(3990002, "wait-b", LiveState::waiting, "idle");
  world.session(3990003, "busy-c", LiveState::working, "busy");
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  UsageStore::merge(UsageStore::parse({{"five_hour", {{"used_percentage", 41.5}, {"resets_at", now.time_since_epoch().count() + 7200}}}}, now), now);

  ChildProcess bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, environmentWith({}));
  auto address = bus.readLine(10s);
  ASSERT_TRUE(address && !address->empty());
  QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(*address), "tray-test");
  ASSERT_TRUE(connection.isConnected());
  TrayWatcher watcher;
  ASSERT_TRUE(connection.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllContents));
  ASSERT_TRUE(connection.registerService("org.kde.StatusNotifierWatcher"));

  auto app = world.start({{"DBUS_SESSION_BUS_ADDRESS", *address}});
  ASSERT_TRUE(serveUntil([&] { return !watcher.items().isEmpty(); }, 90s));
  QString service = watcher.items().front();
  std::string expected = "dunmerrow Murvo \u2013 2 \u00b7 5h 42%";
  std::string reply;
  bool shown = serveUntil(
      [&] {
        reply = runProgram({"dbus-send", "--bus=" + *address, "--print-reply", "--dest=" + service.toStdString(),
                            "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                            "string:org.kde.StatusNotifierItem", "string:ToolTip"})
                    .out;
        return reply.find(expected) != std::string::npos;
      },
      30s);
  EXPECT_TRUE(shown) << reply;
  connection.unregisterService("org.kde.StatusNotifierWatcher");
  QDBusConnection::disconnectFromBus("tray-test");
  bus.stop();
}

}  // namespace

#include "TrayTests.moc"
