/*
 * Checks how the project list comes about from plain input data, with a fixed time in place of the
 * clock. The small builders at the top make registry entries, live records and project statuses; a
 * World holds them as the inputs of a rebuild, and build() turns them into the list. The first
 * tests call single rules on their own: the state of a session, whether a project is shown. Later
 * ones build whole lists from local and server data. The merge tests carry one list from step to
 * step and compare it with a fresh build each time.
 */
#include "Skiffwatch/Model/ProjectList.hpp"

#include "ListWorld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// A whole second, so that secs(now) loses nothing and tests can compare times that went through
// seconds with exact equality. An offset such as 700ms would be cut off again by secs.
const Instant now{std::chrono::sys_days{std::chrono::year{2025} / 6 / 2} + 12h};

// Live records, project statuses and feeds hold whole seconds. Rounding goes down, so a time never
// moves into the future.
std::chrono::sys_seconds secs(Instant t) { return std::chrono::floor<std::chrono::seconds>(t); }
double millis(Instant t) { return static_cast<double>(Dates::toMilliseconds(t)); }

// The process id is 100 for every entry unless a test overwrites it, so entries share whatever is
// filed under that id, such as a terminal in ttys. Without a time, statusUpdatedAt stays unset,
// which the rules treat differently from an old time.
ClaudeSession entry(std::string id, std::string cwd, std::optional<std::string> status, std::optional<Instant> at) {
  ClaudeSession e;
  e.pid = 100;
  e.sessionId = std::move(id);
  e.cwd = std::move(cwd);
  e.status = std::move(status);
  if (at) e.statusUpdatedAt = millis(*at);
  return e;
}

// The project name is what follows the last slash, "p" for "/r/p". The path is copied rather than
// moved because the name is still cut from it afterwards.
LiveRecord live(std::string id, LiveState state, Instant updated, std::string path = "/r/p") {
  LiveRecord l;
  l.sessionId = std::move(id);
  l.projectPath = path;
  l.projectName = path.substr(path.rfind('/') + 1);
  l.state = state;
  l.updatedAt = secs(updated);
  return l;
}

// A phase of nullopt gives a status that exists but names no phase, which is not the same as a
// project without a status. Tests set next steps, title or waitingFor on the result.
ProjectStatus status(std::string path, std::optional<ProjectPhase> phase, Instant updated) {
  ProjectStatus st;
  st.projectPath = path;
  st.projectName = path.substr(path.rfind('/') + 1);
  st.phase = phase;
  st.updatedAt = secs(updated);
  return st;
}

// All inputs of a rebuild, filled per test.
struct World : test::ListWorld {
  // Each call builds afresh from the fields as they are at that moment, so a test can change an
  // input or a filter between two calls and see the effect.
  std::vector<ProjectItem> build() const { return buildProjectList(inputs(now)); }
  // The ids in list order, for tests that care only about which projects are shown and in what
  // order.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& item : build()) out.push_back(item.id);
    return out;
  }
};

// A registry status decides by itself: exactly "busy" means working, other text means waiting.
// Without a status the live record decides, and an ended one counts as waiting. A permission
// record overrides both, provided it is not too much older than the registry's status time: 0.5 s
// still counts, 0.7 s no longer does.
TEST(SessionState, LocalRegistryStatusElseLiveRecordWithPermissionWindow) {
  struct Case {
    std::string name;
    std::optional<std::string> registry;
    bool hasTime;
    std::optional<LiveState> liveState;
    std::chrono::milliseconds liveOffset;  // live record's update relative to the registry's status time
    LiveState expected;
  };
  using LS = LiveState;
  const std::vector<Case> cases = {
      {"busy beats a waiting record", "busy", true, LS::waiting, 0ms, LS::working},
      {"Busy is not busy", "Busy", true, LS::working, 0ms, LS::waiting},
      {"other status text", "idle", true, LS::working, 0ms, LS::waiting},
      {"no status, ended record", std::nullopt, true, LS::ended, 0ms, LS::waiting},
      {"no status, working record", std::nullopt, true, LS::working, 0ms, LS::working},
      {"no status, no record", std::nullopt, true, std::nullopt, 0ms, LS::waiting},
      {"permission 0.3 s before", "busy", true, LS::permission, -300ms, LS::permission},
      {"permission exactly 0.5 s before", "busy", true, LS::permission, -500ms, LS::permission},
      {"permission 0.7 s before", "busy", true, LS::permission, -700ms, LS::working},
      {"permission after", "idle", true, LS::permission, 2000ms, LS::permission},
      {"permission without any registry time", "busy", false, LS::permission, -3600000ms, LS::permission},
  };
  // Registry times carry milliseconds; the record's whole second sits exactly on the offset.
  const Instant statusTime = now + 700ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClaudeSession e = entry("s", "/r/p", c.registry, c.hasTime ? std::optional(statusTime) : std::nullopt);
    std::optional<LiveRecord> l;
    if (c.liveState) {
      l = live("s", *c.liveState, now);
      // The registry time is worked back from the record, as the record can hold only whole
      // seconds. With an offset of -300ms the status time becomes now + 300ms, so the record lies
      // 0.3 s before it; with 2000ms it becomes now - 2s and the record is the later one.
      e.statusUpdatedAt = millis(toInstant(l->updatedAt) - c.liveOffset);
      // With no registry time there is nothing to measure the record's age against, so the
      // permission counts even with an offset of an hour.
      if (!c.hasTime) e.statusUpdatedAt.reset();
    }
    EXPECT_EQ(localSessionState(e, l ? &*l : nullptr), c.expected);
  }
}

