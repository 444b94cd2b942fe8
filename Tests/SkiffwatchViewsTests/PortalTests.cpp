#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include "Skiffwatch/Views/ColorScheme.hpp"

using namespace murvo;

namespace {

// The desktop's settings portal, as far as the colour scheme goes; it answers on a thread of its own so that
// the blocking read from the test's thread gets its reply.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  explicit FakePortal(std::uint32_t scheme) : scheme_(scheme) {}

 public slots:
  QDBusVariant Read(const QString& group, const QString& key) {
    if (group != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QVariant(QString()));
    // The portal's Read wraps the value in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_))));
  }

 private:
  std::uint32_t scheme_;
};

// A private session bus for one test.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  QString address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

}  // namespace

TEST(ColorSchemePortal, ReadsTheDesktopsPreferenceAndNothingWithoutAPortal) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  QDBusConnection reader = QDBusConnection::connectToBus(bus.address(), "portal-reader");
  ASSERT_TRUE(reader.isConnected());
  EXPECT_EQ(readPortalColorScheme(reader), std::nullopt);

  QThread portalThread;
  portalThread.start();
  for (std::uint32_t scheme : {1u, 2u, 0u}) {
    QString name = QString("portal-%1").arg(scheme);
    {
      QDBusConnection portal = QDBusConnection::connectToBus(bus.address(), name);
      auto fake = new FakePortal(scheme);
      fake->moveToThread(&portalThread);
      ASSERT_TRUE(portal.registerObject("/org/freedesktop/portal/desktop", fake, QDBusConnection::ExportAllSlots));
      ASSERT_TRUE(portal.registerService("org.freedesktop.portal.Desktop"));
      EXPECT_EQ(readPortalColorScheme(reader), scheme);
      portal.unregisterService("org.freedesktop.portal.Desktop");
      portal.unregisterObject("/org/freedesktop/portal/desktop");
      fake->deleteLater();  // on the portal's thread, which ends below
    }
    QDBusConnection::disconnectFromBus(name);
  }
  portalThread.quit();
  portalThread.wait();
  QDBusConnection::disconnectFromBus("portal-reader");
}

#include "PortalTests.moc"
