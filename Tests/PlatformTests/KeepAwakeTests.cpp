// Keeping the computer awake through logind, against a stand-in login1 service on a private bus: the lock it asks
// for, that it holds the lock's descriptor until released, and what happens when logind refuses or answers late.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include "Platform/LogindInhibitor.hpp"
#include "PlatformTests/TestApplication.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// org.freedesktop.login1.Manager.Inhibit as logind answers it: a pipe's write end as the lock; the lock is held
// while any copy of that end stays open, which the service sees on the read end it keeps.
class FakeLogin1 : public QDBusVirtualObject {
 public:
  explicit FakeLogin1(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::SingleNode);
    bus_.registerService(QStringLiteral("org.freedesktop.login1"));
  }
  ~FakeLogin1() override {
    for (int fd : readEnds) ::close(fd);
  }

  std::vector<QStringList> calls;
  std::vector<int> readEnds;
  int refusals = 0;  // the next calls that fail

  // Whether the lock handed out as number `n` is still held by someone.
  bool held(std::size_t n) const {
    pollfd check{readEnds.at(n), POLLIN, 0};
    return ::poll(&check, 1, 0) == 0;
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Inhibit")) return false;
    QStringList args;
    for (const QVariant& each : message.arguments()) args << each.toString();
    calls.push_back(args);
    if (refusals > 0) {
      --refusals;
      return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                      QStringLiteral("not allowed")));
    }
    int ends[2];
    if (::pipe(ends) != 0) return false;
    readEnds.push_back(ends[0]);
    bool sent = connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
    ::close(ends[1]);
    return sent;
  }
  QString introspect(const QString&) const override { return {}; }

 private:
  QDBusConnection bus_;
};

struct KeepAwakeTest : ::testing::Test {
  test::TestApplication application;
  test::TempHome home;
  test::PrivateBus bus{home.path() / "bus"};
  std::vector<std::string> reports;

  std::unique_ptr<LogindInhibitor> inhibitor() {
    return std::make_unique<LogindInhibitor>([connection = bus.connect("app")] { return connection; },
                                             [this](const std::string& problem) { reports.push_back(problem); });
  }
  static bool waitUntil(const std::function<bool()>& done) { return test::runEventsUntil(done, 30s); }
  // Lets the bus deliver what is under way.
  void pass() const { bus.deliver(); }
};

}  // namespace

TEST_F(KeepAwakeTest, HoldsAnIdleLockUntilReleasedAndAsksOnlyOnceWhileHeld) {
  FakeLogin1 logind(bus.connect("logind"));
  auto owned = inhibitor();
  LogindInhibitor& keepAwake = *owned;
  keepAwake.hold(true);
  keepAwake.hold(true);  // while the call is under way: no second one
  ASSERT_TRUE(waitUntil([&] { return keepAwake.isHeld(); }));
  keepAwake.hold(true);
  pass();
  ASSERT_EQ(logind.calls.size(), 1u);
  EXPECT_EQ(logind.calls[0], (QStringList{"idle", "dunmerrow Murvo", "dunmerrow Murvo: iPhone-Verbindung", "block"}));
  EXPECT_TRUE(logind.held(0));

  keepAwake.hold(false);
  EXPECT_FALSE(keepAwake.isHeld());
  EXPECT_TRUE(waitUntil([&] { return !logind.held(0); })) << "closing the descriptor releases the lock";
  keepAwake.hold(false);

  keepAwake.hold(true);
  ASSERT_TRUE(waitUntil([&] { return keepAwake.isHeld(); }));
  EXPECT_EQ(logind.calls.size(), 2u);
  EXPECT_TRUE(logind.held(1));
  EXPECT_TRUE(reports.empty());
}

TEST_F(KeepAwakeTest, ARefusalIsReportedOnceAndTheNextHoldAsksAgain) {
  FakeLogin1 logind(bus.connect("logind"));
  logind.refusals = 2;
  auto owned = inhibitor();
  LogindInhibitor& keepAwake = *owned;
  keepAwake.hold(true);
  ASSERT_TRUE(waitUntil([&] { return logind.calls.size() == 1; }));
  pass();
  keepAwake.hold(true);
  ASSERT_TRUE(waitUntil([&] { return logind.calls.size() == 2; }));
  pass();
  EXPECT_FALSE(keepAwake.isHeld());
  EXPECT_EQ(reports.size(), 1u);
  keepAwake.hold(true);
  EXPECT_TRUE(waitUntil([&] { return keepAwake.isHeld(); }));
}

TEST_F(KeepAwakeTest, ALockThatArrivesAfterTheReleaseIsDroppedAtOnce) {
  FakeLogin1 logind(bus.connect("logind"));
  auto owned = inhibitor();
  LogindInhibitor& keepAwake = *owned;
  keepAwake.hold(true);
  keepAwake.hold(false);
  ASSERT_TRUE(waitUntil([&] { return logind.readEnds.size() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return !logind.held(0); }));
  EXPECT_FALSE(keepAwake.isHeld());
}

TEST_F(KeepAwakeTest, WithoutLogindOrABusNothingIsHeldAndTheProblemIsReported) {
  auto owned = inhibitor();
  LogindInhibitor& keepAwake = *owned;
  keepAwake.hold(true);
  ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
  EXPECT_FALSE(keepAwake.isHeld());

  LogindInhibitor noBus(
      [] { return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"); },
      [this](const std::string& problem) { reports.push_back(problem); });
  noBus.hold(true);
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_FALSE(noBus.isHeld());
  QDBusConnection::disconnectFromBus("none");
}
