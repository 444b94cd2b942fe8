/*
 * Feeds a notifier with made-up snapshots of a machine and checks which alerts come out, and that
 * none repeats without a new reason. The notifier remembers earlier checks, so the order of calls
 * within a test matters: the first check only primes it, which is why most tests begin with an
 * empty snapshot. Most comparisons use the collapse keys, which name the kind of alert and its
 * session or job; titles and bodies are checked where their wording matters.
 */
#include <gtest/gtest.h>

#include "Support/TempHome.hpp"
#include "WayfellCore/L10n.hpp"
#include "wayfell/PhoneLink/PhoneAlerts.hpp"
#include "wayfell/PhoneLink/PhoneSnapshot.hpp"

namespace murvo {
namespace {

using std::chrono::seconds;
// A fixed moment instead of the real clock, so that ages and the seconds within job keys can be
// written down exactly.
const std::chrono::system_clock::time_point alertTime{seconds(1'800'000'000)};

// `sinceAgo` counts seconds back from `alertTime`; left out, the session has no `since` at all,
// which the waiting test needs.
MobileSession session(const std::string& id, MobileState state, std::optional<double> sinceAgo = std::nullopt) {
  MobileSession s(id, state);
  if (sinceAgo) s.since = MobileDate(alertTime - seconds(static_cast<long>(*sinceAgo)));
  return s;
}

// Puts everything into one project. Its next step, `deploy`, turns up later as the body of the
// waiting alert.
MobileSnapshot snapshot(std::vector<MobileSession> sessions, std::vector<MobileJob> jobs = {}) {
  MobileSnapshot out("M", "box", "0.17.0", MobileDate(alertTime), MobilePermissions{true, true});
  MobileProject project("/p/app", "app", MobileState::working);
  project.sessions = std::move(sessions);
  project.jobs = std::move(jobs);
  project.nextSteps = {"deploy"};
  out.projects.push_back(project);
  return out;
}

std::vector<std::string> keys(const std::vector<RelayAlert>& alerts) {
  std::vector<std::string> out;
  for (const auto& a : alerts) out.push_back(a.collapse);
  return out;
}

// Each test gets a fresh notifier, so nothing remembered carries over from one test to the next.
class PhoneAlerts : public ::testing::Test {
 protected:
  // The language is a global setting, and one test below changes it, so it is set anew before each
  // test.
  void SetUp() override { L10n::setSetting("en"); }
  // Returns only the keys. `later` moves the time of the check, not the ages in the snapshot,
  // which stay relative to `alertTime`.
  std::vector<std::string> check(const MobileSnapshot& s, std::int64_t waitMinutes = 3, seconds later = seconds(0)) {
    return keys(notifier.check(s, waitMinutes, alertTime + later));
  }
  test::TempHome home;
  RelayNotifier notifier;
};

// Both sessions are due when first seen, the waiting one with 600 seconds against a limit of 180.
// Neither is announced, then or a minute later.
TEST_F(PhoneAlerts, FirstCheckPrimesAndAnnouncesNothingAlreadyUnderWay) {
  auto waiting = snapshot({session("P", MobileState::permission), session("W", MobileState::waitingUser, 600)});
  EXPECT_TRUE(check(waiting).empty());
  EXPECT_TRUE(check(waiting, 3, seconds(60)).empty());
  // Leaving the permission state re-arms it.
  check(snapshot({session("P", MobileState::working), session("W", MobileState::waitingUser, 600)}));
  // Only `P` comes, as it went to work and back; `W` has waited without a break since the priming
  // check.
  EXPECT_EQ(check(waiting), std::vector<std::string>{"perm|P"});
}

// An approval is announced when a session enters the permission state, not while it stays there,
// and leaving the state makes the next one count again.
TEST_F(PhoneAlerts, PermissionTwiceAfterWorkingInBetween) {
  check(snapshot({}));
  auto asking = snapshot({session("S", MobileState::permission)});
  auto working = snapshot({session("S", MobileState::working)});
  EXPECT_EQ(check(asking), std::vector<std::string>{"perm|S"});
  EXPECT_TRUE(check(asking).empty());
  EXPECT_TRUE(check(working).empty());
  EXPECT_EQ(check(asking), std::vector<std::string>{"perm|S"});
}

// A conversation resumed beside itself runs in two processes under one id: one asking for an approval, the other
// still working. The approval is announced once, not again on every look at the machine.
TEST_F(PhoneAlerts, AnApprovalOfASessionRunningTwiceIsAnnouncedOnce) {
  const Date now = std::chrono::floor<seconds>(alertTime);
  FeedSession asking(100, "S", "/p/app", ProjectRef{"app", "/p/app"}, false, now - seconds(5), std::nullopt,
                     std::nullopt, std::nullopt, true);
  asking.waitingFor = "permission prompt";
  // Copied from the asking session so that both share the id `S`, and differing in process,
  // activity and status date.
  FeedSession working = asking;
  working.pid = 101;
  working.busy = true;
  working.waitingFor = std::nullopt;
  working.statusDate = now - seconds(60);
  FeedState state;
  // The working process stands first, so the approval must be found whatever entry leads the list.
  state.sessions = {working, asking};
  // Builds the snapshot anew from the same state each time, so a result that wavered between the
  // two processes would show as a repeated alert.
  auto look = [&] { return check(MobileBuild::snapshot(state, {}, alertTime)); };

  check(snapshot({}));
  EXPECT_EQ(look(), std::vector<std::string>{"perm|S"});
  EXPECT_TRUE(look().empty());
  EXPECT_TRUE(look().empty());
}

// The limit of 3 minutes is 180 seconds and is inclusive: 179 stays quiet, 180 alerts.
TEST_F(PhoneAlerts, WaitingOncePerWaitingPeriod) {
  check(snapshot({}));
  EXPECT_TRUE(check(snapshot({session("S", MobileState::waitingUser, 179)})).empty());
  auto waited = snapshot({session("S", MobileState::waitingUser, 180)});
  auto alerts = notifier.check(waited, 3, alertTime);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "app is waiting for you");
  EXPECT_EQ(alerts[0].body, "deploy");
  EXPECT_EQ(alerts[0].project, "/p/app");
  // An hour later the `since` is still the same, so this is the same waiting period and brings no
  // second alert.
  EXPECT_TRUE(check(waited, 3, seconds(3600)).empty());
  // Another `since`, here 20 seconds earlier, counts as another waiting period even though the
  // session was never seen working in between.
  EXPECT_EQ(check(snapshot({session("S", MobileState::waitingUser, 200)})), std::vector<std::string>{"wait|S"});
  // Without a `since` never, with a limit of 0 at once.
  EXPECT_TRUE(check(snapshot({session("N", MobileState::waitingUser)}), 0).empty());
  EXPECT_EQ(check(snapshot({session("Z", MobileState::waitingUser, 0)}), 0), std::vector<std::string>{"wait|Z"});
}

// The percentage is cut, not rounded: 89.9 stays below the limit of 90, and 95.7 is shown as 95.
TEST_F(PhoneAlerts, ContextAtNinetyPercentOncePerSession) {
  check(snapshot({}));
  auto almost = session("A", MobileState::working);
  almost.contextPercent = 89.9;
  auto full = session("F", MobileState::working);
  full.contextPercent = 95.7;
  auto alerts = notifier.check(snapshot({almost, full}), 3, alertTime);
  ASSERT_EQ(keys(alerts), std::vector<std::string>{"ctx|F"});
  EXPECT_EQ(alerts[0].title, "app: context 95 %");
  EXPECT_TRUE(check(snapshot({almost, full})).empty());
  // Gone and back: new again.
  check(snapshot({}));
  EXPECT_EQ(check(snapshot({full})), std::vector<std::string>{"ctx|F"});
  auto wild = session("W", MobileState::working);
  // Far beyond any integer type, so the value has to be limited before it is converted; the title
  // then shows 999.
  wild.contextPercent = 1e30;
  // `full` is in the snapshot again but was already announced, so only `wild` may appear.
  auto wildAlerts = notifier.check(snapshot({full, wild}), 3, alertTime);
  ASSERT_EQ(keys(wildAlerts), std::vector<std::string>{"ctx|W"});
  EXPECT_EQ(wildAlerts[0].title, "app: context 999 %");
}

TEST_F(PhoneAlerts, FinishedJobsWithinTenMinutes) {
  check(snapshot({}));
  auto job = [](const std::string& id, MobileJob::State state, long ago) {
    return MobileJob{id,
                     "Import " + id,
                     state,
                     std::nullopt,
                     std::string("3/3"),
                     std::nullopt,
                     MobileDate(alertTime - seconds(ago))};
  };
  // Job `a`, ended 599 seconds ago, is inside the ten minutes, while `b` at exactly 600 is
  // outside. `c` is recent but still running, and `d` shows that a failure is announced too.
  auto s = snapshot({}, {job("a", MobileJob::State::done, 599), job("b", MobileJob::State::failed, 600),
                         job("c", MobileJob::State::running, 1), job("d", MobileJob::State::failed, 10)});
  auto alerts = notifier.check(s, 3, alertTime);
  // The last part of a key is the job's time in seconds: 1800000000 - 599 = 1799999401 for `a`.
  ASSERT_EQ(keys(alerts), (std::vector<std::string>{"job|/p/app|a|1799999401", "job|/p/app|d|1799999990"}));
  EXPECT_EQ(alerts[0].title, "app: Import a finished");
  EXPECT_EQ(alerts[0].body, "3/3");
  EXPECT_EQ(alerts[1].title, "app: Import d failed");
  EXPECT_TRUE(check(s).empty());
  // A job that moved to another second is a new event.
  auto moved = snapshot({}, {job("a", MobileJob::State::done, 500)});
  EXPECT_EQ(check(moved), std::vector<std::string>{"job|/p/app|a|1799999500"});
}

// With 501 jobs the remembered keys exceed 500 and are dropped, so the second check announces the
// same jobs once more. This bounds the memory at the price of a repeat.
TEST_F(PhoneAlerts, JobKeysAreForgottenAboveFiveHundred) {
  check(snapshot({}));
  std::vector<MobileJob> jobs;
  for (int i = 0; i < 501; ++i) {
    jobs.push_back(MobileJob{std::to_string(i), "j", MobileJob::State::done, std::nullopt, std::nullopt, std::nullopt,
                             MobileDate(alertTime)});
  }
  EXPECT_EQ(check(snapshot({}, jobs)).size(), 501u);
  EXPECT_EQ(check(snapshot({}, jobs)).size(), 501u);
}

TEST_F(PhoneAlerts, GermanTexts) {
  // Overrides the English set by the fixture before any alert text is made.
  L10n::setSetting("de");
  check(snapshot({}));
  auto s = session("S", MobileState::permission);
  auto alerts = notifier.check(snapshot({s}), 3, alertTime);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "app braucht eine Freigabe");
  EXPECT_EQ(alerts[0].body, "Freigabe im Terminal erteilen");
}

}  // namespace
}  // namespace murvo
