#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QThread>

#include "Platform/ColorSchemePortal.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TempHome.hpp"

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

}  // namespace

TEST(ColorSchemePortal, ReadsTheDesktopsPreferenceAndNothingWithoutAPortal) {
  test::TempHome home;
  test::PrivateBus bus(home.path() / "bus");
  QDBusConnection reader = bus.connect("portal-reader");
  ASSERT_TRUE(reader.isConnected());
  EXPECT_EQ(readPortalColorScheme(reader), std::nullopt);

  QThread portalThread;
  portalThread.start();
  for (std::uint32_t scheme : {1u, 2u, 0u}) {
    QString name;
    {
      QDBusConnection portal = bus.connect("portal-" + std::to_string(scheme));
      name = portal.name();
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
}

#include "PortalTests.moc"
