#include <gtest/gtest.h>
#include "Support/Fixtures.hpp"

#include "Base/Dates.hpp"
#include "Support/IsoDate.hpp"
#include "WayfellCore/Models.hpp"

using namespace murvo;

namespace {

using test::at;

// A valid record with nearly all optional fields set and one unknown key, `extra`. The tests
// change their own copy, and those on equality rely on `message` being present here.
Json liveJSON() {
  return Json::parse(R"({"sessionId":"s1","cwd":"/p/app/src","projectPath":"/p/app","projectName":"app",
    "state":"permission","message":"Claude needs your permission","claudePid":4242,"tty":"/dev/pts/3",
    "startedAt":"2026-03-01T14:00:00Z","updatedAt":"2026-03-01T14:05:09Z","extra":1})");
}

}  // namespace

TEST(LiveRecord, RoundTripsAndLeavesAbsentFieldsOut) {
  LiveRecord r = LiveRecord::fromJSON(liveJSON());
  EXPECT_EQ(r.state, LiveState::permission);
  EXPECT_EQ(r.claudePid, 4242);
  EXPECT_EQ(r.updatedAt, at("2026-03-01T14:05:09Z"));
  EXPECT_FALSE(r.endedAt);
  Json out = r.toJSON();
  EXPECT_FALSE(out.contains("endedAt"));
  // Unknown keys are not carried along: reading and writing a record loses them.
  EXPECT_FALSE(out.contains("extra"));
  EXPECT_EQ(out["startedAt"], "2026-03-01T14:00:00Z");
  // Compared as JSON, because == on records looks at only some of the fields and would miss a lost
  // tty or pid.
  EXPECT_EQ(LiveRecord::fromJSON(out).toJSON(), out);

  LiveRecord fresh("s2", "/w", ProjectRef{"w", "/w"}, LiveState::waiting, at("2026-01-01T00:00:00Z"));
  Json freshJSON = fresh.toJSON();
  // The six keys are the session, the directory, the project's name and path, the state and
  // updatedAt; whatever is unset is left out, not written as null.
  EXPECT_EQ(freshJSON.size(), 6u) << freshJSON.dump();
  EXPECT_FALSE(freshJSON.contains("message"));
}

TEST(LiveRecord, DecodingFailsOnBadRequiredValues) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool decodes;
  };
  // A null counts as absent, but a wrong type in an optional field still fails the whole record.
  // 4294967296 is 2 to the power of 32; cut down to 32 bits it would silently become 0, so it has
  // to be refused.
  const Case cases[] = {
      {"message null is absent", [](Json& j) { j["message"] = nullptr; }, true},
      {"idle state", [](Json& j) { j["state"] = "idle"; }, false},
      {"capitalised state", [](Json& j) { j["state"] = "Working"; }, false},
      {"no updatedAt", [](Json& j) { j.erase("updatedAt"); }, false},
      {"fractional seconds", [](Json& j) { j["updatedAt"] = "2026-03-01T14:05:09.5Z"; }, false},
      {"pid out of 32 bits", [](Json& j) { j["claudePid"] = 4294967296; }, false},
      {"pid as text", [](Json& j) { j["claudePid"] = "4242"; }, false},
      {"cwd wrong type", [](Json& j) { j["cwd"] = 3; }, false},
  };
  for (const auto& c : cases) {
    Json j = liveJSON();
    c.change(j);
    bool decodes = true;
    try {
      LiveRecord r = LiveRecord::fromJSON(j);
      // The only case that decodes is the one with a null message, which is why the message is
      // checked here.
      if (c.decodes) {
        EXPECT_FALSE(r.message) << c.name;
      }
    } catch (const std::exception&) {
      decodes = false;
    }
    EXPECT_EQ(decodes, c.decodes) << c.name;
  }
}

// Two records can be equal and still differ in directory, pid, tty or start, so == cannot be used
// to notice a change in those.
TEST(LiveRecord, EqualityComparesOnlySevenFields) {
  LiveRecord a = LiveRecord::fromJSON(liveJSON());
  LiveRecord b = a;
  b.cwd = "/elsewhere";
  b.projectName = "other";
  b.claudePid = 1;
  b.tty = std::nullopt;
  b.startedAt = std::nullopt;
  b.workingSince = at("2026-03-01T14:01:00Z");
  EXPECT_EQ(a, b);
  // One field is changed at a time, each on a fresh copy, so a field missing from the comparison
  // shows up by itself.
  for (auto change : std::vector<std::function<void(LiveRecord&)>>{
           [](LiveRecord& r) { r.state = LiveState::working; },
           [](LiveRecord& r) { r.updatedAt += std::chrono::seconds{1}; },
           [](LiveRecord& r) { r.message = std::nullopt; }, [](LiveRecord& r) { r.projectPath = "/q"; },
           [](LiveRecord& r) { r.endedAt = r.updatedAt; }, [](LiveRecord& r) { r.wrapUpDoneAt = r.updatedAt; },
           [](LiveRecord& r) { r.sessionId = "x"; }}) {
    LiveRecord c = a;
    change(c);
    EXPECT_FALSE(a == c);
  }
}

