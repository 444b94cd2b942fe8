/*
 * Checks what one hook event does to the live record of its session, to the event log and to the
 * text printed for Claude Code. Tests take one of two ways in: home.run starts the real binary,
 * which covers output, exit status and process lookup but uses the real clock, while
 * helper::handleHookInput runs in this process with a time the test picks, so limits can be hit to
 * the second. Both ways leave their results in the data folder of the HelperHome, which therefore
 * has to be constructed before any store is used. Tests with a table of cases put the record back
 * and delete events.jsonl before each case, because both outlast a single event.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "HelperRun.hpp"
#include "Support/BuildPaths.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/Hook.hpp"

using namespace murvo;
using murvo::test::HelperHome;
using murvo::test::realFixture;
using std::chrono::seconds;

namespace {

// One fixed moment for the in-process calls, so that ages and stored times can be compared
// exactly.
const Date t0 = Date(seconds(1797082865));

// Keys in `extra` win over the defaults: passing a "cwd" replaces /work/demo, and the other two
// keys stay as they are.
std::string hookInput(const std::string& event, const nlohmann::json& extra = nlohmann::json::object()) {
  nlohmann::json input = {{"session_id", "s-1"}, {"hook_event_name", event}, {"cwd", "/work/demo"}};
  input.update(extra);
  return input.dump();
}

// Saves a bare record over whatever session s-1 had and returns a copy. A test that needs more
// fields sets them on the copy and has to save it again, since the file holds just the bare record
// until then.
LiveRecord storedRecord(LiveState state) {
  LiveRecord record("s-1", "/work/demo", ProjectRef{"demo", "/work/demo"}, state, t0);
  LiveStore::save(record);
  return record;
}

// Gives 0 when the file cannot be read by stat, so a test should first make sure the number is not
// 0 before it compares two of them.
ino_t inodeOf(const std::filesystem::path& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A log that was never written, or was deleted between two cases, counts as empty, so tests can
// check for "nothing logged" without looking for the file themselves.
std::vector<nlohmann::json> eventsOf(const HelperHome& home) {
  if (!std::filesystem::exists(home.dataDir() / "events.jsonl")) return {};
  return home.events();
}

}  // namespace

// The whole apikey run of Claude Code 2.1.346, event by event, through the real binary.
TEST(HelperHook, ReplaysARealClaudeCodeRun) {
  HelperHome home("en");
  // One captured event, the session it belongs to, and the state the record must have once the
  // event is handled.
  struct Step {
    const char* file;
    const char* session;
    const char* state;
  };
  // The steps below hold pointers into these two strings, so both have to outlive the table.
  const std::string first = "330dbdf7-836c-4ebb-8395-133418355535";
  const std::string second = "e2bea0ba-1e3d-4a3a-8e74-407898fc5b8c";
  // A PermissionRequest alone leaves the state at working; the Notification after it moves it to
  // permission. The tool events that follow do not lift it again, the Stop does. In the second
  // session the events around compaction, its SessionStart included, leave the state at waiting.
  const Step steps[] = {
      {"0001-SessionStart", first.c_str(), "waiting"},
      {"0004-UserPromptSubmit", first.c_str(), "working"},
      {"0005-Stop", first.c_str(), "waiting"},
      {"0007-UserPromptSubmit", first.c_str(), "working"},
      {"0008-PreToolUse", first.c_str(), "working"},
      {"0009-PermissionRequest", first.c_str(), "working"},
      {"0010-Notification", first.c_str(), "permission"},
      {"0012-PostToolUse", first.c_str(), "permission"},
      {"0013-PostToolBatch", first.c_str(), "permission"},
      {"0014-Stop", first.c_str(), "waiting"},
      {"0016-Notification", first.c_str(), "waiting"},
      {"0017-SessionEnd", first.c_str(), "ended"},
      {"0018-SessionStart", second.c_str(), "waiting"},
      {"0020-UserPromptSubmit", second.c_str(), "working"},
      {"0021-Stop", second.c_str(), "waiting"},
      {"0023-PreCompact", second.c_str(), "waiting"},
      {"0024-SubagentStop", second.c_str(), "waiting"},
      {"0026-SessionStart", second.c_str(), "waiting"},
      {"0027-PostCompact", second.c_str(), "waiting"},
      {"0029-SessionEnd", second.c_str(), "ended"},
  };
  for (const auto& step : steps) {
    // Each step is a process of its own, so what one event hands to the next has to go through the
    // files in the home.
    auto result = home.run({"hook"}, realFixture(std::string("apikey-run/hooks/") + step.file + ".json"));
    EXPECT_EQ(result.status, 0) << step.file;
    EXPECT_EQ(result.err, "") << step.file;
    auto record = home.liveRecord(step.session);
    EXPECT_EQ(record["state"], step.state) << step.file;
    EXPECT_EQ(record["projectName"], "demo") << step.file;
    EXPECT_EQ(record["cwd"], "/home/ada/code/demo") << step.file;
  }
  auto events = home.events();
  // Twenty events leave four lines. Just one of the three SessionStart events is logged, and no
  // Stop is: the turns replay within moments, far below the minute a turn must exceed. The
  // assertion also guards the indexing below.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0]["text"], "Session started");
  EXPECT_EQ(events[1]["text"], "Needs approval: Claude needs your permission");
  EXPECT_EQ(events[1]["kind"], "permission");
  EXPECT_EQ(events[2]["text"], "Session ended");
  EXPECT_EQ(events[2]["sessionId"], first);
  EXPECT_EQ(events[3]["text"], "Session ended");
  EXPECT_EQ(events[3]["sessionId"], second);
  EXPECT_TRUE(home.liveRecord(first).contains("endedAt"));
  // The permission message from step 0010 must not survive into the ended record.
  EXPECT_FALSE(home.liveRecord(first).contains("message"));
}

// The hook has to stay silent and exit with 0 whatever it is fed, and it must not even create the
// live folder or the log.
TEST(HelperHook, UnusableInputChangesNothing) {
  HelperHome home("en");
  // The inputs range from no text at all over JSON of the wrong shape to session ids that are
  // empty, a number or not UTF-8. The last one starts with a usable id but goes on with 8 MiB of
  // blanks and 1 MiB of opened arrays that are not closed, so it is both very long and cut short.
  const std::string inputs[] = {
      "",
      "{}",
      "[]",
      "42",
      "not json",
      R"({"session_id":""})",
      R"({"session_id":5,"hook_event_name":"Stop"})",
      "{\"session_id\":\"\xff\xfe\",\"hook_event_name\":\"Stop\"}",
      "{\"session_id\":\"s\"," + std::string(8 << 20, ' ') + "\"x\":[" + std::string(1 << 20, '[')};
  for (const auto& input : inputs) {
    auto result = home.run({"hook"}, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "live"));
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "events.jsonl"));
}

TEST(HelperHook, MissingEventNameStillRefreshesTheRecord) {
  HelperHome home("en");
  helper::handleHookInput(R"({"session_id":"s-1","cwd":"/work/demo"})", t0);
  auto record = LiveStore::load("s-1");
  ASSERT_TRUE(record);
  // With no event to go by, a new record starts as waiting, and the project name comes from the
  // last part of cwd.
  EXPECT_EQ(record->state, LiveState::waiting);
  EXPECT_EQ(record->updatedAt, t0);
  EXPECT_EQ(record->projectName, "demo");
}

TEST(HelperHook, WorkingTurnsLongerThanAMinuteAreLogged) {
  HelperHome home("en");
  struct Case {
    int secondsWorked;
    bool logged;
  };
  // The limit is exclusive: a turn of exactly 60 seconds is not logged, one of 61 is.
  for (auto c : {Case{60, false}, Case{61, true}}) {
    auto record = storedRecord(LiveState::working);
    // storedRecord leaves workingSince unset, so the start of the turn is added here and the
    // record saved a second time.
    record.workingSince = t0;
    LiveStore::save(record);
    std::filesystem::remove(home.dataDir() / "events.jsonl");
    helper::handleHookInput(hookInput("Stop"), t0 + seconds(c.secondsWorked));
    auto after = LiveStore::load("s-1");
    EXPECT_EQ(after->state, LiveState::waiting);
    // Stop ends the turn in both cases, logged or not; a leftover start time would make the next
    // turn look longer than it was.
    EXPECT_FALSE(after->workingSince);
    auto events = eventsOf(home);
    ASSERT_EQ(events.size(), c.logged ? 1u : 0u) << c.secondsWorked;
    if (c.logged) {
      // The text says "no status yet" because this home has no status stored for the project.
      EXPECT_EQ(events[0]["text"], "Done – no status yet");
    }
  }
}

TEST(HelperHook, PromptKeepsAnOngoingTurnAndStopInPermissionLogsNothing) {
  HelperHome home("en");
  storedRecord(LiveState::waiting);
  helper::handleHookInput(hookInput("UserPromptSubmit"), t0);
  // The second prompt comes 30 seconds into the turn and must not restart its clock, otherwise the
  // time worked before it would be lost.
  helper::handleHookInput(hookInput("UserPromptSubmit"), t0 + seconds(30));
  EXPECT_EQ(LiveStore::load("s-1")->workingSince, t0);

  auto record = storedRecord(LiveState::permission);
  record.workingSince = t0;
  record.message = "Claude needs your permission";
  LiveStore::save(record);
  // 500 seconds is well over the minute, so it is the permission state, not the length of the
  // turn, that keeps this Stop out of the log.
  helper::handleHookInput(hookInput("Stop"), t0 + seconds(500));
  auto after = LiveStore::load("s-1");
  EXPECT_EQ(after->state, LiveState::waiting);
  EXPECT_FALSE(after->message);
  EXPECT_TRUE(eventsOf(home).empty());
}

TEST(HelperHook, Notifications) {
  HelperHome home("en");
  // `before` and `beforeMessage` describe the stored record, `input` holds the keys added to the
  // event, and the rest is what must come out. `logged` without a value means that the event adds
  // no line to the log.
  struct Case {
    const char* name;
    LiveState before;
    std::optional<std::string> beforeMessage;
    nlohmann::json input;
    LiveState after;
    std::optional<std::string> afterMessage;
    std::optional<std::string> logged;
  };
  // The type or the word "permission" in the message, in any case of letters, is enough to ask for
  // approval. The log gets a line when the state enters permission, not when it was there already.
  // A second request without a message clears the old one, while an idle notification changes the
  // state and leaves the message alone.
  const Case cases[] = {
      {"permission by type",
       LiveState::working,
       std::nullopt,
       {{"notification_type", "permission_prompt"}, {"message", "Claude needs your permission"}},
       LiveState::permission,
       "Claude needs your permission",
       "Needs approval: Claude needs your permission"},
      {"permission by message only",
       LiveState::working,
       std::nullopt,
       {{"message", "Allow PERMISSION?"}},
       LiveState::permission,
       "Allow PERMISSION?",
       "Needs approval: Allow PERMISSION?"},
      {"empty message is quoted",
       LiveState::waiting,
       std::nullopt,
       {{"notification_type", "permission_prompt"}, {"message", ""}},
       LiveState::permission,
       "",
       "Needs approval: "},
      {"second permission replaces the message",
       LiveState::permission,
       "old",
       {{"notification_type", "permission"}},
       LiveState::permission,
       std::nullopt,
       std::nullopt},
      {"idle moves to waiting and keeps the message",
       LiveState::working,
       "kept",
       {{"notification_type", "idle_prompt"}, {"message", "Claude is waiting for your input"}},
       LiveState::waiting,
       "kept",
       std::nullopt},
      {"other notifications change nothing",
       LiveState::working,
       std::nullopt,
       {{"notification_type", "auth_success"}, {"message", "Signed in"}},
       LiveState::working,
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(home.dataDir() / "events.jsonl");
    // Overwrites the record of the previous case, so the cases do not depend on their order.
    auto record = storedRecord(c.before);
    record.message = c.beforeMessage;
    LiveStore::save(record);
    helper::handleHookInput(hookInput("Notification", c.input), t0);
    auto after = LiveStore::load("s-1");
    EXPECT_EQ(after->state, c.after) << c.name;
    EXPECT_EQ(after->message, c.afterMessage) << c.name;
    auto events = eventsOf(home);
    // Ends the test on a wrong count, since the next check reads the first entry.
    ASSERT_EQ(events.size(), c.logged ? 1u : 0u) << c.name;
    if (c.logged) {
      EXPECT_EQ(events[0]["text"], *c.logged) << c.name;
    }
  }
}

// No record is stored beforehand, so the notification has to create one that is in the permission
// state at once.
TEST(HelperHook, FirstPermissionNotificationCreatesThePermissionRecord) {
  HelperHome home("en");
  helper::handleHookInput(hookInput("Notification", {{"notification_type", "permission_prompt"}}), t0);
  auto record = LiveStore::load("s-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, LiveState::permission);
  EXPECT_FALSE(record->message);
  ASSERT_EQ(eventsOf(home).size(), 1u);
  // Without a message the colon is dropped too; an empty message, as in the table above, gives
  // "Needs approval: " instead.
  EXPECT_EQ(eventsOf(home)[0]["text"], "Needs approval");
}

TEST(HelperHook, SessionEndIsDocumentedWithinFifteenMinutesOfTheWrapUp) {
  HelperHome home("en");
  struct Case {
    int stampAge;
    const char* text;
  };
  // The limit is 900 seconds and exclusive: a wrap-up 899 seconds old still counts, one of 900
  // does not. With -30 the stamp lies half a minute after the event, as when a clock was set back,
  // and counts as recent.
  for (auto c : {Case{899, "Documented and ended"}, Case{900, "Session ended"}, Case{-30, "Documented and ended"}}) {
    std::filesystem::remove(home.dataDir() / "events.jsonl");
    auto record = storedRecord(LiveState::waiting);
    record.wrapUpDoneAt = t0 - seconds(c.stampAge);
    LiveStore::save(record);
    helper::handleHookInput(hookInput("SessionEnd"), t0);
    auto after = LiveStore::load("s-1");
    EXPECT_EQ(after->state, LiveState::ended);
    EXPECT_EQ(after->endedAt, t0);
    ASSERT_EQ(eventsOf(home).size(), 1u);
    EXPECT_EQ(eventsOf(home)[0]["text"], c.text) << c.stampAge;
    EXPECT_EQ(eventsOf(home)[0]["kind"], "ended");
  }
}

// A resumed session keeps its first start time but loses the end, the wrap-up stamp and the old
// message. If the stamp stayed, a quick second end could be logged as documented without a new
// wrap-up.
TEST(HelperHook, SessionStartResetsTheEndAndKeepsTheFirstStart) {
  HelperHome home("de");
  auto record = storedRecord(LiveState::ended);
  record.startedAt = t0 - seconds(3600);
  record.endedAt = t0 - seconds(60);
  record.wrapUpDoneAt = t0 - seconds(90);
  record.message = "old";
  LiveStore::save(record);
  helper::handleHookInput(hookInput("SessionStart", {{"source", "resume"}}), t0);
  auto after = LiveStore::load("s-1");
  EXPECT_EQ(after->state, LiveState::waiting);
  EXPECT_EQ(after->startedAt, t0 - seconds(3600));
  EXPECT_FALSE(after->endedAt);
  EXPECT_FALSE(after->wrapUpDoneAt);
  EXPECT_FALSE(after->message);
  ASSERT_EQ(eventsOf(home).size(), 1u);
  // The home is set to German, so this also shows that the log text follows the language setting.
  EXPECT_EQ(eventsOf(home)[0]["text"], "Session fortgesetzt");
}

TEST(HelperHook, SessionStartHandsOverNotesAndTodos) {
  HelperHome home("en");
  home.configure({{"userName", "Anna"}});
  auto folder = home.projectFolder("demo").string();
  ASSERT_EQ(home.run({"inbox", "add", "Check the logo", "--project", folder}).status, 0);
  ASSERT_EQ(home.run({"todo", "add", "Write tests", "--project", folder}).status, 0);
  auto start = [&](const char* source) {
    nlohmann::json input = {
        {"session_id", "s-1"}, {"hook_event_name", "SessionStart"}, {"cwd", folder}, {"source", source}};
    return home.run({"hook"}, input.dump());
  };

  auto compact = start("compact");
  EXPECT_EQ(compact.out.find("Notes from"), std::string::npos);
  EXPECT_NE(compact.out.find("Write tests"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home.dataDir() / "inbox"));
  EXPECT_TRUE(eventsOf(home).empty());

  auto clear = start("clear");
  EXPECT_TRUE(clear.out.starts_with("Notes from Anna for this session")) << clear.out;
  EXPECT_NE(clear.out.find("] Check the logo\n\n"), std::string::npos) << clear.out;
  EXPECT_NE(clear.out.find("Write tests"), std::string::npos);
  EXPECT_TRUE(clear.out.ends_with("\n"));
  ASSERT_EQ(eventsOf(home).size(), 1u);
  EXPECT_EQ(eventsOf(home)[0]["text"], "Inbox handed to the session");
  EXPECT_EQ(home.run({"inbox", "--project", folder}).out, "No notes for demo.\n");
}

TEST(HelperHook, WithoutStartContextNothingIsPrintedAndNotesStay) {
  HelperHome home("en");
  home.configure({{"integration", {{"startContext", false}, {"todos", true}}}});
  auto folder = home.projectFolder("demo").string();
  home.run({"inbox", "add", "Keep me", "--project", folder});
  home.run({"todo", "add", "Something", "--project", folder});
  nlohmann::json input = {{"session_id", "s-1"}, {"hook_event_name", "SessionStart"}, {"cwd", folder}};
  auto result = home.run({"hook"}, input.dump());
  EXPECT_EQ(result.out, "");
  // Notes that were not printed must not be used up.
  EXPECT_EQ(home.run({"inbox", "--project", folder}).out, "- Keep me\n");
  auto events = eventsOf(home);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["text"], "Session started");
}

// The hook finds its Claude Code process by the registry file of an ancestor: here the test itself.
// The session's shell moved to a subfolder (a `cd` in a Bash command): Claude Code reports that folder as the event's,
// and names the folder the session was started for in the hook's environment.
TEST(HelperHook, TheProjectIsTheFolderTheSessionWasStartedForWhereverItsShellWent) {
  HelperHome home("en");
  // handleHookInput runs in this process, so the variable is set in the test's own environment.
  home.env.set("CLAUDE_PROJECT_DIR", "/work/demo");
  helper::handleHookInput(hookInput("UserPromptSubmit", {{"cwd", "/work/demo/web"}}), t0);
  auto record = LiveStore::load("s-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->projectPath, "/work/demo");
  EXPECT_EQ(record->projectName, "demo");
  EXPECT_EQ(record->cwd, "/work/demo/web") << "where the shell is";

  // Claude Code that does not name it: the event's folder.
  home.env.set("CLAUDE_PROJECT_DIR", std::nullopt);
  helper::handleHookInput(hookInput("Stop", {{"cwd", "/work/demo/web"}}), t0 + seconds(1));
  // The project is worked out anew for each event: the record already had /work/demo and now takes
  // the subfolder.
  EXPECT_EQ(LiveStore::load("s-1")->projectPath, "/work/demo/web");
}

TEST(HelperHook, FindsTheClaudeProcessThroughTheRegistry) {
  HelperHome home("en");
  auto pid = static_cast<int>(getpid());
  // The registry file is named after the test's own pid. The hook is started by this process, so
  // it meets that pid when it walks up its ancestors.
  home.write(".claude/sessions/" + std::to_string(pid) + ".json",
             nlohmann::json{{"pid", pid}, {"sessionId", "s-1"}, {"cwd", "/work/demo"}, {"kind", "interactive"}}.dump());
  home.run({"hook"}, hookInput("UserPromptSubmit"));
  EXPECT_EQ(home.liveRecord("s-1")["claudePid"], pid);

  // This home has no registry file, so the same event finds no process and the record leaves both
  // fields out instead of storing an empty value.
  HelperHome outside("en");
  outside.run({"hook"}, hookInput("UserPromptSubmit"));
  EXPECT_FALSE(outside.liveRecord("s-1").contains("claudePid"));
  EXPECT_FALSE(outside.liveRecord("s-1").contains("tty"));
}

// The fields are added to one status and none is taken away, so each step also shows which field
// wins: waitingFor over userAction, userAction over the next step, and the next step over the
// plain text.
TEST(HelperHook, StopTextFollowsTheProjectStatus) {
  HelperHome home("en");
  ProjectRef project{"demo", "/work/demo"};
  EXPECT_EQ(helper::stopText(project), "Done – no status yet");
  ProjectStatus status(project, t0);
  StatusStore::save(status);
  EXPECT_EQ(helper::stopText(project), "Done – waiting for you");
  status.nextSteps = {"Ship `v2`", "later"};
  StatusStore::save(status);
  // Just the first of the two steps is named, and the Markdown backticks around v2 are gone.
  EXPECT_EQ(helper::stopText(project), "Done – next step: Ship v2");
  status.userAction = "";
  StatusStore::save(status);
  // An empty userAction still counts as set and hides the next step.
  EXPECT_EQ(helper::stopText(project), "Done – for you: ");
  status.waitingFor = "the [review](https://example.org)";
  StatusStore::save(status);
  // Of a Markdown link the label stays and the target goes.
  EXPECT_EQ(helper::stopText(project), "Done – waiting for the review");
}

// When Claude Code no longer reads the hook's output, the notes stay for the next session.
TEST(HelperHook, NotesStayWhenTheContextCannotBeWritten) {
  HelperHome home("en");
  auto folder = home.projectFolder("demo").string();
  home.run({"inbox", "add", "Keep me", "--project", folder});
  nlohmann::json input = {{"session_id", "s-1"}, {"hook_event_name", "SessionStart"}, {"cwd", folder}};
  home.write("input.json", input.dump());
  // ">&-" closes standard output before the helper starts, so writing the context fails. The input
  // comes from a file, and exec makes the exit status the helper's own.
  auto result = murvo::test::runProgram({"/bin/sh", "-c",
                                         "exec '" + std::string(murvo::test::helperBinary()) + "' hook <'" +
                                             (home.path() / "input.json").string() + "' >&-"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(home.run({"inbox", "--project", folder}).out, "- Keep me\n");
  // The failed output does not hold back the record: the session is still stored as waiting.
  EXPECT_EQ(home.liveRecord("s-1")["state"], "waiting");
}

// Each change replaces the record through a new file, so a reader never meets half a record; an event that changes
// nothing (the same state within the same second) leaves the file as it was.
TEST(HelperHook, RecordIsReplacedWholeAndOnlyWhenItChanges) {
  HelperHome home("en");
  auto file = home.dataDir() / "live" / "s-1.json";
  helper::handleHookInput(hookInput("UserPromptSubmit"), t0);
  // The old file still holds its inode while a new one is written beside it, so a replaced record
  // has a different number and an untouched one keeps its own.
  auto written = inodeOf(file);
  auto text = home.read(file);
  ASSERT_NE(written, 0u);

  // Same event, same second: nothing in the record differs, so the file must not be written.
  helper::handleHookInput(hookInput("UserPromptSubmit"), t0);
  EXPECT_EQ(inodeOf(file), written) << "unchanged record rewritten";
  EXPECT_EQ(home.read(file), text);

  struct Step {
    const char* event;
    int second;
    LiveState state;
  };
  // The first step changes nothing but the time, the second nothing but the state within that
  // second; either one alone has to replace the file.
  for (auto step : {Step{"UserPromptSubmit", 1, LiveState::working}, Step{"Stop", 1, LiveState::waiting}}) {
    helper::handleHookInput(hookInput(step.event), t0 + seconds(step.second));
    EXPECT_NE(inodeOf(file), written) << step.event << " did not replace the file";
    written = inodeOf(file);
    auto record = LiveStore::load("s-1");
    ASSERT_TRUE(record) << step.event;
    EXPECT_EQ(record->state, step.state);
    EXPECT_EQ(record->updatedAt, t0 + seconds(step.second));
  }
  EXPECT_EQ(namesIn(home.dataDir() / "live"), std::set<std::string>{"s-1.json"}) << "a temporary file was left";
  // Compares all permission bits, so the record must have exactly 0600, with no access for group
  // or others.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The record is the first thing the hook writes for most events: the data folder is then made, private.
TEST(HelperHook, FirstRecordMakesThePrivateDataFolder) {
  HelperHome home("en");
  // The folder exists already, since HelperHome put config.json into it. Opening it to 0755 shows
  // that the hook narrows an existing folder to 0700 as well.
  std::filesystem::permissions(home.dataDir(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
  ASSERT_EQ(home.run({"hook"}, hookInput("UserPromptSubmit")).status, 0);
  EXPECT_EQ(home.liveRecord("s-1")["state"], "working");
  EXPECT_EQ(std::filesystem::status(home.dataDir()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// A crash can leave an unsynced record empty; the next event starts the record afresh.
TEST(HelperHook, EmptyRecordLeftByACrashIsWrittenAgain) {
  HelperHome home("en");
  // An empty file has to be treated like no record at all; if it stopped the hook, the session
  // would stay without a state.
  home.write(".murvo/live/s-1.json", "");
  helper::handleHookInput(hookInput("UserPromptSubmit"), t0);
  auto record = LiveStore::load("s-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, LiveState::working);
  EXPECT_EQ(record->workingSince, t0);
}

// Two session ids of one file name share a record file: the event of the one session that finds the other's record
// there starts its own instead of updating the other's under that one's name.
TEST(HelperHook, AnotherSessionsRecordInTheSessionsPlaceIsReplacedByItsOwn) {
  HelperHome home("en");
  LiveRecord other("s-2", "/w/other", ProjectRef{"other", "/w/other"}, LiveState::waiting, t0);
  // The file is named for s-1 but its content says s-2, so the id inside, not the file name,
  // decides whose record it is.
  home.write(".murvo/live/s-1.json", other.toJSON().dump());
  helper::handleHookInput(hookInput("UserPromptSubmit"), t0 + std::chrono::seconds(5));
  auto record = LiveStore::load("s-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->sessionId, "s-1");
  EXPECT_EQ(record->state, LiveState::working);
  // The other session's record is replaced, not moved to a file of its own.
  EXPECT_FALSE(std::filesystem::exists(LiveStore::url("s-2")));
}
