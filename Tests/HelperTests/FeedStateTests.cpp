/*
 * Checks what the feed reports about a machine: the current state, the slower-to-gather parts, the
 * machine identifier and the hello message. Each test first builds a FeedHome, because the stores
 * and the feed share no object with the test and meet only through files below that home and
 * environment variables. The test then writes raw files or saves records through the stores, calls
 * the feed and compares the result. Slow parts are gathered by one call and handed to the current
 * state by the caller, so the two are tested apart.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Base/Uuid.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/MachineId.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/Feed/Feed.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A temporary home whose tmux server (if any) is private and unreachable, so the state sees no panes.
struct FeedHome {
  // The order of these two members matters: the constructor body needs both, and env is destroyed
  // before home, so the variables that point into the directory go first.
  test::TempHome home;
  test::ScopedEnv env;
  FeedHome() {
    env.set("TMUX_TMPDIR", home.path().string());
    // nullopt removes the variable, which is not the same as setting it to empty text; the user
    // name test depends on that difference.
    env.set("TMUX", std::nullopt);
  }
  std::string root() const { return (home.path() / "code").string(); }
  // Makes <home>/code the single project root. The path is pasted into the JSON unescaped, so it
  // must contain no quote or backslash.
  void configureRoot() const { home.write(".murvo/config.json", R"({"projectRoots":[")" + root() + R"("]})"); }
};

Date at(std::int64_t seconds) { return Date(std::chrono::seconds(seconds)); }

// Builds a record whose project name is the last part of its path, so "/p" gives the name "p". The
// time is in whole seconds since the epoch.
LiveRecord live(const std::string& id, const std::string& project, LiveState state, std::int64_t updated) {
  LiveRecord record(id, project, ProjectRef{fs::path(project).filename().string(), project}, state, at(updated));
  return record;
}

std::vector<std::string> sessionIds(const std::vector<LiveRecord>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.sessionId);
  return ids;
}

}  // namespace

TEST(FeedCurrentState, AnEmptyHomeGivesAnEmptyState) {
  FeedHome home;
  auto state = Feed::currentState({});
  EXPECT_EQ(state, FeedState{});
  EXPECT_FALSE(state.usage);
}

TEST(FeedCurrentState, SessionsComeFromTheRegistrySortedWithTheirProjects) {
  FeedHome home;
  home.env.set("WAYFELL_DEMO", "1");  // registry entries count without a live Claude Code process
  // Without a configured root, the folder app could not be recognised as the project of a session
  // running in app/sub.
  home.configureRoot();
  // The file order differs from the order of the session ids (11 holds "b", 12 holds "a"), so the
  // result shows sorting by id and not by file name.
  home.home.write(".claude/sessions/11.json",
                  R"({"pid":99999911,"sessionId":"b","cwd":")" + home.root() +
                      R"(/app/sub","status":"busy","statusUpdatedAt":1797082873763,"updatedAt":1797082870000,)"
                      R"("startedAt":1797082865337,"bridgeSessionId":"bridge-1","kind":"interactive"})");
  // Registry times are in milliseconds and are cut, not rounded: 1797082870999 becomes second
  // 1797082870. With no kind given, the session still counts.
  home.home.write(".claude/sessions/12.json",
                  R"({"pid":99999912,"sessionId":"a","cwd":"/elsewhere","updatedAt":1797082870999})");
  home.home.write(".claude/sessions/13.json", R"({"pid":99999913,"sessionId":"c","cwd":"/x","status":"idle"})");
  // This entry and the next must be left out: one has the kind "bg", the other a pid that is text.
  // That leaves three sessions from five files.
  home.home.write(".claude/sessions/14.json", R"({"pid":99999914,"sessionId":"d","cwd":"/x","kind":"bg"})");
  home.home.write(".claude/sessions/15.json", R"({"pid":"not a number","sessionId":"e","cwd":"/x"})");

  auto state = Feed::currentState({});
  ASSERT_EQ(state.sessions.size(), 3u);
  const auto& a = state.sessions[0];
  const auto& b = state.sessions[1];
  const auto& c = state.sessions[2];
  EXPECT_EQ(a.sessionId, "a");
  EXPECT_EQ(b.sessionId, "b");
  EXPECT_EQ(c.sessionId, "c");

  EXPECT_EQ(b.pid, 99999911);
  EXPECT_EQ(b.projectPath, home.root() + "/app");
  EXPECT_EQ(b.projectName, "app");
  EXPECT_EQ(b.cwd, home.root() + "/app/sub");
  EXPECT_TRUE(b.busy);
  EXPECT_TRUE(b.hasStatus);
  EXPECT_EQ(b.statusDate, at(1797082873)) << "the status time wins over the update time";
  EXPECT_EQ(b.started, at(1797082865));
  EXPECT_EQ(b.bridgeSessionId, "bridge-1");
  EXPECT_FALSE(b.tty) << "a process that does not exist has no terminal";
  EXPECT_FALSE(b.tmuxPane || b.tmuxSession || b.tmuxAttached || b.window);

  EXPECT_FALSE(a.busy);
  EXPECT_FALSE(a.hasStatus);
  EXPECT_EQ(a.statusDate, at(1797082870)) << "without a status time the update time counts";
  EXPECT_EQ(a.projectPath, "/elsewhere");
  EXPECT_FALSE(a.started);

  EXPECT_FALSE(c.busy);
  EXPECT_TRUE(c.hasStatus);
  EXPECT_FALSE(c.statusDate);
}

// Only ended records compete within a project. In /p, e-new (200) displaces e-old (100), while w1
// stays beside it although it is as old as e-old; the waiting r1 stays as well.
TEST(FeedCurrentState, LivesKeepTheLatestEndedRecordOfEachProject) {
  FeedHome home;
  LiveStore::save(live("w1", "/p", LiveState::working, 100));
  LiveStore::save(live("e-old", "/p", LiveState::ended, 100));
  LiveStore::save(live("e-new", "/p", LiveState::ended, 200));
  LiveStore::save(live("q1", "/q", LiveState::ended, 300));
  LiveStore::save(live("q2", "/q", LiveState::ended, 300));
  LiveStore::save(live("r1", "/r", LiveState::waiting, 50));

  // On equal times the record read first stays.
  std::string firstOfQ;
  // The test asks the store which of q1 and q2 it reads first instead of assuming an order. This
  // relies on nothing being saved between this read and the one inside currentState.
  for (const auto& record : LiveStore::loadAll()) {
    if (record.projectPath == "/q") {
      firstOfQ = record.sessionId;
      break;
    }
  }
  std::vector<std::string> expected{"e-new", firstOfQ, "r1", "w1"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sessionIds(Feed::currentState({}).lives), expected);
}

TEST(FeedCurrentState, StatusesAreSortedAndNotesCounted) {
  FeedHome home;
  // Saved out of order on purpose, so that the sorted result cannot come from the order of saving.
  for (const char* path : {"/z/last", "/a/first", "/m/middle"}) {
    StatusStore::save(ProjectStatus(ProjectRef{fs::path(path).filename().string(), path}, at(1000)));
  }
  ProjectRef noted{"noted", "/n/noted"};
  InboxStore::add("one", noted);
  InboxStore::add("two", noted);
  // Made-up values for a folder this test never creates: they must come back unchanged, which
  // shows that currentState passes the slow parts through and does not gather them again.
  Feed::SlowParts slow{{{"app", "/code/app"}}, {{"/code/app", at(5)}}, {{"/code/app", {"step"}}}, {"/code/app"}};

  auto state = Feed::currentState(slow);
  ASSERT_EQ(state.statuses.size(), 3u);
  EXPECT_EQ(state.statuses[0].projectPath, "/a/first");
  EXPECT_EQ(state.statuses[1].projectPath, "/m/middle");
  EXPECT_EQ(state.statuses[2].projectPath, "/z/last");
  // Notes are counted under the project's key, and the projects with only a status get no entry,
  // not even a zero.
  EXPECT_EQ(state.inbox, (std::map<std::string, std::int64_t>{{noted.key(), 2}}));
  EXPECT_EQ(state.folders, slow.folders);
  EXPECT_EQ(state.recent, slow.recent);
  EXPECT_EQ(state.planSteps, slow.planSteps);
  EXPECT_EQ(state.withHistory, slow.withHistory);
  EXPECT_EQ(Feed::currentState(slow), state) << "the same files give an equal state";
}

// Four folders, each a different case. Alpha has a status and open steps; beta has open steps but
// only a 40-day-old transcript; gamma has a transcript folder without transcripts; delta has a
// fresh transcript and a status, but its only step is done.
TEST(FeedSlowParts, FoldersPlanStepsAndHistory) {
  FeedHome home;
  home.configureRoot();
  const std::string plan = "# Plan\n## Nächste Schritte\n- [x] done\n- [ ] first\n- [ ] second\n";
  for (const char* name : {"gamma", "alpha", "beta", "delta"})
    home.home.write("code/" + std::string(name) + "/README", "");
  home.home.write("code/alpha/GEPLANTE-AENDERUNGEN.md", plan);  // has a status
  home.home.write("code/beta/GEPLANTE-AENDERUNGEN.md", plan);   // nothing but a folder
  home.home.write("code/delta/GEPLANTE-AENDERUNGEN.md", "# Plan\n## Offen\n- [x] all done\n");
  std::string alpha = home.root() + "/alpha", beta = home.root() + "/beta", gamma = home.root() + "/gamma",
              delta = home.root() + "/delta";
  StatusStore::save(ProjectStatus(ProjectRef{"alpha", alpha}, at(1000)));
  StatusStore::save(ProjectStatus(ProjectRef{"delta", delta}, at(1000)));
  // Gives a path relative to the home, as write() takes it; the last_write_time call has to put
  // the home in front itself.
  auto transcripts = [&](const std::string& path) {
    return fs::path(".claude/projects") / ProjectResolver::claudeProjectDirName(path);
  };
  home.home.write(transcripts(beta) / "old.jsonl", "{}\n");
  // The age must be set after writing, since writing stamps the file with the present time. Beta
  // then still has history but no recent activity.
  fs::last_write_time(home.home.path() / transcripts(beta) / "old.jsonl",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));
  home.home.write(transcripts(gamma) / "notes.txt", "");
  home.home.write(transcripts(delta) / "now.jsonl", "{}\n");

  auto slow = Feed::slowParts();
  ASSERT_EQ(slow.folders.size(), 4u);
  EXPECT_EQ(slow.folders[0], (FeedFolder{"alpha", alpha}));
  EXPECT_EQ(slow.folders[3], (FeedFolder{"gamma", gamma}));
  EXPECT_EQ(slow.recent.size(), 1u);
  EXPECT_TRUE(slow.recent.count(delta)) << "only a transcript within the paused days is recent activity";
  EXPECT_EQ(slow.planSteps, (std::map<std::string, std::vector<std::string>>{{alpha, {"first", "second"}}}))
      << "plan steps only for projects with activity, a status or a live record, and only open ones";
  EXPECT_EQ(slow.withHistory, (std::vector<std::string>{beta, delta}));
  EXPECT_TRUE(ProjectResolver::hasClaudeHistory(beta));
  EXPECT_FALSE(ProjectResolver::hasClaudeHistory(gamma)) << "other file types are no transcripts";
  EXPECT_FALSE(ProjectResolver::hasClaudeHistory(home.root() + "/missing"));
}

// The two records lie a day on either side of the limit, at 31 and 29 days. slowParts is called
// here for its side effect on the store, so its result is dropped.
TEST(FeedSlowParts, PrunesLiveRecordsOlderThanThirtyDays) {
  FeedHome home;
  // Cut to whole seconds because live() takes seconds; the clock's own unit is finer.
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  LiveStore::save(live("old", "/p", LiveState::ended, (now - std::chrono::hours(24 * 31)).time_since_epoch().count()));
  LiveStore::save(
      live("recent", "/p", LiveState::ended, (now - std::chrono::hours(24 * 29)).time_since_epoch().count()));
  Feed::slowParts();
  EXPECT_EQ(sessionIds(LiveStore::loadAll()), std::vector<std::string>{"recent"});
}

TEST(FeedMachineId, IsCreatedOnceAndKept) {
  FeedHome home;
  auto first = MachineId::readOrCreate();
  ASSERT_TRUE(first);
  EXPECT_TRUE(Uuid::isValid(*first));
  EXPECT_EQ(*first, Uuid::normalized(*first)) << "upper-case canonical form";
  EXPECT_EQ(home.home.read(".murvo/machine-id"), *first) << "written without a line end";
  EXPECT_EQ(MachineId::readOrCreate(), first);

  // Surrounding white space is trimmed from the returned value only, and the identifier need not
  // be a UUID to be accepted.
  home.home.write(".murvo/machine-id", "\n  my-machine \r\n");
  EXPECT_EQ(MachineId::readOrCreate(), "my-machine");
  EXPECT_EQ(home.home.read(".murvo/machine-id"), "\n  my-machine \r\n") << "a readable identifier is never rewritten";

  // The first text is empty once trimmed; the second holds bytes that cannot occur in UTF-8. Each
  // pass overwrites the identifier created by the pass before.
  for (const char* unusable : {" \n\t", "id-\xff\xfe"}) {
    home.home.write(".murvo/machine-id", unusable);
    auto replaced = MachineId::readOrCreate();
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(Uuid::isValid(*replaced)) << "blank or not UTF-8: replaced by a new identifier";
    EXPECT_EQ(home.home.read(".murvo/machine-id"), *replaced);
  }
}

TEST(FeedMachineId, IsTheOneThePhoneLinkNamesThisComputerBy) {
  FeedHome home;
  // read() reports a missing identifier without creating one, unlike readOrCreate().
  EXPECT_EQ(MachineId::read(), std::nullopt);
  auto created = MachineId::readOrCreate();
  ASSERT_TRUE(created);
  EXPECT_EQ(MachineId::read(), created) << "the relay reads the identifier the feed created";
  home.home.write(".murvo/machine-id", "id-\xff\xfe");
  EXPECT_EQ(MachineId::read(), std::nullopt) << "the phone link reads a file by the feed's rule: not UTF-8 is unusable";
}

TEST(FeedMachineId, NothingWhenItCannotBeWritten) {
  FeedHome home;
  // A plain file in place of the directory makes the write fail even for root, whom missing
  // permissions would not stop.
  home.home.write(".murvo", "a file where the data directory should be");
  EXPECT_EQ(MachineId::readOrCreate(), std::nullopt);
  EXPECT_EQ(Feed::hello().machineId, std::nullopt);
}

TEST(FeedHello, DescribesThisMachine) {
  FeedHome home;
  home.env.set("USER", "");
  home.env.set("LOGNAME", "logname");
  auto hello = Feed::hello();
  EXPECT_EQ(hello.protocolVersion, 1);
  // A fixed text, so it has to change together with the program's version.
  EXPECT_EQ(hello.murvoVersion, "0.17.0");
  EXPECT_EQ(hello.os, "linux");
  EXPECT_FALSE(hello.arch.empty());
  EXPECT_EQ(hello.home, home.home.path().string());
  EXPECT_EQ(hello.userName, "") << "USER set to the empty text still wins";
  // hello() runs first in a fresh home, so it creates the identifier itself and this later call
  // must find the same one.
  EXPECT_EQ(hello.machineId, MachineId::readOrCreate());

  home.env.set("USER", std::nullopt);
  EXPECT_EQ(Feed::hello().userName, "logname");
  home.env.set("LOGNAME", std::nullopt);
  // Removed as well, so that a value from the environment running the tests cannot supply a name.
  home.env.set("USERNAME", std::nullopt);
  EXPECT_EQ(Feed::hello().userName, "");
}

TEST(FeedHello, FindsClaudeInTheUsualFolders) {
  FeedHome home;
  // Points at a folder that does not exist, so a claude installed on the testing machine is not
  // found through PATH.
  home.env.set("PATH", (home.home.path() / "empty").string());
  EXPECT_FALSE(Feed::findClaude());
  home.home.write(".npm-global/bin/claude", "#!/bin/sh\n");
  auto program = home.home.path() / ".npm-global/bin/claude";
  // A newly written text file is not executable, so the owner gets read, write and execute rights
  // to make it pass for a program.
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_EQ(Feed::findClaude(), program.string());
  EXPECT_TRUE(Feed::hello().claudeFound);
}