namespace {

// Every list has at least one entry and the phase is set, so a part dropped while decoding can be
// told from one that was empty all along.
Json statusJSON() {
  return Json::parse(R"({"projectName":"app","projectPath":"/p/app","title":"Import","phase":"active",
    "progress":40,"nextSteps":["a","b"],"done":[{"text":"x","date":"2026-03-01T10:00:00Z"}],
    "waitingFor":"Review","todos":[{"id":1,"text":"t","state":"open","important":false,
    "updatedAt":"2026-03-01T10:00:00Z"}],"jobs":[{"id":"build","name":"Build","state":"running",
    "startedAt":"2026-03-01T10:00:00Z","updatedAt":"2026-03-01T10:00:00Z"}],
    "reports":[{"title":"R","date":"2026-03-01T10:00:00Z","file":"/r.md"}],"updatedAt":"2026-03-01T10:00:00Z"})");
}

}  // namespace

TEST(ProjectStatus, MinimalFileTakesDefaults) {
  auto s = ProjectStatus::fromJSON(Json::parse(R"({"projectName":"app","projectPath":"/p/app"})"));
  EXPECT_FALSE(s.title);
  EXPECT_FALSE(s.phase);
  EXPECT_FALSE(s.progress);
  EXPECT_TRUE(s.nextSteps.empty() && s.done.empty() && s.todos.empty() && s.jobs.empty() && s.reports.empty());
  // A missing date becomes the first day of year 1, which sorts before any real one.
  EXPECT_EQ(s.updatedAt, distantPast());
  EXPECT_EQ(Dates::toISO8601(s.updatedAt), "0001-01-01T00:00:00Z");
}

TEST(ProjectStatus, DecodingIsForgivingOnlyInPart) {
  // `fails` means that decoding throws and nothing is left; the names starting with `no` mean that
  // this one part is lost and the rest survives.
  enum Outcome { fails, keeps, noPhase, noTodos, noJobs, noReports };
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    Outcome outcome;
  };
  const Case cases[] = {
      {"unknown phase word", [](Json& j) { j["phase"] = "paused"; }, noPhase},
      {"phase as number", [](Json& j) { j["phase"] = 3; }, noPhase},
      {"fractional progress", [](Json& j) { j["progress"] = 42.5; }, fails},
      {"progress as text", [](Json& j) { j["progress"] = "42"; }, fails},
      {"title as number", [](Json& j) { j["title"] = 1; }, fails},
      {"nextSteps as text", [](Json& j) { j["nextSteps"] = "a"; }, fails},
      {"step that is a number", [](Json& j) { j["nextSteps"][1] = 2; }, fails},
      {"done entry without date", [](Json& j) { j["done"][0].erase("date"); }, fails},
      {"note as list", [](Json& j) { j["note"] = Json::array(); }, fails},
      {"updatedAt fractional", [](Json& j) { j["updatedAt"] = "2026-03-01T10:00:00.1Z"; }, fails},
      {"no projectPath", [](Json& j) { j.erase("projectPath"); }, fails},
      {"null lists",
       [](Json& j) {
         j["nextSteps"] = nullptr;
         j["done"] = nullptr;
       },
       keeps},
      {"todo without text", [](Json& j) { j["todos"][0].erase("text"); }, noTodos},
      {"todos as object", [](Json& j) { j["todos"] = Json::object(); }, noTodos},
      {"job without startedAt", [](Json& j) { j["jobs"][0].erase("startedAt"); }, noJobs},
      {"job state unknown", [](Json& j) { j["jobs"][0]["state"] = "paused"; }, noJobs},
      {"report without file", [](Json& j) { j["reports"][0].erase("file"); }, noReports},
      {"unknown key", [](Json& j) { j["colour"] = "red"; }, keeps},
  };
  for (const auto& c : cases) {
    Json j = statusJSON();
    c.change(j);
    std::optional<ProjectStatus> s;
    try {
      // If this throws, `s` stays empty, which is how the checks below recognise a failure.
      s = ProjectStatus::fromJSON(j);
    } catch (const std::exception&) {
    }
    if (c.outcome == fails) {
      EXPECT_FALSE(s) << c.name;
      continue;
    }
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->phase.has_value(), c.outcome != noPhase) << c.name;
    EXPECT_EQ(s->todos.empty(), c.outcome == noTodos) << c.name;
    EXPECT_EQ(s->jobs.empty(), c.outcome == noJobs) << c.name;
    EXPECT_EQ(s->reports.empty(), c.outcome == noReports) << c.name;
    EXPECT_EQ(s->title, "Import") << c.name;
  }
}

