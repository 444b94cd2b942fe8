/*
 * Checks how MobileBuild turns a FeedState (sessions, live records, project statuses, recent
 * folders and plan steps) into the snapshot a phone shows. Most tests fill a state by hand, add
 * Extras where the document needs them, and pass both through the fixture's build, which supplies
 * one fixed time so that ages come out exact. Two tests skip that path and ask sessionState about
 * a single session and its record. The configuration is not an argument: it comes from a file in
 * the temporary home, so a test has to write it before the build that should follow it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Support/TempHome.hpp"
#include "WayfellCore/L10n.hpp"
#include "wayfell/PhoneLink/PhoneSnapshot.hpp"

namespace murvo {
namespace {

using std::chrono::seconds;
using Time = std::chrono::system_clock::time_point;

// A fixed whole second instead of the clock: the tests state ages as now minus some seconds, and
// limits such as 599 against 600 seconds would waver if time moved on between filling the state
// and building.
const Date now = Date(seconds(1'800'000'000));

// GoogleTest makes a new fixture object for each test, so each starts with a temporary home of its
// own and a configuration changed by one test does not reach the next.
class PhoneSnapshot : public ::testing::Test {
 protected:
  // The language is pinned because some expected values are English texts, such as the approval
  // hint. The 14 days are the window against which WhichProjectsAreListed chooses its ages of 20
  // and 40 days.
  void SetUp() override {
    L10n::setSetting("en");
    writeConfig(R"({"pausedDays": 14})");
  }
  void writeConfig(const std::string& json) { home.write(".murvo/config.json", json); }

  // The project is named after the last part of the path, so "/p/a" gives "a". A session has a
  // registry status unless hasStatus is false, and a missing statusDate leaves its time to be
  // taken from a live record.
  static FeedSession session(const std::string& id, const std::string& path, bool busy, std::optional<Date> statusDate,
                             bool hasStatus = true) {
    return FeedSession(100, id, path, ProjectRef{std::filesystem::path(path).filename(), path}, busy, statusDate,
                       std::nullopt, std::nullopt, std::nullopt, hasStatus);
  }
  static LiveRecord live(const std::string& id, const std::string& path, LiveState state, Date updated) {
    return LiveRecord(id, path, ProjectRef{std::filesystem::path(path).filename(), path}, state, updated);
  }
  static ProjectStatus status(const std::string& path, Date updated) {
    return ProjectStatus(ProjectRef{std::filesystem::path(path).filename(), path}, updated);
  }
  MobileSnapshot build(const FeedState& state, const MobileBuild::Extras& extras = {}) {
    return MobileBuild::snapshot(state, extras, now);
  }
  // Keeps the snapshot's order, which the ordering test relies on; a test that only cares which
  // projects are present sorts the result itself.
  static std::vector<std::string> ids(const MobileSnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& p : snapshot.projects) out.push_back(p.id);
    return out;
  }

  test::TempHome home;
};

// Each row is one combination of busy flag, registry status and live record. With a registry
// status, a permission record counts only if it is not older than the status: at 0 ms it gives
// permission, at -1000 ms the busy flag decides between working and waitingUser. Without one the
// record is believed even a minute later, except an ended record, which gives way to the busy
// flag.
TEST_F(PhoneSnapshot, SessionStateFollowsPermissionRecordsBusyFlagAndRegistry) {
  struct Case {
    const char* name;
    bool busy;
    bool hasStatus;
    std::optional<LiveState> liveState;
    std::chrono::milliseconds liveOffset;  // live.updatedAt relative to the session's statusDate
    MobileState expected;
    std::optional<std::string> waitingFor = std::nullopt;  // what the registry says the session waits for
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"permission written with the status", false, true, LiveState::permission, milliseconds(0),
       MobileState::permission},
      {"permission a second too old, busy", true, true, LiveState::permission, milliseconds(-1000),
       MobileState::working},
      {"permission a second too old, idle", false, true, LiveState::permission, milliseconds(-1000),
       MobileState::waitingUser},
      {"no registry status, permission record", false, false, LiveState::permission, milliseconds(-60000),
       MobileState::permission},
      {"no registry status, working record", false, false, LiveState::working, milliseconds(0), MobileState::working},
      {"no registry status, ended record, busy", true, false, LiveState::ended, milliseconds(0), MobileState::working},
      {"no registry status, no record, idle", false, false, std::nullopt, milliseconds(0), MobileState::waitingUser},
      {"registry status wins over a working record", false, true, LiveState::working, milliseconds(0),
       MobileState::waitingUser},
      {"the registry tells a permission prompt before any record", false, true, std::nullopt, milliseconds(0),
       MobileState::permission, "permission prompt"},
      {"the registry tells an open dialog", false, true, LiveState::working, milliseconds(0), MobileState::waitingUser,
       "dialog open"},
  };
  for (const auto& c : cases) {
    FeedSession s = session("S", "/p/a", c.busy, now, c.hasStatus);
    s.waitingFor = c.waitingFor;
    std::optional<LiveRecord> record;
    // A date plus milliseconds is finer than the whole seconds a record holds, so it has to be
    // rounded explicitly. The offsets in the table are whole seconds, so nothing is lost: -1000 ms
    // is exactly one second before now.
    if (c.liveState) record = live("S", "/p/a", *c.liveState, std::chrono::floor<seconds>(now + c.liveOffset));
    // A null pointer stands for a session without a live record.
    EXPECT_EQ(MobileBuild::sessionState(s, record ? &*record : nullptr), c.expected) << c.name;
  }
}

TEST_F(PhoneSnapshot, HalfASecondOlderPermissionStillCounts) {
  // Dates are whole seconds in the records, so compare against a session date given in milliseconds.
  FeedSession s = session("S", "/p/a", true, now);
  LiveRecord record = live("S", "/p/a", LiveState::permission, now);
  EXPECT_EQ(MobileBuild::sessionState(s, &record), MobileState::permission);
  // One second older than the session's status is enough to make the permission stale; as the
  // session is busy, it then counts as working.
  record.updatedAt = now - seconds(1);
  EXPECT_EQ(MobileBuild::sessionState(s, &record), MobileState::working);
}

TEST_F(PhoneSnapshot, SessionsCarryDatesMessageWrapUpAndCompaction) {
  FeedState state;
  // B has no status date, so its since can only come from a live record, while A has a date but no
  // record, and therefore no message.
  state.sessions = {session("A", "/p/a", false, now - seconds(50)), session("B", "/p/a", true, std::nullopt)};
  LiveRecord first = live("B", "/p/a", LiveState::working, now - seconds(20));
  first.message = "first";
  first.startedAt = now - seconds(900);
  LiveRecord second = live("B", "/p/a", LiveState::permission, now - seconds(5));
  second.message = "second";
  // Two records for the same session: the first supplies B's state, message, start and since. If
  // the second were taken, B would be at permission and would move ahead of A.
  state.lives = {first, second};
  MobileBuild::Extras extras;
  extras.ending = {{"A", "documenting"}};
  extras.compactQueued = {"B"};

  MobileSnapshot snapshot = build(state, extras);
  ASSERT_EQ(snapshot.projects.size(), 1u);
  const auto& sessions = snapshot.projects[0].sessions;
  ASSERT_EQ(sessions.size(), 2u);
  // A waits for the user and comes first, as the project's state is A's, though B's `since` is later: B's comes
  // from its (first) live record, 20 s ago, A's from its status 50 s ago.
  EXPECT_EQ(snapshot.projects[0].state, MobileState::waitingUser);
  EXPECT_EQ(sessions[0].id, "A");
  EXPECT_EQ(sessions[0].since, MobileDate(now - seconds(50)));
  EXPECT_FALSE(sessions[0].message);
  EXPECT_EQ(sessions[0].ending, "documenting");
  EXPECT_FALSE(sessions[0].compactQueued);
  EXPECT_EQ(sessions[1].id, "B");
  EXPECT_EQ(sessions[1].since, MobileDate(now - seconds(20)));
  EXPECT_EQ(sessions[1].started, MobileDate(now - seconds(900)));
  EXPECT_EQ(sessions[1].message, "first");
  EXPECT_EQ(sessions[1].state, MobileState::working);
  EXPECT_EQ(sessions[1].compactQueued, true);
  EXPECT_FALSE(sessions[1].ending);
  // Both live records count for the project's last activity.
  EXPECT_EQ(snapshot.projects[0].lastActivity, MobileDate(now - seconds(5)));
}

// A conversation resumed beside itself runs in two processes under one id. The phone lists it once, as the process
// whose status changed last says, wherever the feed lists that process.
TEST_F(PhoneSnapshot, ASessionRunningTwiceIsListedOnceAsItsNewerProcessSaysIt) {
  for (bool newerFirst : {false, true}) {
    FeedSession older = session("S", "/p/a", false, now - seconds(60));
    // Makes a mix-up visible: if the older process were consulted, the session would show
    // permission instead of working.
    older.waitingFor = "permission prompt";
    FeedSession newer = session("S", "/p/a", true, now - seconds(5));
    newer.pid = 101;
    FeedState state;
    state.sessions = newerFirst ? std::vector{newer, older} : std::vector{older, newer};

    MobileSnapshot snapshot = build(state);
    ASSERT_EQ(snapshot.projects.size(), 1u) << newerFirst;
    const auto& sessions = snapshot.projects[0].sessions;
    ASSERT_EQ(sessions.size(), 1u) << newerFirst;
    EXPECT_EQ(sessions[0].state, MobileState::working) << newerFirst;
    EXPECT_EQ(sessions[0].since, MobileDate(now - seconds(5))) << newerFirst;
    EXPECT_EQ(snapshot.projects[0].state, MobileState::working) << newerFirst;
    // The direct lookup has to choose the same process as the snapshot, or a caller would act on a
    // process other than the one the phone shows. The pid tells which of the two was returned.
    const FeedSession* first = MobileBuild::firstSession(state, "/p/a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pid, 101) << newerFirst;
  }
}

// Each path stands for one rule. Running sessions are listed, and so are waiting projects and
// those with next steps, even at 40 days. A finished project comes back if its session went on
// well after the status: done-late ended 3000 s after it, done-fresh only 70 s. A plan without a
// status needs recent activity, so 60 s passes and 20 days does not. A quiet status or a merely
// recent folder is not enough.
TEST_F(PhoneSnapshot, WhichProjectsAreListed) {
  FeedState state;
  ProjectStatus doneLate = status("/p/done-late", now - seconds(3600));
  doneLate.phase = ProjectPhase::done;
  ProjectStatus doneFresh = status("/p/done-fresh", now - seconds(100));
  doneFresh.phase = ProjectPhase::done;
  ProjectStatus waiting = status("/p/waiting", now - seconds(40 * 86400));
  waiting.phase = ProjectPhase::waiting;
  ProjectStatus steps = status("/p/steps", now - seconds(40 * 86400));
  steps.nextSteps = {"ship it"};
  ProjectStatus quiet = status("/p/quiet", now - seconds(86400));
  state.statuses = {doneLate, doneFresh, waiting, steps, quiet};
  state.lives = {live("L1", "/p/done-late", LiveState::ended, now - seconds(600)),
                 live("L2", "/p/done-fresh", LiveState::ended, now - seconds(30))};
  state.lives[0].endedAt = now - seconds(600);
  state.lives[1].endedAt = now - seconds(30);
  state.recent = {{"/p/recent-only", now - seconds(60)},
                  {"/p/plan", now - seconds(60)},
                  {"/p/old-plan", now - seconds(20 * 86400)}};
  state.planSteps = {{"/p/plan", {"step"}}, {"/p/old-plan", {"step"}}};
  state.folders = {{"recent-only", "/p/recent-only"}, {"plan", "/p/plan"}, {"Alpha", "/p/alpha"}};
  state.sessions = {session("S", "/p/running", false, now)};

  MobileSnapshot snapshot = build(state);
  auto listed = ids(snapshot);
  // Sorted because only membership matters here; the snapshot itself orders projects by urgency.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"/p/done-late", "/p/plan", "/p/running", "/p/steps", "/p/waiting"}));
  // A project's folder is not offered again; the rest are sorted by name without regard to case.
  ASSERT_EQ(snapshot.folders.size(), 2u);
  EXPECT_EQ(snapshot.folders[0].path, "/p/alpha");
  EXPECT_EQ(snapshot.folders[1].path, "/p/recent-only");

  // The setting is read again by the next build. A window of zero days drops the two projects that
  // were listed for recent activity alone, done-late and plan, while the running, waiting and
  // next-step projects do not depend on it.
  writeConfig(R"({"pausedDays": 0})");
  listed = ids(build(state));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"/p/running", "/p/steps", "/p/waiting"}));
}

// Urgency outranks age: the session waiting for the user is the oldest at 500 s yet comes first,
// and the project waiting for something external is the newest yet comes last. Age decides only
// between the two working projects, 10 s before 300 s.
TEST_F(PhoneSnapshot, ProjectsAreOrderedByUrgencyThenRecency) {
  FeedState state;
  state.sessions = {session("W1", "/p/working-old", true, now - seconds(300)),
                    session("W2", "/p/working-new", true, now - seconds(10)),
                    session("U", "/p/user", false, now - seconds(500))};
  ProjectStatus external = status("/p/external", now);
  external.waitingFor = "review";
  state.statuses = {external};
  EXPECT_EQ(ids(build(state)),
            (std::vector<std::string>{"/p/user", "/p/working-new", "/p/working-old", "/p/external"}));
}

TEST_F(PhoneSnapshot, ProjectMappingFromStatus) {
  FeedState state;
  ProjectStatus s = status("/p/a", now - seconds(10));
  s.title = "Title [x](https://x.example)";
  s.userAction = "Check [the docs](https://docs.example/a)";
  // Repeats the address of the user action, which must appear once in the links. The hint shows
  // that the user action goes before this text.
  s.waitingFor = "Review at https://docs.example/a";
  // The list is cut to five entries before blanks are dropped: the first five hold one blank, so
  // four remain and "six" does not move up.
  s.nextSteps = {"one", "", "three", "four", "five", "six", "seven"};
  s.todos = {TodoItem(1, "fix [bug](https://bugs.example/1)", TodoState::done, false, now),
             TodoItem(2, "!urgent", TodoState::open, false, now)};
  JobItem job;
  job.id = "j";
  job.name = "Import";
  job.state = JobState::running;
  // 1 of 3 is sent as a fraction rounded to two decimals, 0.33, beside the unrounded count "1/3".
  job.current = 1;
  job.total = 3;
  job.updatedAt = now;
  s.jobs = {job};
  s.progress = 10;
  state.statuses = {s};

  MobileSnapshot snapshot = build(state);
  ASSERT_EQ(snapshot.projects.size(), 1u);
  const MobileProject& p = snapshot.projects[0];
  EXPECT_EQ(p.title, "Title [x](https://x.example)");
  EXPECT_EQ(p.hint, "Check the docs");
  EXPECT_EQ(p.needsStatus, false);
  EXPECT_EQ(p.nextSteps, (std::vector<std::string>{"one", "three", "four", "five"}));
  ASSERT_EQ(p.todos.size(), 2u);
  EXPECT_EQ(p.todos[0].text, "fix bug");
  EXPECT_EQ(p.todos[0].state, MobileTodo::State::done);
  EXPECT_TRUE(p.todos[1].important);
  ASSERT_EQ(p.links.size(), 2u);
  EXPECT_EQ(p.links[0].url, "https://docs.example/a");
  EXPECT_EQ(p.links[1].url, "https://bugs.example/1");
  ASSERT_EQ(p.jobs.size(), 1u);
  EXPECT_EQ(p.jobs[0].fraction, 0.33);
  EXPECT_EQ(p.jobs[0].count, "1/3");
  EXPECT_EQ(p.progress, 50);  // the todo percentage wins over the status's own progress
  EXPECT_EQ(p.machine, "");
  EXPECT_FALSE(p.profile);
  EXPECT_FALSE(p.hasHistory);
}

// Neither project has a status, so both ask for one. B comes first because its permission record
// makes it more urgent, and that same state is what gives it a hint; A merely waits for the user
// and gets none. A's next steps come from its plan instead.
TEST_F(PhoneSnapshot, ProjectWithoutStatusNeedsOneAndHintsOnlyAtPermission) {
  FeedState state;
  state.sessions = {session("A", "/p/a", false, now), session("B", "/p/b", false, now)};
  state.lives = {live("B", "/p/b", LiveState::permission, now)};
  state.planSteps = {{"/p/a", {"plan step"}}};
  MobileSnapshot snapshot = build(state);
  ASSERT_EQ(snapshot.projects.size(), 2u);
  const MobileProject& b = snapshot.projects[0];
  const MobileProject& a = snapshot.projects[1];
  EXPECT_EQ(b.id, "/p/b");
  EXPECT_EQ(b.needsStatus, true);
  EXPECT_EQ(b.hint, "Grant the approval in the terminal");
  EXPECT_EQ(a.needsStatus, true);
  EXPECT_FALSE(a.hint);
  EXPECT_EQ(a.nextSteps, std::vector<std::string>{"plan step"});
}

TEST_F(PhoneSnapshot, DocumentHeaderMachineProfilesAndResults) {
  MobileBuild::Extras extras;
  extras.machineId = "M1";
  extras.name = "box";
  extras.tmux = true;
  extras.permissions = {true, false};
  // These two ages straddle the limit: a result exactly 600 s old is left out, one of 599 s is
  // still sent.
  extras.results = {MobileResult{"old", true, "", MobileDate(now - seconds(600))},
                    MobileResult{"young", true, "", MobileDate(now - seconds(599))}};
  FeedState state;
  state.sessions = {session("S", "/p/a", false, now)};
  MobileSnapshot snapshot = build(state, extras);
  EXPECT_EQ(snapshot.macId, "M1");
  EXPECT_EQ(snapshot.macName, "box");
  // The version is written out, so this line has to change together with the helper's version.
  EXPECT_EQ(snapshot.appVersion, "0.17.0");
  EXPECT_EQ(snapshot.sentAt, MobileDate(now));
  EXPECT_EQ(snapshot.permissions, (MobilePermissions{true, false}));
  ASSERT_TRUE(snapshot.machines);
  EXPECT_EQ(*snapshot.machines,
            (std::vector<MobileMachine>{{"M1", "box", MobileMachine::Kind::server, std::nullopt, true, true}}));
  EXPECT_EQ(snapshot.projects[0].machine, "M1");
  EXPECT_EQ(snapshot.profiles, (std::vector<MobileProfile>{{"", "Like Claude Code"}}));
  EXPECT_EQ(snapshot.defaultProfile, "");
  ASSERT_EQ(snapshot.results.size(), 1u);
  EXPECT_EQ(snapshot.results[0].id, "young");
  EXPECT_FALSE(snapshot.today);
}

TEST_F(PhoneSnapshot, UserNameFromConfigurationElseUserVariable) {
  const char* saved = std::getenv("USER");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  FeedState state;

  // The first letter is raised even outside ASCII, where it takes two bytes in UTF-8. An empty
  // variable then gives an empty name, and an unset one gives no name at all.
  setenv("USER", "émile", 1);
  EXPECT_EQ(build(state).userName, "Émile");
  setenv("USER", "", 1);
  EXPECT_EQ(build(state).userName, "");
  unsetenv("USER");
  EXPECT_FALSE(build(state).userName);
  writeConfig(R"({"userName": "Ada"})");
  EXPECT_EQ(build(state).userName, "Ada");

  // If the variable was not set before, nothing is left to do, as it was unset above. The checks
  // are EXPECT, not ASSERT, so a failed one still reaches this line.
  if (previous) setenv("USER", previous->c_str(), 1);
}

}  // namespace
}  // namespace murvo
