// The alert check as the tick runs it: nothing for what held at start, one notification per new condition
// whose click focuses the session, and the phone engines' share.
#include "SkiffwatchActionsTests/AutomationFixture.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

struct AlertTest : test::AutomationFixture {
  // Writes a finished job straight into the project's status. The project's name is the last part
  // of the path, and the job starts one minute before it ends: with 120s it began 180s ago.
  void finishedJob(const std::string& path, const std::string& id, std::chrono::seconds ago) {
    StatusStore::update(
        ProjectRef{path.substr(path.rfind('/') + 1), path},
        [&](ProjectStatus& status) {
          JobItem job;
          job.id = job.name = id;
          job.state = JobState::done;
          job.startedAt = job.updatedAt = seconds(ago + 60s);
          job.finishedAt = seconds(ago);
          status.jobs.push_back(job);
        },
        seconds());
  }
};

}  // namespace

TEST_F(AlertTest, WhatHeldAtStartStaysQuietAndTheSameArisingLaterAlerts) {
  auto app = folder("app"), shop = folder("shop");
  session("long", app, LiveState::waiting, 3600s, "/dev/pts/11");
  session("ask", shop, LiveState::permission, 5s, "/dev/pts/12", "Bash: ls");
  finishedJob(shop, "build", 120s);
  metrics("long", 95);
  // Everything above exists before the model opens: a long wait, an approval, a finished job and a
  // context of 95 %. The first pass takes these in as known, and the two after it must not report
  // them either.
  open();
  beat(3);
  EXPECT_TRUE(neighbours.notifications.empty());

  // Both sessions go back to work for one pass, so that their old conditions end. Without this
  // pass the same states would still count as the ones that held at start.
  session("ask", shop, LiveState::working, 0s, "/dev/pts/12");
  session("long", app, LiveState::working, 0s, "/dev/pts/11");
  beat();
  session("ask", shop, LiveState::permission, 0s, "/dev/pts/12", "Bash: ls");
  session("long", app, LiveState::waiting, 0s, "/dev/pts/11");
  finishedJob(shop, "test", 10s);
  // The context alert needs a new session, because "long" was already above the limit when the
  // model opened.
  metrics("fresh", 91);
  session("fresh", app, LiveState::working, 0s, "/dev/pts/13");
  beat(2);
  EXPECT_EQ(notificationTitles(),
            (std::vector<std::string>{"shop: test finished", "shop needs approval", "app: context 91 %"}));
  // The renewed wait was 0 seconds old and is missing from the three titles above. It is reported
  // once it has lasted a while, here after three minutes, and the total of four shows that nothing
  // was sent twice.
  clock += 3min;
  beat();
  EXPECT_EQ(notificationTitles().back(), "app is waiting for you");
  EXPECT_EQ(neighbours.notifications.size(), 4u);
}

// The click names the session, not its terminal: once that session ended, a session started later on the same
// terminal is not brought forward by the first one's notification.
TEST_F(AlertTest, AnApprovalSendsOneNotificationWhoseClickFocusesItsOwnSessionOnly) {
  auto app = folder("app");
  session("s1", app, LiveState::working, 0s, "/dev/pts/21");
  open();
  beat();
  session("s1", app, LiveState::permission, 0s, "/dev/pts/21", "Bash: rm build");
  // Four passes over the same unchanged approval have to give a single notification.
  beat(4);
  ASSERT_EQ(neighbours.notifications.size(), 1u);
  const Notification shown = neighbours.notifications[0];
  EXPECT_EQ(shown.title, "app needs approval");
  EXPECT_EQ(shown.body, "Bash: rm build");
  ASSERT_EQ(shown.session, processKey(*sessionWithId("s1")));

  neighbours.click(*shown.session);
  neighbours.click("s99");  // no such session: nothing
  settle(*model);           // the focus goes through the terminal's own queue
  EXPECT_EQ(terminalLog.focused, (std::vector<std::string>{"/dev/pts/21"}));

  ended("s1");
  session("s2", app, LiveState::working, 0s, "/dev/pts/21");
  beat();
  // Makes sure that the new session has really taken the place of the old one. Otherwise the
  // unchanged number of focused terminals below would prove nothing.
  ASSERT_TRUE(sessionWithId("s2") && !sessionWithId("s1"));
  neighbours.click(*shown.session);
  settle(*model);
  EXPECT_EQ(terminalLog.focused.size(), 1u) << "s1's notification brought s2 forward";
}

TEST_F(AlertTest, NotificationsOffStillFeedTheConnectedPhoneEnginesByNameAndPath) {
  auto app = folder("app");
  session("s1", app, LiveState::working, 0s, "/dev/pts/21");
  // The desktop notifications are off, so the connected engines are the reason why the check still
  // runs. The first beat primes it, which is why the approval is raised only afterwards.
  neighbours.connectedEngines = {"mobile", "relay"};
  open([](WayfellConfig& c) {
    c.notifications = false;
    c.mobile.enabled = true;
  });
  beat();
  session("s1", app, LiveState::permission, 0s, "/dev/pts/21", "Bash: rm build");
  beat();
  EXPECT_TRUE(neighbours.notifications.empty());
  ASSERT_EQ(neighbours.phonePosts["mobile"].size(), 1u) << "the priming pass hands nothing on";
  // Both engines get the same title and text but a different project value: the mobile engine gets
  // the name, the relay gets the full path.
  EXPECT_EQ(neighbours.phonePosts["mobile"][0],
            (std::vector<PhoneAlert>{{"app needs approval", "Bash: rm build", "app"}}));
  EXPECT_EQ(neighbours.phonePosts["relay"][0],
            (std::vector<PhoneAlert>{{"app needs approval", "Bash: rm build", app}}));
  beat();
  EXPECT_EQ(neighbours.phonePosts["mobile"].size(), 2u) << "called on every pass, also with nothing new";
  EXPECT_TRUE(neighbours.phonePosts["mobile"][1].empty());
}

TEST_F(AlertTest, WithEveryWayOffNothingIsRememberedAndSwitchingOnPrimesFirst) {
  auto app = folder("app");
  session("s1", app, LiveState::permission, 0s, "/dev/pts/21", "Bash: rm build");
  open([](WayfellConfig& c) {
    c.notifications = false;
    c.mobile.enabled = true;  // but its engine is not connected, and the relay has no link either
  });
  // No way of alerting is open during these two passes, so they must not count as priming. The
  // approval has held all along, and the first pass after the switch has to take it in silently.
  beat(2);
  auto config = model->settings().config();
  config.notifications = true;
  model->settings().setConfig(config);
  beat(2);
  EXPECT_TRUE(neighbours.notifications.empty()) << "the first pass after switching on primes";
  EXPECT_TRUE(neighbours.notifierActivated);
  // Being enabled in the configuration is not enough for the mobile engine: without a connection
  // nothing is handed to it.
  EXPECT_TRUE(neighbours.phonePosts.empty());
}
