// The alert rules over a project list built in memory: each condition alerts once, at its thresholds, in the
// list's order and the interface language.
#include <gtest/gtest.h>

#include <cmath>

#include "Skiffwatch/Model/Alerts.hpp"
#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/Jobs.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// A fixed moment instead of the real clock, so that every age in these tests is exact and a
// threshold can be tried one second to either side.
const Instant now = toInstant(std::chrono::sys_seconds(std::chrono::seconds(1'800'000'000)));

// `ago` is how long before `now` the state began. Left out, `since` stays empty, which is how a
// session with an unknown start of waiting is built. The terminal is derived from the id, so every
// session has one until a test resets it.
SessionItem session(const std::string& id, LiveState state, std::optional<std::chrono::seconds> ago = std::nullopt,
                    std::optional<std::string> message = std::nullopt) {
  SessionItem s;
  s.id = id;
  s.state = state;
  s.tty = "/dev/pts/" + id;
  if (ago) s.since = now - *ago;
  s.message = std::move(message);
  return s;
}

ProjectItem project(const std::string& name, std::vector<SessionItem> sessions = {}) {
  ProjectItem p;
  p.id = p.path = "/code/" + name;
  p.name = name;
  p.sessions = std::move(sessions);
  return p;
}

// `finishedAgo` counts back from `now`. Without it the job has no end, as for a running job or a
// failed one whose end was never recorded. End times are kept in whole seconds, hence the floor.
JobItem job(const std::string& id, JobState state, std::optional<std::chrono::seconds> finishedAgo) {
  JobItem j;
  j.id = id;
  j.name = id;
  j.state = state;
  if (finishedAgo) j.finishedAt = std::chrono::floor<std::chrono::seconds>(now) - *finishedAgo;
  return j;
}

std::vector<std::string> titles(const std::vector<Alert>& alerts) {
  std::vector<std::string> list;
  for (const Alert& alert : alerts) list.push_back(alert.title);
  return list;
}

// Fills in nothing but the percentage. The session comes from the key under which a test puts the
// result into `metrics`.
SessionMetrics context(double percent) {
  SessionMetrics m;
  m.contextPercent = percent;
  return m;
}

// The memory lives as long as one test and is handed to every check() of it, so a second call with
// the same items shows what has been alerted already. A test that wants the same alerts again has
// to clear `memory` first.
struct AlertRules : ::testing::Test {
  test::ScopedLanguage language{"en"};
  AlertMemory memory;
  std::map<std::string, SessionMetrics> metrics;
  std::vector<Alert> check(const std::vector<ProjectItem>& items, std::int64_t minutes = 3, Instant at = now) {
    return collectAlerts(items, metrics, minutes, at, memory);
  }
};

}  // namespace

TEST_F(AlertRules, JobsAlertOnceWithinTenMinutesOfTheirEndAndAgainForANewEnd) {
  ProjectItem shop = project("shop", {session("1", LiveState::working)});
  shop.status = ProjectStatus(ProjectRef{"shop", shop.path});
  // 599 s ago lies just inside the ten minutes, 600 s just outside. A job that still runs or that
  // has no end never alerts, even when its state is failed.
  shop.status->jobs = {job("build", JobState::done, 120s), job("deploy", JobState::failed, 599s),
                       job("old", JobState::done, 600s), job("upload", JobState::running, std::nullopt),
                       job("lost", JobState::failed, std::nullopt)};
  auto alerts = check({shop});
  EXPECT_EQ(titles(alerts), (std::vector<std::string>{"shop: build finished", "shop: deploy failed"}));
  EXPECT_EQ(alerts[0].session, processKey(shop.sessions[0])) << "the project's first session";
  EXPECT_EQ(alerts[0].body, JobStore::line(shop.status->jobs[0]));
  EXPECT_TRUE(check({shop}).empty());

  // A run is told apart by its end: the end moves from 120 s ago to 60 s ago, so the build counts
  // as new, while the deploy job with its unchanged end stays silent.
  shop.status->jobs[0].finishedAt = *shop.status->jobs[0].finishedAt + 60s;  // the same job ran again
  EXPECT_EQ(titles(check({shop})), (std::vector<std::string>{"shop: build finished"}));

  ProjectItem quiet = project("quiet");
  quiet.status = ProjectStatus(ProjectRef{"quiet", quiet.path});
  quiet.status->jobs = {job("sync", JobState::done, 10s)};
  auto alone = check({quiet});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].session, std::nullopt) << "no session to focus";
}