// Claude Code's registry says "waiting" for "permission prompt" the moment the prompt opens, seconds before the
// hook's notification: that is an approval at once. What else it waits for is a question of its own in the terminal;
// the word counts only while the status says "waiting".
TEST(SessionState, TheRegistryTellsAPermissionPromptAtOnceAndOtherQuestionsApart) {
  struct Case {
    std::optional<std::string> status;
    std::optional<std::string> waitingFor;
    LiveState state;
    std::optional<std::string> question;
  };
  using LS = LiveState;
  const Case cases[] = {
      {"waiting", "permission prompt", LS::permission, std::nullopt},
      {"waiting", "dialog open", LS::waiting, "dialog open"},
      {"waiting", std::nullopt, LS::waiting, std::nullopt},
      {"idle", "permission prompt", LS::waiting, std::nullopt},
      {"busy", "dialog open", LS::working, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.value_or("-") + " / " + c.waitingFor.value_or("-"));
    World w;
    w.sessions = {entry("s", "/r/p", c.status, now)};
    w.sessions[0].waitingFor = c.waitingFor;
    // The same entry as a server's feed reports it.
    FeedState state;
    FeedSession f;
    f.sessionId = "f";
    f.cwd = f.projectPath = "/home/u/app";
    f.projectName = "app";
    f.hasStatus = true;
    // Busy and wait are taken from the local entry's own methods, so the feed session gets the
    // values as the entry judges them. For "idle" with "permission prompt" the wait must already
    // be dropped here or later in the build.
    f.busy = w.sessions[0].isBusy();
    f.waitingFor = w.sessions[0].currentWait();
    f.statusDate = secs(now);
    state.sessions.push_back(f);
    // The state goes through JSON and back, so a field that the encoding lost, such as the wait,
    // would fail the "f" half of the case.
    w.remote["S1"] = std::make_shared<const FeedState>(FeedState::fromJSON(state.toJSON()));
    // One map can hold the sessions of both projects because their ids differ.
    std::map<std::string, SessionItem> built;
    for (const ProjectItem& item : w.build())
      for (const SessionItem& session : item.sessions) built[session.id] = session;
    for (const char* id : {"s", "f"}) {
      // Stops the test when a session is missing; otherwise built[id] would insert an empty item
      // and the checks below would compare its defaults.
      ASSERT_TRUE(built.count(id)) << id;
      EXPECT_EQ(built[id].state, c.state) << id;
      EXPECT_EQ(built[id].question, c.question) << id;
    }
  }
}

// For a server session hasStatus says whether busy means anything. While it is false the live
// record decides, and an ended record gives waiting; once it is true a working record no longer
// counts against busy == false.
TEST(SessionState, ServerSessionTakesTheLiveRecordOnlyWithoutARegistryStatus) {
  FeedSession f;
  f.sessionId = "s";
  f.busy = false;
  f.hasStatus = false;
  LiveRecord ended = live("s", LiveState::ended, now);
  LiveRecord working = live("s", LiveState::working, now);
  EXPECT_EQ(serverSessionState(f, &ended), LiveState::waiting);
  EXPECT_EQ(serverSessionState(f, &working), LiveState::working);
  f.hasStatus = true;
  EXPECT_EQ(serverSessionState(f, &working), LiveState::waiting);
  f.busy = true;
  EXPECT_EQ(serverSessionState(f, nullptr), LiveState::working);
  f.statusDate = secs(now);
  // One second older than the status date is too old for the permission, so busy wins. In the same
  // second, as set below, the permission wins.
  LiveRecord permission = live("s", LiveState::permission, now - 1s);
  EXPECT_EQ(serverSessionState(f, &permission), LiveState::working);
  permission.updatedAt = secs(now);
  EXPECT_EQ(serverSessionState(f, &permission), LiveState::permission);
}