TEST(ProjectStatus, EncodesListsAlwaysAndOptionalsOnlyWhenPresent) {
  ProjectStatus s(ProjectRef{"app", "/p/app"}, Date{});
  Json j = s.toJSON();
  // Empty lists are written as [], unlike unset optional values, whose keys are missing
  // altogether.
  for (const char* key : {"nextSteps", "done", "todos", "jobs", "reports"}) EXPECT_EQ(j[key], Json::array()) << key;
  for (const char* key : {"title", "phase", "progress", "waitingFor", "userAction", "note"})
    EXPECT_FALSE(j.contains(key)) << key;
  ProjectStatus full = ProjectStatus::fromJSON(statusJSON());
  EXPECT_EQ(ProjectStatus::fromJSON(full.toJSON()), full);
  EXPECT_EQ(full.toJSON()["phase"], "active");
}

TEST(WorkItems, TodoItemDecodingRules) {
  auto decode = [](const char* text) { return TodoItem::fromJSON(Json::parse(text)); };
  // An unknown word, a number and null all read as open. The same object also lacks `important`
  // and `updatedAt`, which become false and the distant past.
  for (const char* state : {R"("paused")", "3", "null"}) {
    auto item = decode((std::string(R"({"id":1,"text":"a","state":)") + state + "}").c_str());
    EXPECT_EQ(item.state, TodoState::open) << state;
    EXPECT_FALSE(item.important);
    EXPECT_EQ(item.updatedAt, distantPast());
  }
  EXPECT_THROW(decode(R"({"id":1})"), std::exception);
  // Only the state is forgiving: a wrong type for `important` or a fractional id throws, as does a
  // missing text.
  EXPECT_THROW(decode(R"({"id":1,"text":"a","important":"yes"})"), std::exception);
  EXPECT_THROW(decode(R"({"id":1.5,"text":"a"})"), std::exception);
  Json written = TodoItem(1, "a", TodoState::open, false, Date{}).toJSON();
  // The keys are id, text, state, important and updatedAt; `important` is written even when it is
  // false.
  EXPECT_EQ(written.size(), 5u);
  EXPECT_EQ(written["important"], false);
}

TEST(WorkItems, TodoItemConstructorNormalises) {
  struct Case {
    const char* in;
    const char* text;
    bool important;
  };
  // The text is trimmed, a leading "!" is taken off and sets the flag, and the rest is trimmed
  // again: "\n! urgent  " becomes "! urgent", then " urgent", then "urgent". The mark counts only
  // at the start, and alone it leaves an empty but important item. Trimming includes no-break and
  // em spaces.
  const Case cases[] = {{"  plain \n", "plain", false},
                        {"\n! urgent  ", "urgent", true},
                        {"!", "", true},
                        {"a ! b", "a ! b", false},
                        {"!\u00a0x\u2003", "x", true}};
  for (const auto& c : cases) {
    // The flag is passed as false throughout, so a true result can come only from the mark in the
    // text.
    TodoItem item(1, c.in, TodoState::open, false, Date{});
    EXPECT_EQ(item.text, c.text) << c.in;
    EXPECT_EQ(item.important, c.important) << c.in;
  }
}

TEST(WorkItems, JobWithoutOptionalsRoundTripsWithoutThoseKeys) {
  Json j = Json::parse(R"({"id":"build","name":"Build","state":"done","startedAt":"2026-03-01T10:00:00Z",
    "updatedAt":"2026-03-01T10:04:00Z"})");
  JobItem job = JobItem::fromJSON(j);
  EXPECT_FALSE(job.current || job.total || job.label || job.finishedAt);
  EXPECT_EQ(job.toJSON(), j);
  // JSON has no way to write infinity, so encoding throws instead of storing something that would
  // read back differently.
  job.current = std::numeric_limits<double>::infinity();
  EXPECT_THROW(job.toJSON(), std::exception);
}