TEST_F(AlertRules, ApprovalsAlertOncePerRequestWithTheMessageOrTheDefaultText) {
  ProjectItem app = project(
      "app", {session("1", LiveState::permission, 5s, "Bash: rm build"), session("2", LiveState::permission, 5s)});
  // The second session keeps its request but loses its terminal, so its alert comes without a
  // session key. Having no message either, it also shows the default text.
  app.sessions[1].tty.reset();
  auto alerts = check({app});
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0],
            (Alert{"app needs approval", "Bash: rm build", processKey(app.sessions[0]), "app", "/code/app"}));
  EXPECT_EQ(alerts[1].body, "Grant the approval in Terminal");
  EXPECT_EQ(alerts[1].session, std::nullopt) << "no terminal to bring forward";
  EXPECT_TRUE(check({app}).empty()) << "still asking: no second alert";

  // The pass that sees the session at work forgets its request. The next permission therefore
  // alerts again although message and start are the same; session 2 has been asking all along and
  // adds nothing.
  app.sessions[0].state = LiveState::working;
  EXPECT_TRUE(check({app}).empty());
  app.sessions[0].state = LiveState::permission;
  EXPECT_EQ(titles(check({app})), (std::vector<std::string>{"app needs approval"})) << "a new request";
}

TEST_F(AlertRules, WaitingAlertsAfterTheConfiguredMinutesOncePerWaitingPeriod) {
  // Three minutes are 180 s, so 179 s is one second short.
  ProjectItem app = project("app", {session("1", LiveState::waiting, 179s)});
  EXPECT_TRUE(check({app}).empty());
  // The limit itself counts: a wait of exactly 180 s alerts.
  app.sessions[0].since = now - 180s;
  auto alerts = check({app});
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "app is waiting for you");
  EXPECT_EQ(alerts[0].body, "Run /murvo so a status shows up here") << "the user hint comes first";
  EXPECT_TRUE(check({app}).empty());

  // The waiting period is known by its start and not by the state. Going from waiting to ended
  // with the same `since` gives no second alert, but moving `since` to 200 s ago does.
  app.sessions[0].state = LiveState::ended;  // an ended session counts as waiting, in the same period
  EXPECT_TRUE(check({app}).empty());
  app.sessions[0].since = now - 200s;  // a new period
  EXPECT_EQ(check({app}).size(), 1u);

  // With 0 minutes the limit is 0 s, which a wait of 0 s already meets. Without a start there is
  // no length to compare, so even this limit gives no alert.
  ProjectItem fresh = project("fresh", {session("9", LiveState::waiting, 0s)});
  EXPECT_EQ(check({fresh}, 0).size(), 1u) << "with 0 minutes the first pass alerts";
  ProjectItem timeless = project("timeless", {session("8", LiveState::waiting)});
  EXPECT_TRUE(check({timeless}, 0).empty()) << "no start of waiting, no alert";
}

TEST_F(AlertRules, TheWaitingBodyIsTheFirstOfHintNextStepAndPlanStepAsPlainText) {
  // Each row takes away the source that won in the row before, so the next one in rank has to
  // supply the body; the last row has none and gets the general text. The first two also show
  // Markdown being removed: a link keeps its label, code loses its backticks.
  struct Case {
    std::optional<std::string> userAction;
    std::vector<std::string> nextSteps;
    std::vector<std::string> fallback;
    bool withStatus;
    std::string body;
  };
  const Case cases[] = {
      {"Check [the plan](PLAN.md)", {"step"}, {"plan"}, true, "Check the plan"},
      {std::nullopt, {"Run `make test`", "later"}, {"plan"}, true, "Run make test"},
      {std::nullopt, {}, {"From the plan"}, true, "From the plan"},
      {std::nullopt, {}, {}, true, "waiting for you"},
  };
  for (const Case& c : cases) {
    // Every row uses session 1 with the same start of waiting. Without clearing the memory only
    // the first row would alert.
    memory = {};
    ProjectItem app = project("app", {session("1", LiveState::waiting, 600s)});
    if (c.withStatus) {
      app.status = ProjectStatus(ProjectRef{"app", app.path});
      app.status->userAction = c.userAction;
      app.status->nextSteps = c.nextSteps;
    }
    app.fallbackSteps = c.fallback;
    auto alerts = check({app});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].body, c.body);
  }
}