// The rows rank like this: sessions show a project whatever the filters say, then onlyActive hides
// the rest, even with showAll on, then showAll shows everything. Only after these do the status,
// the plan steps and the age of the last activity count.
TEST(ShowRule, FirstMatchingRowDecides) {
  // The first word of each case names the row that should decide. Where hasStatus is false, phase
  // and statusAgo are not used.
  struct Case {
    std::string name;
    bool sessions, onlyActive, showAll;
    std::optional<ProjectPhase> phase;
    bool hasStatus;
    std::optional<std::string> waitingFor;
    bool nextSteps, fallback;
    std::optional<std::chrono::minutes> activityAgo;  // none: no activity at all
    std::chrono::hours statusAgo;
    bool shown;
  };
  using P = ProjectPhase;
  const auto none = std::nullopt;
  // A done project shows again only when activity follows its status by a margin: 3 minutes after
  // is enough, 1 minute is not. That activity must also lie inside the window, which is why 900h -
  // 3min stays hidden. Plan steps need recent activity, 1h against 400h, while a project's own
  // next steps show it even after 2160h.
  const std::vector<Case> cases = {
      {"sessions beat everything", true, true, false, P::done, true, none, false, false, none, 1000h, true},
      {"onlyActive hides the rest", false, true, true, P::waiting, true, none, false, false, 1h, 1h, false},
      {"showAll shows all", false, false, true, none, false, none, false, false, none, 0h, true},
      {"phase waiting, however old", false, false, false, P::waiting, true, none, false, false, none, 9000h, true},
      {"done a week ago, no later activity", false, false, false, P::done, true, none, false, false, 168h, 168h, false},
      {"done with activity 3 min after", false, false, false, P::done, true, none, false, false, 24h - 3min, 24h, true},
      {"done with activity 1 min after", false, false, false, P::done, true, none, false, false, 24h - 1min, 24h,
       false},
      {"done, later activity outside the window", false, false, false, P::done, true, none, false, false, 900h - 3min,
       900h, false},
      {"active with next steps, 90 days old", false, false, false, P::active, true, none, true, false, 2160h, 2160h,
       true},
      {"no phase, empty waitingFor", false, false, false, none, true, "", false, false, none, 2000h, true},
      {"recent folder, no status, no plan", false, false, false, none, false, none, false, false, 1h, 0h, false},
      {"recent folder with plan steps", false, false, false, none, false, none, false, true, 1h, 0h, true},
      {"old folder with plan steps", false, false, false, none, false, none, false, true, 400h, 0h, false},
      {"bare status with plan steps, recent", false, false, false, P::active, true, none, false, true, 1h, 1h, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectItem item;
    item.id = item.path = "/r/p";
    // An empty session is enough, since the row asks only whether the project has one.
    if (c.sessions) item.sessions.push_back(SessionItem{});
    if (c.hasStatus) {
      ProjectStatus st = status("/r/p", c.phase, now - c.statusAgo);
      st.waitingFor = c.waitingFor;
      if (c.nextSteps) st.nextSteps = {"step"};
      item.status = st;
    }
    if (c.fallback) item.fallbackSteps = {"plan step"};
    // With no value the item keeps no activity at all, which differs from very old activity.
    if (c.activityAgo) item.lastActivity = now - *c.activityAgo;
    // The window starts 14 * 24h = 336h ago, so activity 168h old lies inside it and 400h or 900h
    // outside.
    ShowFilter filter{c.onlyActive, c.showAll, now - 14 * 24h};
    EXPECT_EQ(isShown(item, filter), c.shown);
  }
}

// The expected order shows each key at work: approval, waiting and working sessions come first,
// then projects that only have a waiting phase, then the rest. "/r/wait" precedes the two older
// ones by time, and those two, alike in time, go by id.
TEST(ProjectList, OrdersByStateThenActivityThenId) {
  World w;
  w.sessions = {entry("a", "/r/busy", "busy", now - 5min), entry("b", "/r/asks", "idle", now - 9min),
                entry("c", "/r/asks2", "idle", now - 1min)};
  // The record has the same time as the registry's status, so the permission overrides "idle".
  // That puts "/r/asks" before "/r/asks2" although its activity is 8 minutes older.
  w.lives["b"] = live("b", LiveState::permission, now - 9min, "/r/asks");
  w.statuses["/r/wait"] = status("/r/wait", ProjectPhase::waiting, now - 2h);
  w.statuses["/r/z-old"] = status("/r/z-old", ProjectPhase::waiting, now - 3h);
  w.statuses["/r/a-old"] = status("/r/a-old", ProjectPhase::waiting, now - 3h);
  // Recent activity alone would not show this project; it needs the plan step as well. At 1h it is
  // newer than the waiting projects, yet it comes last because state ranks before time.
  w.recent["/r/plan"] = now - 1h;
  w.fallback["/r/plan"] = {"first"};
  EXPECT_EQ(w.ids(),
            (std::vector<std::string>{"/r/asks", "/r/asks2", "/r/busy", "/r/wait", "/r/a-old", "/r/z-old", "/r/plan"}));
}

// The session in "/r/p/sub" belongs to "/r/p", while the one in "/r" stays a project of its own,
// so four entries give two items. All are working, which leaves the status time to order them.
TEST(ProjectList, SessionsOrderByLatestStatusTimeAndKeepTheirProject) {
  World w;
  w.sessions = {entry("s1", "/r/p", "busy", now - 5min), entry("s2", "/r/p/sub", "busy", now),
                entry("s0", "/r/p", "busy", std::nullopt), entry("root", "/r", "busy", now)};
  // Filed under the process id that entry() gives to every session.
  w.ttys[100] = "/dev/pts/4";
  w.statuses["/r/p"] = status("/r/p", ProjectPhase::active, now - 1h);
  // The status arrives with a different name, to show that it does not rename a project that a
  // session has already brought in.
  w.statuses["/r/p"].projectName = "Other name";
  auto items = w.build();
  ASSERT_EQ(items.size(), 2u);
  // Looked up by id, so that the test does not depend on which of the two items comes first.
  const ProjectItem& p = items[0].id == "/r/p" ? items[0] : items[1];
  EXPECT_EQ(p.name, "p");  // the registry named it first
  ASSERT_EQ(p.sessions.size(), 3u);
  EXPECT_EQ(p.sessions[0].id, "s2");
  EXPECT_EQ(p.sessions[1].id, "s1");
  EXPECT_EQ(p.sessions[2].id, "s0");
  EXPECT_EQ(p.sessions[0].tty, "/dev/pts/4");
  EXPECT_EQ(p.sessions[0].cwd, "/r/p/sub");
  // The latest session's time, not the status time of an hour ago.
  EXPECT_EQ(p.lastActivity, now);
  const ProjectItem& root = items[0].id == "/r" ? items[0] : items[1];
  EXPECT_EQ(root.name, "r");
}

// A project's first session is the one whose state the project shows: the most urgent state first (an approval,
// then waiting or ended alike, then working), the latest status time first within a state, no time last.
TEST(ProjectList, SessionsOrderByTheUrgencyOfTheProjectsStateThenByLatestStatusTime) {
  using LS = LiveState;
  struct Session {
    const char* id;
    LiveState state;
    std::optional<Instant> since;
  };
  struct Case {
    const char* name;
    std::vector<Session> sessions;  // as collected
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"an older approval before a newer wait",
       {{"a", LS::waiting, now}, {"b", LS::permission, now - 5min}},
       {"b", "a"}},
      {"an older approval before newer work", {{"a", LS::working, now}, {"b", LS::permission, now - 1h}}, {"b", "a"}},
      {"an older wait before newer work", {{"a", LS::working, now}, {"b", LS::waiting, now - 1h}}, {"b", "a"}},
      {"an ended session before newer work", {{"a", LS::working, now}, {"b", LS::ended, now - 1h}}, {"b", "a"}},
      {"waiting and ended alike, newest first",
       {{"w-old", LS::waiting, now - 2min}, {"e-new", LS::ended, now}, {"w-new", LS::waiting, now - 1min}},
       {"e-new", "w-new", "w-old"}},
      {"newest approval first",
       {{"p-old", LS::permission, now - 1min}, {"p-new", LS::permission, now}},
       {"p-new", "p-old"}},
      {"a working session without a time last among working ones",
       {{"none", LS::working, std::nullopt}, {"old", LS::working, now - 1h}, {"wait", LS::waiting, std::nullopt}},
       {"wait", "old", "none"}},
      {"all four states",
       {{"work", LS::working, now},
        {"end", LS::ended, now - 3min},
        {"ask", LS::permission, now - 9min},
        {"wait", LS::waiting, now - 1min}},
       {"ask", "wait", "end", "work"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectItem item;
    for (const Session& s : c.sessions) {
      SessionItem session;
      session.id = s.id;
      session.state = s.state;
      session.since = s.since;
      item.sessions.push_back(session);
    }
    // A stable sort keeps the collected order wherever the comparison finds two sessions equal.
    std::stable_sort(item.sessions.begin(), item.sessions.end(), sessionComesFirst);
    std::vector<std::string> order;
    for (const SessionItem& session : item.sessions) order.push_back(session.id);
    EXPECT_EQ(order, c.order);
    // Ties the two rules together: the project's state must be that of its first session, or the
    // row would show one state and lead to a session in another.
    EXPECT_EQ(displayState(item.sessions.front().state), item.displayState());
  }
}

// Two sessions of one project: B asks for an approval, then A finishes a turn. The project shows B's approval, and
// B comes first, as the registry tells it and as a server's feed does.
TEST(ProjectList, TheSessionAskingForAnApprovalComesFirstThoughAnotherChangedLater) {
  World w;
  w.sessions = {entry("A", "/r/alpha", "idle", now), entry("B", "/r/alpha", "waiting", now - 20s)};
  w.sessions[1].waitingFor = "permission prompt";
  FeedState state;
  // The same two sessions as above in the feed's form: neither is busy, and only B waits for
  // something.
  for (auto [id, busy, wait, at] :
       {std::tuple{"A", false, std::optional<std::string>(), now},
        std::tuple{"B", false, std::optional<std::string>("permission prompt"), now - 20s}}) {
    FeedSession f;
    f.sessionId = id;
    // A path other than the local one; with the server's prefix in its id it becomes a second
    // item, and the loop below checks both alike.
    f.cwd = f.projectPath = "/home/u/alpha";
    f.projectName = "alpha";
    f.hasStatus = true;
    f.busy = busy;
    f.waitingFor = wait;
    f.statusDate = secs(at);
    state.sessions.push_back(f);
  }
  w.remote["S1"] = std::make_shared<const FeedState>(state);
  auto items = w.build();
  ASSERT_EQ(items.size(), 2u);
  for (const ProjectItem& item : items) {
    SCOPED_TRACE(item.id);
    EXPECT_EQ(item.displayState(), DisplayState::permission);
    ASSERT_EQ(item.sessions.size(), 2u);
    EXPECT_EQ(item.sessions.front().id, "B");
    EXPECT_EQ(item.sessions.back().id, "A");
  }
}

// A session resumed in two terminals has two registry entries with its id: it is one session, as the entry whose
// status changed last tells it, and a server's feed that lists it twice gives one session as well. The older entry's
// process stays with the project, apart.
TEST(ProjectList, ASessionWithTwoRegistryEntriesIsListedOnceAsItsNewerEntrySaysIt) {
  World w;
  w.sessions = {entry("twice", "/r/p", "busy", now - 1min), entry("other", "/r/p", "busy", now),
                entry("twice", "/r/p", "idle", now)};
  // The process ids tell the two entries apart in the results, as their session ids are equal: 101
  // and 201 are the older ones, 102 and 202 the newer.
  w.sessions[0].pid = 101;
  w.sessions[2].pid = 102;
  FeedState state;
  for (auto [busy, at] : {std::pair{true, now - 1min}, std::pair{false, now}}) {
    FeedSession f;
    f.sessionId = "twice";
    f.pid = busy ? 201 : 202;
    f.cwd = f.projectPath = "/home/u/app";
    f.projectName = "app";
    f.hasStatus = true;
    f.busy = busy;
    f.statusDate = secs(at);
    state.sessions.push_back(f);
  }
  w.remote["S1"] = std::make_shared<const FeedState>(state);
  // Both are keyed by project id: the sessions a project lists, and the processes it keeps beside
  // them.
  std::map<std::string, std::vector<std::pair<std::string, std::int32_t>>> listed, apart;
  for (const ProjectItem& item : w.build()) {
    for (const SessionItem& session : item.sessions) listed[item.id].emplace_back(session.id, session.pid);
    for (const SessionItem& other : item.otherProcesses) apart[item.id].emplace_back(other.id, other.pid);
  }
  using Listed = std::vector<std::pair<std::string, std::int32_t>>;
  // "twice" is waiting, as its newer entry says, and therefore comes before the working "other" of
  // the same time. Had the older busy entry counted, "other" would lead.
  EXPECT_EQ(listed["/r/p"], (Listed{{"twice", 102}, {"other", 100}}));
  EXPECT_EQ(listed["srv-S1:/home/u/app"], (Listed{{"twice", 202}}));
  // Comparing the whole map also shows that no other project or process turns up there.
  EXPECT_EQ(apart,
            (std::map<std::string, Listed>{{"/r/p", {{"twice", 101}}}, {"srv-S1:/home/u/app", {{"twice", 201}}}}));
}

// Ties within a state must not be broken by id, or rows of equal time would stand in an order that
// neither source gave.
TEST(ProjectList, SessionsOfTheSameTimeKeepTheRegistrysOrTheFeedsOrder) {
  World w;
  // Named against the order of their ids, so that a sort by id would turn them round.
  w.sessions = {entry("z-first", "/r/p", "busy", now - 1min), entry("m-newest", "/r/p", "busy", now),
                entry("a-second", "/r/p", "busy", now - 1min)};
  FeedState state;
  for (std::string id : {"y-first", "b-second"}) {
    FeedSession f;
    f.sessionId = id;
    f.cwd = f.projectPath = "/home/u/app";
    f.projectName = "app";
    f.hasStatus = true;
    f.statusDate = secs(now - 2min);
    state.sessions.push_back(f);
  }
  w.remote["S1"] = std::make_shared<const FeedState>(state);
  std::map<std::string, std::vector<std::string>> order;
  for (const ProjectItem& item : w.build())
    for (const SessionItem& session : item.sessions) order[item.id].push_back(session.id);
  // The newest goes first by its time; the other two, both a minute old, stay as the registry
  // listed them.
  EXPECT_EQ(order["/r/p"], (std::vector<std::string>{"m-newest", "z-first", "a-second"}));
  EXPECT_EQ(order["srv-S1:/home/u/app"], (std::vector<std::string>{"y-first", "b-second"}));
}

// The entry has neither a status nor a time, so tty, state, message and times can come only from
// the record. The record's update time then serves as the time since when the state holds.
TEST(ProjectList, LocalSessionFieldsFallBackToTheLiveRecord) {
  World w;
  w.sessions = {entry("s", "/r/p", std::nullopt, std::nullopt)};
  LiveRecord l = live("s", LiveState::permission, now - 30s);
  l.tty = "/dev/pts/9";
  l.message = "Bash: rm build";
  l.startedAt = secs(now - 1h);
  w.lives["s"] = l;
  auto items = w.build();
  ASSERT_EQ(items.size(), 1u);
  const SessionItem& s = items[0].sessions.at(0);
  EXPECT_EQ(s.tty, "/dev/pts/9");
  EXPECT_EQ(s.state, LiveState::permission);
  EXPECT_EQ(s.message, "Bash: rm build");
  EXPECT_EQ(s.since, now - 30s);
  EXPECT_EQ(s.started, now - 1h);
  EXPECT_EQ(items[0].displayState(), DisplayState::permission);
}

// The order within a feed matters where it names something twice: of two live records for one
// session the first counts, of two statuses for one path the last.
TEST(ProjectList, ServerProjectsCarryTheirServerInIdsAndSessions) {
  World w;
  FeedState state;
  FeedSession f;
  f.pid = 7;
  f.sessionId = "rs";
  f.cwd = "/home/u/app";
  f.projectPath = "/home/u/app";
  f.projectName = "app";
  f.busy = false;
  f.hasStatus = true;
  f.statusDate = secs(now);
  f.tmuxPane = "%3";
  f.tmuxSession = "app";
  // A copy that differs only in its id and in having no pane, to show that such a session is
  // listed but has no tty.
  FeedSession noPane = f;
  noPane.sessionId = "rt";
  noPane.tmuxPane.reset();
  state.sessions = {f, noPane};
  // The two records carry the same time, so only their position can decide between them.
  LiveRecord first = live("rs", LiveState::permission, now, "/home/u/app");
  first.message = "first";
  LiveRecord second = live("rs", LiveState::working, now, "/home/u/app");
  second.message = "second";
  state.lives = {first, second};
  ProjectStatus older = status("/home/u/app", ProjectPhase::active, now - 2h);
  older.title = "older";
  // Its time is an hour before that of the other status, yet it wins because it comes later in the
  // list. The times do not decide here.
  ProjectStatus newer = status("/home/u/app", ProjectPhase::active, now - 3h);
  newer.title = "later in the list";
  state.statuses = {older, newer};
  // This folder has no session and no status; recent activity together with the plan step below is
  // what gets it shown.
  state.recent["/home/u/old-thing"] = secs(now - 1h);
  state.planSteps["/home/u/old-thing"] = {"server step"};
  w.remote["S1"] = std::make_shared<const FeedState>(state);
  w.docs["srv-S1:/home/u/app"] = {"plan", "log"};  // never matches: local docs only exist for local paths
  auto items = w.build();
  ASSERT_EQ(items.size(), 2u);
  const ProjectItem& app = items[0];
  EXPECT_EQ(app.id, "srv-S1:/home/u/app");
  EXPECT_EQ(app.path, app.id);
  EXPECT_EQ(app.status->title, "later in the list");
  ASSERT_EQ(app.sessions.size(), 2u);
  EXPECT_EQ(app.sessions[0].id, "rs");
  // A server session's tty is the server's prefix and its tmux pane, here "srv-S1:" and "%3", so
  // equal pane names on two servers stay apart.
  EXPECT_EQ(app.sessions[0].tty, "srv-S1:%3");
  EXPECT_EQ(app.sessions[0].server, "S1");
  EXPECT_EQ(app.sessions[0].tmuxSession, "app");
  EXPECT_EQ(app.sessions[0].message, "first");
  EXPECT_EQ(app.sessions[0].state, LiveState::permission);
  EXPECT_EQ(app.sessions[1].tty, std::nullopt);
  const ProjectItem& old = items[1];
  EXPECT_EQ(old.id, "srv-S1:/home/u/old-thing");
  EXPECT_EQ(old.name, "old-thing");
  EXPECT_EQ(old.fallbackSteps, std::vector<std::string>{"server step"});
  EXPECT_EQ(old.planFile, std::nullopt);
}

// Steps from the plan are kept on the item even though the status has next steps of its own. The
// two documents are independent: a project may have a plan file and no changelog.
TEST(ProjectList, LocalPlanAndDocumentsCompleteTheItems) {
  World w;
  w.statuses["/r/p"] = status("/r/p", ProjectPhase::active, now);
  w.statuses["/r/p"].nextSteps = {"go"};
  w.fallback["/r/p"] = {"from plan"};
  w.docs["/r/p"] = {"/r/p/GEPLANTE-AENDERUNGEN.md", std::nullopt};
  auto items = w.build();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].fallbackSteps, std::vector<std::string>{"from plan"});
  EXPECT_EQ(items[0].planFile, "/r/p/GEPLANTE-AENDERUNGEN.md");
  EXPECT_EQ(items[0].changelogFile, std::nullopt);
}

