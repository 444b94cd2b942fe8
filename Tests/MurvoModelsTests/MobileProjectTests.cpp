/*
 * Checks the records that describe a project and its sessions, to-dos, jobs and links on the wire.
 * Small JSON documents for the parts are assembled by projectDocument() into one full project,
 * which tests decode as it is or alter first. An unfamiliar project or session state is tolerated,
 * while one in a to-do or job fails everything. Records built in code show what is written for
 * empty, non-finite or badly encoded values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "MurvoModels/MobileProject.hpp"
#include "MurvoModelsTests/WireChecks.hpp"

namespace murvo {
namespace {

using nlohmann::json;

const json sessionDocument = json::parse(R"({
  "id": "sess-1", "state": "permission", "since": 760000000.5, "started": 759990000,
  "contextPercent": 42.5, "model": "opus", "remoteURL": "https://claude.ai/code/x",
  "message": "Claude needs your permission", "ending": "documenting", "compactQueued": true
})");

const json todoDocument = json::parse(R"({"id": 3, "text": "Ship it", "state": "active", "important": true})");

const json jobDocument = json::parse(R"({
  "id": "build", "name": "Nightly build", "state": "running", "fraction": 0.25, "count": "3/12",
  "label": "compiling", "updatedAt": 760000100.125
})");

const json linkDocument = json::parse(R"({"label": "PR #12", "url": "https://example.org/pr/12"})");

// Returns a new document on each call, so a test can alter its copy without affecting the others.
// The parts are inserted as arrays of one, which makes index 0 valid in each of these lists.
json projectDocument() {
  json project = json::parse(R"({
    "id": "srv-5D7C:/home/me/app", "name": "app", "state": "waitingUser", "title": "Release",
    "hint": "Answer the question", "waitingFor": "review", "nextSteps": ["tag", "publish"],
    "progress": 80, "lastActivity": 760000200, "profile": "fast", "hasHistory": true,
    "needsStatus": false, "machine": "srv-5D7C"
  })");
  project["links"] = json::array({linkDocument});
  project["todos"] = json::array({todoDocument});
  project["jobs"] = json::array({jobDocument});
  project["sessions"] = json::array({sessionDocument});
  return project;
}

TEST(MobileProjectRecords, EachRecordKnowsItsRequiredAndOptionalKeys) {
  test::expectKeys<MobileSession>(
      sessionDocument, {"id", "state"},
      {"since", "started", "contextPercent", "model", "remoteURL", "message", "ending", "compactQueued"});
  test::expectKeys<MobileTodo>(todoDocument, {"id", "text", "state", "important"}, {});
  test::expectKeys<MobileJob>(jobDocument, {"id", "name", "state", "updatedAt"}, {"fraction", "count", "label"});
  test::expectKeys<MobileLink>(linkDocument, {"label", "url"}, {});
  test::expectKeys<MobileProject>(
      projectDocument(), {"id", "name", "state", "nextSteps", "links", "todos", "jobs", "sessions"},
      {"title", "hint", "waitingFor", "progress", "lastActivity", "profile", "hasHistory", "needsStatus", "machine"});
}

TEST(MobileProjectRecords, HandWrittenProjectDecodesToItsValues) {
  const auto project = MobileProject::fromJSON(projectDocument());
  EXPECT_EQ(project.id, "srv-5D7C:/home/me/app");
  EXPECT_EQ(project.state, MobileState::waitingUser);
  EXPECT_EQ(project.nextSteps, (std::vector<std::string>{"tag", "publish"}));
  EXPECT_EQ(project.progress, 80);
  EXPECT_EQ(project.lastActivity, MobileDate::sinceReference(760000200));
  EXPECT_EQ(project.needsStatus, false);
  // Ends the test here if the length is wrong, because indexing an empty vector below would be
  // undefined behaviour.
  ASSERT_EQ(project.sessions.size(), 1u);
  const auto& session = project.sessions[0];
  EXPECT_EQ(session.state, MobileState::permission);
  EXPECT_EQ(session.since, MobileDate::sinceReference(760000000.5));
  EXPECT_EQ(session.contextPercent, 42.5);
  EXPECT_EQ(session.compactQueued, true);
  EXPECT_EQ(project.todos, (std::vector<MobileTodo>{{3, "Ship it", MobileTodo::State::active, true}}));
  EXPECT_EQ(project.jobs[0].state, MobileJob::State::running);
  EXPECT_EQ(project.jobs[0].updatedAt, MobileDate::sinceReference(760000100.125));
  EXPECT_EQ(project.links, (std::vector<MobileLink>{{"PR #12", "https://example.org/pr/12"}}));
}

TEST(MobileProjectRecords, InitialisedProjectWritesEmptyListsAndNoOptionalKeys) {
  EXPECT_EQ(MobileProject("/p", "p", MobileState::paused).toJSON(),
            json::parse(R"({"id":"/p","name":"p","state":"paused","nextSteps":[],"links":[],"todos":[],
                            "jobs":[],"sessions":[]})"));
  EXPECT_EQ(MobileSession("s", MobileState::working).toJSON(), json::parse(R"({"id":"s","state":"working"})"));
}

// An unknown text falls back to paused, and the rest of the record is still read. The fallback
// belongs to decoding the record: fromRawValue itself returns nullopt for Working, since names are
// case-sensitive.
TEST(MobileProjectRecords, UnknownProjectOrSessionStateReadsAsPaused) {
  auto document = projectDocument();
  document["state"] = "sleeping";
  document["sessions"][0]["state"] = "Working";
  const auto project = MobileProject::fromJSON(document);
  EXPECT_EQ(project.state, MobileState::paused);
  EXPECT_EQ(project.sessions[0].state, MobileState::paused);
  EXPECT_EQ(project.sessions[0].model, "opus");
  EXPECT_EQ(fromRawValue<MobileState>("Working"), std::nullopt);
  EXPECT_EQ(fromRawValue<MobileState>("working"), MobileState::working);

  // The fallback covers only texts; a number in place of the state is still an error.
  document["state"] = 2;
  EXPECT_THROW(MobileProject::fromJSON(document), DecodingError);
}

// These states have no fallback, and the error from a nested record is passed on upwards, so one
// bad to-do or job loses the whole project.
TEST(MobileProjectRecords, UnknownTodoOrJobStateFailsTheProject) {
  auto badTodo = projectDocument();
  badTodo["todos"][0]["state"] = "blocked";
  EXPECT_THROW(MobileProject::fromJSON(badTodo), DecodingError);
  auto badJob = projectDocument();
  badJob["jobs"][0]["state"] = "Running";
  EXPECT_THROW(MobileProject::fromJSON(badJob), DecodingError);
}

// A smaller value means more urgent, so std::min picks the more pressing state: of working and
// permission it gives permission. Reordering the enumerators changes such results, and
// mobileStateAllCases has to list them in the same order.
TEST(MobileProjectRecords, StatesAreOrderedByUrgency) {
  EXPECT_TRUE(std::is_sorted(mobileStateAllCases.begin(), mobileStateAllCases.end()));
  EXPECT_LT(MobileState::permission, MobileState::waitingUser);
  EXPECT_LT(MobileState::waitingUser, MobileState::working);
  EXPECT_LT(MobileState::working, MobileState::waitingExternal);
  EXPECT_LT(MobileState::waitingExternal, MobileState::paused);
  EXPECT_LT(MobileState::paused, MobileState::done);
  EXPECT_EQ(std::min(MobileState::working, MobileState::permission), MobileState::permission);
  std::vector<std::string_view> names;
  for (const auto state : mobileStateAllCases) names.push_back(rawValue(state));
  EXPECT_EQ(names, (std::vector<std::string_view>{"permission", "waitingUser", "working", "waitingExternal", "paused",
                                                  "done"}));
}

TEST(MobileProjectRecords, EqualityComparesEveryField) {
  auto first = MobileSession::fromJSON(sessionDocument);
  auto second = first;
  EXPECT_EQ(first, second);
  first.contextPercent = 42.0;
  second.contextPercent = 43.0;
  EXPECT_NE(first, second);
  // Three insertions leave two links, since the repeated pair has to hash alike as well as compare
  // equal.
  const std::unordered_set<MobileLink> links{{"a", "u"}, {"a", "u"}, {"b", "u"}};
  EXPECT_EQ(links.size(), 2u);
}

TEST(MobileProjectRecords, NonFiniteNumbersAreLeftOutOrClamped) {
  // JSON has no NaN or infinity, and nlohmann writes them as null. Optional fields with such
  // values are therefore dropped, as if never set.
  MobileSession session("s", MobileState::working);
  session.contextPercent = std::numeric_limits<double>::quiet_NaN();
  session.since = MobileDate::sinceReference(std::numeric_limits<double>::infinity());
  EXPECT_EQ(session.toJSON(), json::parse(R"({"id":"s","state":"working"})"));

  MobileJob job{"j",
                "job",
                MobileJob::State::failed,
                std::numeric_limits<double>::infinity(),
                {},
                {},
                MobileDate::sinceReference(std::nan(""))};
  const auto written = job.toJSON();
  EXPECT_FALSE(written.contains("fraction"));
  // updatedAt is required, so dropping it would make the job unreadable; a NaN time becomes 0
  // instead, the start of 2001.
  EXPECT_EQ(written["updatedAt"], 0.0);
  // Goes through text because a json value in memory can hold a NaN that dump() would turn into
  // null.
  EXPECT_NO_THROW(MobileJob::fromJSON(json::parse(written.dump())));
}

TEST(MobileProjectRecords, TextThatIsNotUTF8StillEncodes) {
  MobileSession session("s", MobileState::permission);
  // Neither 0xff nor 0xfe can occur in UTF-8. By default nlohmann's dump() throws on such bytes,
  // so encode has to replace them: each turns into one U+FFFD, the bytes EF BF BD.
  session.message = std::string("Allow \xff\xfe?");
  const auto text = encode(session);
  EXPECT_EQ(decode<MobileSession>(text).message, "Allow \xEF\xBF\xBD\xEF\xBF\xBD?");
}

}  // namespace
}  // namespace murvo