// Two sessions of one project: B asks for an approval, A has waited for the user. Each alert speaks of its own
// session: A's says what A waits for, not B's approval.
TEST_F(AlertRules, EachAlertOfAProjectWithSeveralSessionsSpeaksOfItsOwnSession) {
  // The session asking for approval stands first on purpose: a body taken from the project instead
  // of the session would give A the text of B.
  ProjectItem alpha = project(
      "alpha", {session("B", LiveState::permission, 30s, "Bash(ls /)"), session("A", LiveState::waiting, 600s)});
  alpha.sessions[1].question = "dialog open";
  auto alerts = check({alpha});
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].title, "alpha needs approval");
  EXPECT_EQ(alerts[0].body, "Bash(ls /)");
  EXPECT_EQ(alerts[0].session, processKey(alpha.sessions[0]));
  EXPECT_EQ(alerts[1].title, "alpha is waiting for you");
  EXPECT_EQ(alerts[1].body, "Claude Code asks a question in Terminal \u2013 answer it there");
  EXPECT_EQ(alerts[1].session, processKey(alpha.sessions[1]));

  // Both alerts are expected a second time for unchanged waiting periods and requests, so what was
  // alerted has to be forgotten.
  memory = {};
  alpha.sessions[1].question.reset();  // A waits at its prompt, and the project has no status
  alerts = check({alpha});
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].body, "Run /murvo so a status shows up here");
}

TEST_F(AlertRules, AFullContextAlertsOnceFromNinetyPercentCutToAWholeNumber) {
  ProjectItem app = project("app", {session("1", LiveState::working), session("2", LiveState::working),
                                    session("3", LiveState::working), session("4", LiveState::working)});
  // 92.7 is cut to 92, not rounded to 93, and 89.99 stays below the limit although rounding would
  // lift it to 90. NaN gives no alert. 1e300 fits no integer type, so the number shown is capped
  // at 1000000000.
  metrics = {{"1", context(92.7)}, {"2", context(89.99)}, {"3", context(std::nan(""))}, {"4", context(1e300)}};
  auto alerts = check({app});
  ASSERT_EQ(titles(alerts), (std::vector<std::string>{"app: context 92 %", "app: context 1000000000 %"}));
  EXPECT_EQ(alerts[0].body, "Context almost full – automatic compaction soon. Wrap up cleanly now?");
  // Falling to 40 % does not clear the memory, so the later 95 % of the same session stays silent.
  metrics["1"] = context(40);
  EXPECT_TRUE(check({app}).empty());
  metrics["1"] = context(95);
  EXPECT_TRUE(check({app}).empty()) << "once per run, even after compaction";
  // Exactly 90 % is enough, and a session not seen before has its own single alert.
  metrics["5"] = context(90);
  app.sessions.push_back(session("5", LiveState::working));
  EXPECT_EQ(titles(check({app})), (std::vector<std::string>{"app: context 90 %"}));
}

TEST_F(AlertRules, OnePassListsJobsFirstThenEachSessionsStateAndContextInGerman) {
  // Set on top of the fixture's English, so the titles have to follow the language in force at the
  // time of the check.
  test::ScopedLanguage german("de");
  ProjectItem a =
      project("a", {session("1", LiveState::permission, 1s, "Bash: ls"), session("2", LiveState::waiting, 600s)});
  ProjectItem b = project("b");
  b.status = ProjectStatus(ProjectRef{"b", b.path});
  b.status->jobs = {job("test", JobState::failed, 1s)};
  metrics = {{"1", context(91)}};
  // The job of b comes first although b is second in the list, because the jobs of all projects go
  // before any session. Then session 1 gives its approval and its context, and only after that
  // comes session 2 with its waiting.
  EXPECT_EQ(titles(check({a, b})), (std::vector<std::string>{"b: test fehlgeschlagen", "a braucht eine Freigabe",
                                                             "a: Kontext 91 %", "a wartet auf dich"}));
}