TEST(ClaudeSession, DerivedValues) {
  // Times are milliseconds since 1970 and may be written as floating point: 1.7e12 is
  // 1700000000000 ms, or 2023-11-14T22:13:20Z. The status is compared exactly, so "Busy" is not
  // busy, and an empty bridge id gives no address.
  auto s = ClaudeSession::fromJSON(Json::parse(
      R"({"pid":26429,"sessionId":"abc","cwd":"/w","status":"Busy","statusUpdatedAt":1.7e12,
          "updatedAt":1797082865492,"startedAt":1797082865337,"bridgeSessionId":"","peerFeatures":["x"]})"));
  EXPECT_FALSE(s.isBusy());
  EXPECT_EQ(Dates::toMilliseconds(*s.statusDate()), 1700000000000);
  EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(*s.statusDate()), at("2023-11-14T22:13:20Z"));
  EXPECT_EQ(Dates::toMilliseconds(*s.startDate()), 1797082865337);
  EXPECT_FALSE(s.remoteURL());

  s.status = "busy";
  // Without its own time the status is dated by updatedAt; once that is gone too, there is no
  // date.
  s.statusUpdatedAt.reset();
  EXPECT_TRUE(s.isBusy());
  EXPECT_EQ(Dates::toMilliseconds(*s.statusDate()), 1797082865492);
  s.updatedAt.reset();
  EXPECT_FALSE(s.statusDate());

  s.bridgeSessionId = "session_01AB";
  EXPECT_EQ(s.remoteURL(), "https://claude.ai/code/session_01AB");
  // An id with a blank in it gives no address at all; it is not escaped into one.
  s.bridgeSessionId = "has blank";
  EXPECT_FALSE(s.remoteURL());
}

TEST(ClaudeSession, DecodesEveryRealRegistrySnapshot) {
  int count = 0;
  for (const char* run : {"apikey-run", "oauth-run"}) {
    auto dir = test::fixture(std::filesystem::path("claude-code-2.1.346") / run / "sessions");
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".json") continue;
      auto json = JSONIO::readJSON(entry.path());
      ASSERT_TRUE(json) << entry.path();
      // Not wrapped in a try: a snapshot that cannot be decoded throws and so fails the test.
      auto s = ClaudeSession::fromJSON(*json);
      EXPECT_GT(s.pid, 0);
      EXPECT_EQ(s.kind, "interactive");
      EXPECT_TRUE(s.statusDate());
      ++count;
    }
  }
  // Without the count, a folder with no JSON files would pass unnoticed. The number has to be
  // raised when snapshots are added.
  EXPECT_EQ(count, 26);
}

// The real registry while the start-up dialog and the Bash permission prompt were open, and while idle.
TEST(ClaudeSession, RealEntriesTellThePermissionPromptFromAnotherQuestion) {
  // Throws on an unreadable file, because the ASSERT macros of GoogleTest work only in functions
  // that return void and this one returns a session.
  auto read = [](const char* file) {
    auto path = test::fixture(std::filesystem::path("claude-code-2.1.346/apikey-run/sessions") / file);
    auto json = JSONIO::readJSON(path);
    if (!json) throw std::runtime_error("unreadable " + path.string());
    return ClaudeSession::fromJSON(*json);
  };
  auto dialog = read("0001-1797082865727-26429.json");
  EXPECT_EQ(dialog.currentWait(), "dialog open");
  // The two questions exclude each other here: a wait is either the permission prompt or an open
  // question whose text is handed on, as the next recording shows from the other side.
  EXPECT_FALSE(waitsForPermission(dialog.currentWait()));
  EXPECT_EQ(openQuestion(dialog.currentWait()), "dialog open");

  auto prompt = read("0006-1797082881431-26429.json");
  EXPECT_TRUE(waitsForPermission(prompt.currentWait()));
  EXPECT_FALSE(openQuestion(prompt.currentWait()));

  auto idle = read("0002-1797082870799-26429.json");
  EXPECT_FALSE(idle.currentWait());
  idle.waitingFor = "permission prompt";  // a word left over outside "waiting" counts for nothing
  EXPECT_FALSE(idle.currentWait());
}

TEST(ClaudeSession, RejectsBadRequiredValues) {
  // 3000000000 is above 2147483647, the largest signed 32-bit number. `startedAt` may be absent,
  // but as text it fails the whole entry, and so does a list in place of the object.
  for (const char* text : {R"({"pid":"1","sessionId":"a","cwd":"/"})", R"({"pid":1,"cwd":"/"})",
                           R"({"pid":3000000000,"sessionId":"a","cwd":"/"})",
                           R"({"pid":1,"sessionId":"a","cwd":"/","startedAt":"soon"})", "[1]"})
    EXPECT_THROW(ClaudeSession::fromJSON(Json::parse(text)), std::exception) << text;
}