// "/r/quiet" has activity but neither status nor plan steps, so by default it is hidden. With both
// filters on, onlyActive wins.
TEST(ProjectList, FiltersOnlyActiveAndShowAll) {
  World w;
  w.sessions = {entry("s", "/r/live", "busy", now)};
  w.recent["/r/quiet"] = now - 1h;
  EXPECT_EQ(w.ids(), std::vector<std::string>{"/r/live"});
  w.showAll = true;
  EXPECT_EQ(w.ids(), (std::vector<std::string>{"/r/live", "/r/quiet"}));
  w.onlyActive = true;
  EXPECT_EQ(w.ids(), std::vector<std::string>{"/r/live"});
}

// The end time counts as activity, 1h ago, rather than the record's last update 2h ago. showAll is
// needed since the project has no status or plan that would show it.
TEST(ProjectList, EndedLiveRecordMakesItsProjectRecentWithoutASession) {
  World w;
  LiveRecord l = live("gone", LiveState::ended, now - 2h);
  l.endedAt = secs(now - 1h);
  w.lives["gone"] = l;
  w.showAll = true;
  auto items = w.build();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].sessions.empty());
  EXPECT_EQ(items[0].lastActivity, now - 1h);
}

// A server with projects "a".."z" (as many as `count`), each with one session; those in `busy` are working.
FeedState serverState(int count, const std::set<char>& busy) {
  FeedState state;
  for (char c = 'a'; c < 'a' + count; ++c) {
    std::string path = std::string("/home/u/") + c;
    state.sessions.emplace_back(10 + c, std::string("s-") + c, path, ProjectRef{std::string(1, c), path},
                                busy.count(c) > 0, secs(now - std::chrono::minutes(c - 'a')), std::nullopt,
                                std::nullopt, std::nullopt, true);
  }
  return state;
}

