// The running application under Xvfb follows the Claude Code integration as `murvo install` and `murvo uninstall`
// in a terminal leave it on disk: the projects tab's note that it is missing goes and comes back without a restart.
#include <gtest/gtest.h>

#include "Desk.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

const std::string missingNote = "The Claude integration is not set up yet.";

TEST(IntegrationStateApp, ThePanelFollowsInstallAndUninstallRunInATerminal) {
  AppWorld world({.windowManager = true});
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":true})");
  AccessibleApp app(world);
  ASSERT_TRUE(app.desk);
  const Desk& desk = *app.desk;
  auto noteShown = [&] {
    auto panel = desk.window(panelTitle);
    return panel && panel->find([](const Accessible& w) { return w.name() == missingNote && w.showing(); });
  };
  ASSERT_TRUE(eventually(noteShown, 90s)) << "the empty panel names the missing integration";

  RunResult installed = world.helper({"install"});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_TRUE(eventually([&] { return !noteShown(); }, 30s)) << "the note stays after murvo install";

  RunResult removed = world.helper({"uninstall"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_TRUE(eventually(noteShown, 30s)) << "the note does not come back after murvo uninstall";
  EXPECT_FALSE(app.app->waitExit(0ms)) << "the application ended";
}

}  // namespace
