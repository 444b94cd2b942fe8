// The program as `./run.sh` starts it, from the build tree and not from an installation: the set-up finds the
// helper the build made, and notifications reach the desktop's notification service, or the settings say that
// none answers.
#include <gtest/gtest.h>

#include "Desk.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/EventLoop.hpp"
#include "Support/Files.hpp"
#include "Support/NotificationServer.hpp"
#include "Support/PrivateBus.hpp"
#include "WayfellCore/Installer.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(BuildTreeRun, TheSetUpInstallsTheHelperTheBuildMade) {
  AppWorld world;
  fs::create_directories(world.home().path() / "code");
  world.configureRoots();
  AccessibleApp running(world);
  ASSERT_TRUE(running.desk);
  // Not set up yet: the settings open on start.
  ASSERT_TRUE(running.click("push button", "Set up / Update Claude integration", settingsTitle));

  EXPECT_TRUE(eventually([] { return Installer::isInstalled(); }, 30s));
  EXPECT_EQ(bytesOf(world.home().path() / ".murvo/bin/murvo"), bytesOf(murvo::test::helperBinary()))
      << "the helper of this build";
  EXPECT_TRUE(eventually([&] {
    return running.desk->find([](const Accessible& w) { return w.name().starts_with("\u2713 Helper: "); }).has_value();
  })) << "the report";
}

TEST(BuildTreeRun, NotificationsReachTheDesktopsNotificationService) {
  AppWorld world;
  world.configureRoots();
  PrivateBus bus(world.home().path() / "bus");
  NotificationServer server(bus.connect("server"));
  auto app = world.start({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  // The first alert check only takes note of what it finds: sessions come to ask for approval one after the other
  // until the application is past it and announces one.
  for (int i = 0; server.shown.empty() && i < 30; ++i) {
    world.session(4100 + i, "app" + std::to_string(i), LiveState::permission, "waiting");
    runEventsUntil([&] { return !server.shown.empty(); }, 5s);
  }
  ASSERT_FALSE(server.shown.empty());
  EXPECT_TRUE(server.shown[0].title.endsWith(" needs approval")) << server.shown[0].title.toStdString();
  EXPECT_EQ(server.shown[0].app, "Dunmerrow Murvo");
}

TEST(BuildTreeRun, WithoutANotificationServiceTheSettingsSaySoAtTheNotificationSwitch) {
  AppWorld world;
  AccessibleApp running(world);  // its session bus has no notification service
  ASSERT_TRUE(running.desk);
  const std::string said = "No notification service answers on the session bus \u2013 notifications are not shown.";
  auto line = running.widget("label", said);
  ASSERT_TRUE(line);
  // Right below the notification switch.
  auto box = running.widget("check box", "Notifications for approvals, waiting and full context");
  ASSERT_TRUE(box);
  auto lineBounds = line->bounds();
  auto boxBounds = box->bounds();
  ASSERT_TRUE(lineBounds && boxBounds);
  EXPECT_GE((*lineBounds)[1], (*boxBounds)[3]);
  EXPECT_LT((*lineBounds)[1] - (*boxBounds)[3], 40);
  EXPECT_EQ(running.desk->findAll([&](const Accessible& w) { return w.name() == said; }).size(), 1u) << "said once";
}