// Each step starts from what the step before left in parts, shown and sources, so the order of the
// steps matters. The local session stays the same throughout and must find its place among the
// servers' projects each time.
TEST(ProjectListMerge, FollowsEachChangeAsAFreshBuildAndSaysWhetherTheListChanged) {
  World w;
  w.sessions = {entry("l", "/r/local", "busy", now - 30min)};
  struct Step {
    std::string name;
    std::map<std::string, FeedState> servers;
    // Whether the merge should report a change. A server that goes without having had projects
    // changes nothing visible and must give false.
    bool changed;
  };
  // In the last step "U:1" and "U:2" share all text before their first colon, so a comparison that
  // stopped there would take them for one server.
  const std::vector<Step> steps = {
      {"first states", {{"S", serverState(4, {})}, {"T", serverState(2, {'b'})}}, true},
      {"the same again", {{"S", serverState(4, {})}, {"T", serverState(2, {'b'})}}, false},
      {"one project turns busy and moves up", {{"S", serverState(4, {'c'})}, {"T", serverState(2, {'b'})}}, true},
      {"a project goes", {{"S", serverState(3, {'c'})}, {"T", serverState(2, {'b'})}}, true},
      {"projects come", {{"S", serverState(6, {'c', 'f'})}, {"T", serverState(2, {'b'})}}, true},
      {"a server goes", {{"S", serverState(6, {'c', 'f'})}}, true},
      {"servers come whose projects tie with the others' but for their ids",
       {{"R", serverState(5, {})}, {"S", serverState(6, {'c', 'f'})}, {"T", serverState(3, {'a'})}},
       true},
      {"two servers change at once, one turning all busy",
       {{"R", serverState(5, {'a', 'b', 'c', 'd', 'e'})}, {"S", serverState(6, {'f'})}, {"T", serverState(3, {'a'})}},
       true},
      {"the first server goes, the others stay", {{"S", serverState(6, {'f'})}, {"T", serverState(3, {'a'})}}, true},
      {"a server loses every project", {{"S", FeedState{}}, {"T", serverState(3, {'a'})}}, true},
      {"a server without projects goes", {{"T", serverState(3, {'a'})}}, false},
      {"servers whose ids hold a colon are told apart by their projects' whole ids",
       {{"U:2", serverState(3, {})}, {"U:1", serverState(4, {'d'})}, {"T", serverState(3, {'a'})}},
       true},
  };
  // Each server's items from the step before, handed back so that unchanged projects can be
  // reused. A server seen for the first time gets an empty list from the lookup.
  std::map<std::string, ServerItems> parts;
  std::vector<ProjectItem> shown;
  // Runs parallel to shown: the server item behind each row, or null for a row of a local project.
  ServerItems sources;
  for (const Step& step : steps) {
    std::map<std::string, ServerItems> built;
    std::map<std::string, RankedItems> ranked;
    w.remote.clear();
    for (const auto& [server, state] : step.servers) {
      built[server] = buildServerProjects(server, state, parts[server]);
      ranked[server] = rankServerProjects(built[server]);
      w.remote[server] = std::make_shared<const FeedState>(state);
    }
    // Replaces the whole map, so that a server that went away does not leave items behind for its
    // return.
    parts = built;
    // These pointers lead into ranked, which must stay alive and unchanged until the merge is
    // done.
    std::vector<const RankedItems*> servers;
    for (const auto& [server, items] : ranked) servers.push_back(&items);
    ProjectListInputs in{w.sessions, w.ttys,  w.lives, w.statuses, w.recent, w.fallback, w.docs,
                         w.remote,   w.roots, 14,      false,      false,    now};
    // The merge updates shown and sources in place; its result is checked against the step, its
    // content against the fresh build below.
    EXPECT_EQ(mergeProjectList(buildLocalProjects(in), servers, showFilter(in), shown, sources), step.changed)
        << step.name;
    // The fresh build, put in order by one plain sort of everything.
    std::vector<ProjectItem> fresh = w.build();
    // The order ends in the id, which is unique, so no two projects tie and an unstable sort gives
    // one definite result.
    std::sort(fresh.begin(), fresh.end(), projectComesFirst);
    EXPECT_EQ(shown, fresh) << step.name;
    // Stops before the loop indexes sources with the positions of shown.
    ASSERT_EQ(sources.size(), shown.size()) << step.name;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(sources[i] ? sources[i]->id : "/r/local", shown[i].id) << step.name;
  }
}

// Compares pointers, not contents: "a" and "c" must be the very same items as before, and only "b"
// a new one. "b" also keeps its place in the middle after turning busy, as these lists are not yet
// in display order; rankServerProjects does that separately.
TEST(ProjectListMerge, AServerKeepsTheItemsOfProjectsThatDidNotChange) {
  ServerItems first = buildServerProjects("S", serverState(3, {}), {});
  ServerItems second = buildServerProjects("S", serverState(3, {'b'}), first);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1], first[1]);
  EXPECT_EQ(second[1]->sessions.at(0).state, LiveState::working);
  EXPECT_EQ(second[2], first[2]);
}

// A missing time never wins over a present one, and the later of two is found from either side.
TEST(Later, PrefersThePresentAndTheSecondOnATie) {
  std::optional<Instant> a = now, b = now + 1s, none;
  EXPECT_EQ(later(none, b), b);
  EXPECT_EQ(later(a, none), a);
  EXPECT_EQ(later(a, b), b);
  EXPECT_EQ(later(b, a), b);
}

}  // namespace
