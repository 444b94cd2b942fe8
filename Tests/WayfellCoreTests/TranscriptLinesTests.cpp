/*
 * Checks how single JSON transcript lines turn into figures per day, project and session, and that
 * two JSON readers extract the same fields. Small builders make event, prompt and reply lines as
 * ordered JSON, because the processor judges a line by its first bytes before reading the rest.
 * The tests feed these lines into a fixture whose processor writes to an index and carries the
 * last event time and last message id along in a state object. That carried state makes the order
 * of the feeds part of what is tested, so independent scenarios start with a fresh fixture.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Support/ScopedTimeZone.hpp"
#include "WayfellCore/TranscriptIndex.hpp"
#include "WayfellCore/TranscriptLines.hpp"

namespace murvo {
namespace {

using namespace std::chrono;
using Line = nlohmann::ordered_json;

// Lies one level below the project on purpose: with /home/ada/code as the processor's root,
// figures for demo/src must be filed under demo, the first folder below that root.
const std::string linesCwd = "/home/ada/code/demo/src";
const std::string projectPath = "/home/ada/code/demo";
// The builders stamp this date into their timestamps, so a test that needs another day overwrites
// the field or sets a time zone that shifts it.
const std::string day = "2026-03-04";

// A transcript line in Claude Code's compact form, "type" near the start.
Line eventLine(const std::string& type, const std::string& time, const std::optional<std::string>& session = "s1") {
  // Ordered JSON writes keys in insertion order, so the type stays near the front however much a
  // caller appends later.
  Line line = {{"parentUuid", nullptr}, {"type", type}, {"timestamp", "2026-03-04T" + time}, {"cwd", linesCwd}};
  if (session) line["sessionId"] = *session;
  return line;
}

// The message goes behind the fields of eventLine, so even very long content leaves type, time and
// folder at the front. The isMeta key is written only when it is true.
Line userLineAt(const std::string& time, const Line& content, bool meta = false) {
  Line line = eventLine("user", time);
  line["message"] = {{"role", "user"}, {"content", content}};
  if (meta) line["isMeta"] = true;
  return line;
}

// Puts the message ahead of the type, unlike the user lines, so the assistant marker stands
// further back and is still found while the message is short. A missing id leaves the key out
// instead of writing null. The four token figures add up to a model's total, for example 10 + 1 +
// 100 + 1000 = 1111.
Line assistantLine(const std::string& time, const std::optional<std::string>& id, const std::string& model,
                   std::int64_t input, std::int64_t output, std::int64_t cacheRead = 0, std::int64_t cacheCreate = 0) {
  Line message = {{"model", model}};
  if (id) message["id"] = *id;
  message["type"] = "message";
  message["role"] = "assistant";
  message["usage"] = {{"input_tokens", input},
                      {"output_tokens", output},
                      {"cache_read_input_tokens", cacheRead},
                      {"cache_creation_input_tokens", cacheCreate}};
  message["content"] = Line::array({{{"type", "text"}, {"text", "ok"}}});
  Line line = {{"parentUuid", "p"}, {"message", message}, {"type", "assistant"}, {"timestamp", "2026-03-04T" + time},
               {"cwd", linesCwd},   {"sessionId", "s1"}};
  return line;
}

// One processor run with its accumulated results. The zone is the first member, so it is set
// before the others are built and destroyed after them. Feeds share state and index, so a second
// independent scenario needs a second object.
struct Indexing {
  test::ScopedTimeZone zone{"UTC"};
  LineProcessor processor{{"/home/ada/code"}};
  TranscriptIndexData index;
  TranscriptFileState state;

  // The dumped text is a temporary that lives until the whole expression ends, so the view stays
  // valid during the call.
  void feed(const Line& line) { feed(std::string_view(line.dump())); }
  void feed(std::string_view line) { processor.consume(line, state, index); }
  // Without this overload a string literal would convert equally well to a JSON value and to a
  // string view, and the call would be ambiguous.
  void feed(const char* line) { feed(std::string_view(line)); }
  // Uses at() so that a day or project that was not recorded throws and fails the test, where
  // operator[] would quietly insert an empty statistic.
  const ProjectDayStat& stat(const std::string& key = day) { return index.days.at(key).at(projectPath); }
  // Lists the marked minutes of a local day in ascending order, counted from midnight: 10:00 is 10
  // * 60 = 600, and 1439 is the last possible value.
  std::vector<int> minutes(const std::string& key = day) {
    std::vector<int> set;
    for (int m = 0; m < 1440; ++m)
      if (stat(key).isMinuteSet(m)) set.push_back(m);
    return set;
  }
};

// The limit is inclusive: 10:00:00 to 10:10:00 is exactly 600 seconds and marks all eleven minutes
// from 600 to 610. One second more counts as a break, and only the two end points are marked.
TEST(LineProcessor, FillsGapsOfUpTo600Seconds) {
  Indexing run;
  run.feed(eventLine("user", "10:00:00Z"));
  run.feed(eventLine("user", "10:10:00Z"));
  EXPECT_EQ(run.minutes(), (std::vector<int>{600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610}));

  Indexing apart;
  apart.feed(eventLine("user", "10:00:00Z"));
  apart.feed(eventLine("user", "10:10:01Z"));
  EXPECT_EQ(apart.minutes(), (std::vector<int>{600, 610}));
}

// The walk starts at the previous event and advances by 60 seconds while it has not passed the new
// one. From 10:00:30 it visits 10:01:30 and 10:02:30; 10:03:30 would lie behind 10:03:10, so
// minute 603 stays unmarked until an event of equal time marks it directly.
TEST(LineProcessor, WalksInSteps) {
  Indexing run;
  run.feed(eventLine("user", "10:00:30Z"));
  run.feed(eventLine("user", "10:03:10Z"));
  EXPECT_EQ(run.minutes(), (std::vector<int>{600, 601, 602}));
  // An earlier or equal event marks only its own minute and keeps the last event time.
  run.feed(eventLine("user", "09:00:00.250Z"));
  run.feed(eventLine("user", "10:03:10Z"));
  EXPECT_EQ(run.minutes(), (std::vector<int>{540, 600, 601, 602, 603}));
  EXPECT_EQ(run.state.lastEvent, LineProcessor::parseDate("2026-03-04T10:03:10Z"));
  // The session's range follows the earliest and latest time seen, so a late-arriving older line
  // moves its start back although the walk's last event stays put.
  EXPECT_EQ(run.index.sessions.at("s1").first, LineProcessor::parseDate("2026-03-04T09:00:00.250Z"));
  EXPECT_EQ(run.index.sessions.at("s1").last, LineProcessor::parseDate("2026-03-04T10:03:10Z"));
}

TEST(LineProcessor, WalkAcrossMidnightMarksBothDays) {
  Indexing run;
  Line late = eventLine("user", "23:58:40Z");
  Line early = eventLine("user", "00:01:20Z");
  // The builder can only stamp 4 March, so the date is replaced afterwards; assigning to an
  // existing key keeps its place in the line.
  early["timestamp"] = "2026-03-05T00:01:20Z";
  run.feed(late);
  run.feed(early);
  EXPECT_EQ(run.minutes(), (std::vector<int>{1438, 1439}));
  // The steps are 23:58:40, 23:59:40 and 00:00:40. The next, 00:01:40, is past 00:01:20, so minute
  // 1 is not marked.
  EXPECT_EQ(run.minutes("2026-03-05"), (std::vector<int>{0}));
  EXPECT_EQ(run.stat("2026-03-05").sessions, (std::vector<std::string>{"s1"}));
  EXPECT_EQ(run.stat().sessions, (std::vector<std::string>{"s1"}));
}

TEST(LineProcessor, PromptsAndRepliesJustAfterMidnightCountOnTheirOwnDay) {
  // Berlin: local midnight of 5 March is 23:00 UTC on the 4th. The walk of the first line after it
  // starts at 23:59:40 and takes no step past midnight: the new day has no statistic of its own yet.
  struct Case {
    const char* name;
    std::vector<Line> lines;
  };
  const Line before = userLineAt("22:58:00Z", "Fix the bug");
  const Line beforeReply = assistantLine("22:59:40Z", "m1", "claude-opus-4-5", 10, 1, 100, 1000);
  // Both orders matter because either a prompt or a reply may be the first line of the new day and
  // has to create its statistic. The second reply repeats the id m2 and must not be counted again.
  const std::vector<Case> cases = {
      {"a prompt first",
       {before, beforeReply, userLineAt("23:00:10Z", "And the test"),
        assistantLine("23:00:40Z", "m2", "claude-opus-4-5", 20, 2, 200, 2000),
        assistantLine("23:00:50Z", "m2", "claude-opus-4-5", 20, 2, 200, 2000)}},
      {"a reply first",
       {before, beforeReply, assistantLine("23:00:10Z", "m2", "claude-opus-4-5", 20, 2, 200, 2000),
        assistantLine("23:00:20Z", "m2", "claude-opus-4-5", 20, 2, 200, 2000),
        userLineAt("23:00:50Z", "And the test")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Indexing run;
    // Declared after the fixture, so it overrides the fixture's UTC zone and is destroyed before
    // it, undoing the two settings in reverse order.
    test::ScopedTimeZone berlin("Europe/Berlin");
    for (const Line& line : c.lines) run.feed(line);
    const ProjectDayStat& first = run.stat("2026-03-04");
    const ProjectDayStat& second = run.stat("2026-03-05");
    EXPECT_EQ(first.prompts, 1);
    EXPECT_EQ(second.prompts, 1);
    EXPECT_EQ((std::vector{first.inputTokens, first.outputTokens, first.cacheRead, first.cacheCreate}),
              (std::vector<std::int64_t>{10, 1, 100, 1000}));
    EXPECT_EQ((std::vector{second.inputTokens, second.outputTokens, second.cacheRead, second.cacheCreate}),
              (std::vector<std::int64_t>{20, 2, 200, 2000}));
    // The total covers all four kinds of token, 20 + 2 + 200 + 2000, and counts the repeated reply
    // once.
    EXPECT_EQ(second.byModel, (std::map<std::string, std::int64_t>{{"Opus", 2222}}));
    // The minutes are those of the walk alone.
    EXPECT_EQ(run.minutes("2026-03-04"), (std::vector<int>{1438, 1439}));
    // Minute 0 comes from the walk between two lines after midnight, which starts at 23:00:10 UTC,
    // 00:00:10 in Berlin.
    EXPECT_EQ(run.minutes("2026-03-05"), (std::vector<int>{0}));
  }
}

TEST(LineProcessor, LocalDaysFollowTheTimeZone) {
  Indexing run;
  test::ScopedTimeZone berlin("Europe/Berlin");
  run.feed(eventLine("user", "23:30:00Z"));
  // Berlin is one hour ahead of UTC in early March, so 23:30 UTC on the 4th is 00:30 on the 5th,
  // minute 30.
  EXPECT_EQ(run.minutes("2026-03-05"), (std::vector<int>{30}));
  EXPECT_EQ(TranscriptIndex::dayKey(sys_days(2026y / 3 / 4) + 23h + 30min), "2026-03-05");
  // 29 March 2026: clocks go from 02:00 to 03:00 local time (01:00 UTC).
  Line spring = eventLine("user", "01:00:00Z");
  spring["timestamp"] = "2026-03-29T01:00:00Z";
  run.feed(spring);
  // At that instant the offset has just become two hours, so 01:00 UTC is 03:00 local time, 3 * 60
  // = 180. The winter offset would give 120.
  EXPECT_EQ(run.minutes("2026-03-29"), (std::vector<int>{180}));
}

// Only the id of the directly preceding reply is remembered. Repeats in a row keep the figures of
// the first one, so the output stays at 1 rather than growing to 2 or 3. Once m2 has come between,
// m1 counts anew with 4, and replies without an id count each time and clear the remembered id.
TEST(LineProcessor, CountsARepeatedMessageIdOnce) {
  Indexing run;
  run.feed(assistantLine("10:00:00Z", "m1", "claude-opus-4-1", 10, 1));
  run.feed(assistantLine("10:00:01Z", "m1", "claude-opus-4-1", 10, 2));
  run.feed(assistantLine("10:00:02Z", "m1", "claude-opus-4-1", 10, 3));
  EXPECT_EQ(run.stat().outputTokens, 1);
  run.feed(assistantLine("10:00:03Z", "m2", "claude-opus-4-1", 1, 1));
  run.feed(assistantLine("10:00:04Z", "m1", "claude-opus-4-1", 10, 4));
  run.feed(assistantLine("10:00:05Z", std::nullopt, "claude-opus-4-1", 1, 1));
  run.feed(assistantLine("10:00:06Z", std::nullopt, "claude-opus-4-1", 1, 1));
  EXPECT_EQ(run.stat().outputTokens, 1 + 1 + 4 + 1 + 1);
  EXPECT_EQ(run.state.lastMessageId, std::nullopt);
}

// Traces odd replies through the totals. The synthetic model adds no tokens, yet its id is
// remembered. A reply with zero tokens creates no model entry, and a missing model is filed under
// a question mark.
TEST(LineProcessor, CountsTokensPerModelDayAndSession) {
  Indexing run;
  run.feed(assistantLine("10:00:00Z", "a", "claude-sonnet-4-5", 100, 20, 300, 40));
  run.feed(assistantLine("10:00:01Z", "b", "<synthetic>", 5, 5));
  EXPECT_EQ(run.state.lastMessageId, "b");
  run.feed(assistantLine("10:00:02Z", "c", "claude-haiku", 0, 0));
  Line noModel = assistantLine("10:00:03Z", "d", "x", 1, 2);
  noModel["message"].erase("model");
  run.feed(noModel);
  Line odd = assistantLine("10:00:04Z", "e", "Claude-OPUS", 1, 0);
  // A fractional count is cut to 2, not rounded to 3, and the count given as a string in the next
  // line is taken as 0. That leaves Opus with 2 tokens.
  odd["message"]["usage"]["output_tokens"] = 2.9;
  odd["message"]["usage"]["input_tokens"] = "7";
  run.feed(odd);

  const auto& stat = run.stat();
  EXPECT_EQ(stat.inputTokens, 101);
  EXPECT_EQ(stat.outputTokens, 24);
  EXPECT_EQ(stat.cacheRead, 300);
  EXPECT_EQ(stat.cacheCreate, 40);
  EXPECT_EQ(stat.byModel, (std::map<std::string, std::int64_t>{{"Sonnet", 460}, {"?", 3}, {"Opus", 2}}));
  const auto& session = run.index.sessions.at("s1");
  // The sum of the model entries: 460 + 3 + 2. The ten synthetic tokens are absent here too.
  EXPECT_EQ(session.tokens, 465);
  EXPECT_EQ(session.outputTokens, 24);
  EXPECT_EQ(session.models, stat.byModel);
  EXPECT_EQ(session.path, projectPath);
  EXPECT_EQ(session.name, "demo");
}

// Covers two places where a count could overflow: converting 1e30 or the largest unsigned value to
// a signed 64-bit number, and adding further tokens to a total already at the maximum. Both must
// stop at INT64_MAX, since a wrapped sum would turn negative.
TEST(LineProcessor, HugeTokenCountsSaturate) {
  Indexing run;
  Line huge = assistantLine("10:00:00Z", "a", "opus", 1, 1);
  huge["message"]["usage"]["input_tokens"] = 1e30;
  huge["message"]["usage"]["output_tokens"] = std::numeric_limits<std::uint64_t>::max();
  run.feed(huge);
  run.feed(assistantLine("10:00:01Z", "b", "opus", INT64_MAX, 1));
  EXPECT_EQ(run.stat().inputTokens, INT64_MAX);
  EXPECT_EQ(run.stat().byModel.at("Opus"), INT64_MAX);
  EXPECT_EQ(run.index.sessions.at("s1").tokens, INT64_MAX);
}

TEST(LineProcessor, PromptRules) {
  struct Case {
    const char* name;
    Line line;
    int prompts;
  };
  // Text content counts unless it is command markup, a caveat or marked as meta. An array needs a
  // text element, one tool result vetoes it, an empty object is skipped, and an element that is no
  // object disqualifies the whole array.
  const std::vector<Case> cases = {
      {"plain text", userLineAt("10:00:00Z", "Fix the bug"), 1},
      {"command markup", userLineAt("10:00:00Z", "<command-name>/clear</command-name>"), 0},
      {"caveat", userLineAt("10:00:00Z", "Caveat: the messages below"), 0},
      {"meta", userLineAt("10:00:00Z", "Fix the bug", true), 0},
      {"text element", userLineAt("10:00:00Z", Line::array({{{"type", "text"}, {"text", "hi"}}, {{"type", "image"}}})),
       1},
      {"tool result",
       userLineAt("10:00:00Z", Line::array({{{"type", "text"}, {"text", "hi"}}, {{"type", "tool_result"}}})), 0},
      {"empty elements skipped", userLineAt("10:00:00Z", Line::array({Line::object(), {{"type", "text"}}})), 1},
      {"empty array", userLineAt("10:00:00Z", Line::array()), 0},
      {"not objects", userLineAt("10:00:00Z", Line::array({"text", {{"type", "text"}}})), 0},
      {"number content", userLineAt("10:00:00Z", 5), 0},
  };
  for (const auto& c : cases) {
    Indexing run;
    run.feed(c.line);
    EXPECT_EQ(run.stat().prompts, c.prompts) << c.name;
    // Activity is independent of the prompt rules: a line that is no prompt still marks its
    // minute.
    EXPECT_EQ(run.minutes(), (std::vector<int>{600})) << c.name;
  }
  Indexing noMessage;
  Line line = eventLine("user", "10:00:00Z");
  line["message"] = "Fix";
  noMessage.feed(line);
  EXPECT_EQ(noMessage.stat().prompts, 0);
}

// A cheap search for the type marker near the start of a line decides whether it is parsed at all.
// Lines that pass the search must still be one complete JSON object with a folder and a readable
// time.
TEST(LineProcessor, ClassifiesByTheHeadOfTheLine) {
  Indexing run;
  // The marker stands after the first 600 bytes: the line is ignored.
  Line late = {
      {"padding", std::string(600, 'x')}, {"type", "user"}, {"timestamp", "2026-03-04T10:00:00Z"}, {"cwd", linesCwd}};
  run.feed(late);
  // No marker: ignored even with all fields.
  run.feed(eventLine("system", "10:30:00Z"));
  run.feed(eventLine("user", "11:00:00Z"));
  // Not JSON, not an object, missing cwd, bad timestamp.
  run.feed(R"({"type":"user","timestamp":"2026-03-04T12:00:00Z","cwd":"/x")");
  // The marker text is present, so the head search alone would accept this line; parsing has to
  // reject it.
  run.feed(R"(["type":"user"])");
  run.feed(R"({"type":"user","timestamp":"2026-03-04T12:00:00Z"})");
  run.feed(R"({"type":"user","timestamp":"yesterday","cwd":"/x"})");
  run.feed(R"({"type":"user","timestamp":"2026-03-04T12:00:00Z","cwd":"/x"} trailing)");
  EXPECT_EQ(run.index.days.size(), 1u);
  EXPECT_EQ(run.minutes(), (std::vector<int>{660}));
}

// Beyond a size limit the time and folder are found by searching the bytes. The line then marks
// its minute, but its prompt and session are not recorded.
TEST(LineProcessor, OversizeUserLinesAreSearchedNotParsed) {
  Indexing run;
  Line line = userLineAt("10:00:00Z", std::string(400000, 'a'));
  std::string text = line.dump();
  text.back() = ',';  // no longer valid JSON: only the byte search can read it
  run.feed(std::string_view(text));
  EXPECT_EQ(run.minutes(), (std::vector<int>{600}));
  EXPECT_EQ(run.stat().prompts, 0);
  EXPECT_TRUE(run.stat().sessions.empty());
  EXPECT_TRUE(run.index.sessions.empty());

  // Without a folder there is no project to credit, so the byte search records nothing either.
  Indexing noCwd;
  Line bare = {{"type", "user"}, {"timestamp", "2026-03-04T10:00:00Z"}, {"pad", std::string(400000, 'a')}};
  noCwd.feed(bare);
  EXPECT_TRUE(noCwd.index.days.empty());
}

// Titles and costs may arrive before the first event of their session. They are held back without
// creating a session entry and applied once an event does.
TEST(LineProcessor, TitlesAndCostsReachTheirSessions) {
  Indexing run;
  run.feed(R"({"type":"ai-title","sessionId":"s1","aiTitle":"Fix the login"})");
  run.feed(R"({"type":"cost-state","sessionId":"s1","totalCostUSD":0.5})");
  EXPECT_TRUE(run.index.sessions.empty());
  run.feed(eventLine("user", "10:00:00Z"));
  EXPECT_EQ(run.index.sessions.at("s1").title, "Fix the login");
  EXPECT_EQ(run.index.sessions.at("s1").costUSD, 0.5);
  // Both values are taken from one line, and the later ones replace those stored earlier.
  run.feed(R"({"type":"ai-title","sessionId":"s1","aiTitle":"Renamed","totalCostUSD":1.25})");
  EXPECT_EQ(run.index.sessions.at("s1").title, "Renamed");
  EXPECT_EQ(run.index.sessions.at("s1").costUSD, 1.25);
  run.feed(R"({"type":"ai-title","aiTitle":"No session"})");
  EXPECT_EQ(run.index.sessions.size(), 1u);
}

// Lines of two sessions in turn, with a title of one not indexed yet in between: each line reaches its own session.
TEST(LineProcessor, AlternatingSessionsKeepTheirOwnFigures) {
  Indexing run;
  // Takes the line by value, so changing the session affects only the copy that is returned.
  auto inSession = [](Line line, const std::string& session) {
    line["sessionId"] = session;
    return line;
  };
  run.feed(assistantLine("10:00:00Z", "a", "claude-opus-4-1", 10, 1));
  // Arrives between two lines of s1 while s2 is still unknown, so it must neither end up on s1 nor
  // get lost before s2 appears.
  run.feed(R"({"type":"ai-title","sessionId":"s2","aiTitle":"Second"})");
  run.feed(assistantLine("10:00:01Z", "b", "claude-opus-4-1", 20, 2));
  run.feed(inSession(eventLine("user", "10:05:00Z"), "s2"));
  run.feed(inSession(assistantLine("10:06:00Z", "c", "claude-sonnet-4-5", 300, 3), "s2"));
  run.feed(assistantLine("10:07:00Z", "d", "claude-opus-4-1", 40, 4));

  const SessionStat& first = run.index.sessions.at("s1");
  const SessionStat& second = run.index.sessions.at("s2");
  // The totals of replies a, b and d. Reply c, with 303 tokens, belongs to the other session
  // although it stands between b and d.
  EXPECT_EQ(first.tokens, 11 + 22 + 44);
  EXPECT_EQ(first.title, std::nullopt);
  EXPECT_EQ(first.last, *LineProcessor::parseDate("2026-03-04T10:07:00Z"));
  EXPECT_EQ(second.tokens, 303);
  EXPECT_EQ(second.title, "Second");
  EXPECT_EQ(second.first, *LineProcessor::parseDate("2026-03-04T10:05:00Z"));
  EXPECT_EQ(second.models, (std::map<std::string, std::int64_t>{{"Sonnet", 303}}));
}

// The search ignores case and finds the family name anywhere in the model name. Sonnet wins over
// Haiku when both occur, and a name without a known family comes back unchanged, capitals
// included.
TEST(LineProcessor, ShortModel) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"claude-opus-4-1", "Opus"},
      {"Claude-OPUS", "Opus"},
      {"claude-sonnet-haiku", "Sonnet"},
      {"claude-haiku-4", "Haiku"},
      {"fable-x", "Fable"},
      {"GPT-Neo", "GPT-Neo"},
      {"?", "?"},
  };
  for (const auto& [model, label] : cases) EXPECT_EQ(LineProcessor::shortModel(model), label) << model;
}

TEST(LineProcessor, ParsesDatesWithAndWithoutFractions) {
  EXPECT_EQ(LineProcessor::parseDate("2026-01-05T10:11:12.345Z"),
            Dates::Milliseconds(sys_days(2026y / 1 / 5) + 10h + 11min + 12s + 345ms));
  EXPECT_EQ(LineProcessor::parseDate("2026-01-05T10:11:12Z"),
            Dates::Milliseconds(sys_days(2026y / 1 / 5) + 10h + 11min + 12s));
  EXPECT_FALSE(LineProcessor::parseDate("2026-01-05 10:11:12"));
}

}  // namespace
}  // namespace murvo

namespace murvo {
namespace {

// Flattens an event into one string, so a mismatch shows all fields at once. An absent text is
// written as a dash, which keeps it distinct from an empty one.
std::string describe(const TranscriptEvent& e) {
  auto text = [](const std::optional<std::string_view>& s) { return s ? std::string(*s) : std::string("-"); };
  return fmt::format("{}|{}|{}|{}|meta {}|msg {}|prompt {}|usage {}|{}|{}|{} {} {} {}", text(e.type), text(e.timestamp),
                     text(e.cwd), text(e.sessionId), e.isMeta, e.messageIsObject, e.contentIsPrompt, e.hasUsage,
                     text(e.messageId), text(e.model), e.input, e.output, e.cacheRead, e.cacheCreate);
}

// Runs the default and the portable reader over the same lines, so a difference between them shows
// up as a failure of one.
TEST(TranscriptJson, ReadersAgreeOnEveryLine) {
  // The second case pins number handling: 1.9 becomes 1, -2 stays negative, 1e30 stops at the
  // 64-bit maximum and the string "7" gives 0. The third shows that a tool result outweighs a text
  // element beside it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"user","timestamp":"t","cwd":"/a\/b","sessionId":"s","isMeta":true,"message":{"content":"hi"}})",
       "user|t|/a/b|s|meta true|msg true|prompt true|usage false|-|-|0 0 0 0"},
      {R"({"message":{"id":"m","model":"opus","usage":{"input_tokens":1.9,"output_tokens":-2,"cache_read_input_tokens":1e30,"cache_creation_input_tokens":"7"},"content":[{"type":"text"}]},"type":"assistant"})",
       "assistant|-|-|-|meta false|msg true|prompt true|usage true|m|opus|1 -2 9223372036854775807 0"},
      {R"({"type":"user","message":{"content":[{"type":"text"},{"type":"tool_result","content":[{"type":"text"}]}]}})",
       "user|-|-|-|meta false|msg true|prompt false|usage false|-|-|0 0 0 0"},
      {R"({"type":5,"isMeta":"true","message":"text","cwd":null})",
       "-|-|-|-|meta false|msg false|prompt false|usage false|-|-|0 0 0 0"},
      {R"(  {"type":"user","message":{"usage":[]}}  )",
       "user|-|-|-|meta false|msg true|prompt false|usage false|-|-|0 0 0 0"},
  };
  // Every entry must be refused as a whole, including a trailing comma deep inside and a byte that
  // is not valid UTF-8.
  const std::vector<std::string> broken = {R"({"type":"user","cwd":"/x")",
                                           R"({"type":"user"} trailing)",
                                           R"(["type","user"])",
                                           R"("user")",
                                           "",
                                           R"({"type":"user","message":{"content":[{"type":"text"},]}})",
                                           "{\"type\":\"us\xff\"}"};
  std::vector<std::unique_ptr<TranscriptJson>> readers;
  readers.push_back(makeTranscriptJson());
  readers.push_back(makePortableTranscriptJson());
  for (const auto& reader : readers) {
    for (const auto& [line, expected] : cases) {
      // Readers are given a view of the line alone, with the agreed number of readable bytes
      // behind it.
      std::string padded = line + std::string(TranscriptJson::padding, ' ');
      TranscriptEvent event;
      ASSERT_TRUE(reader->readEvent(std::string_view(padded.data(), line.size()), event)) << line;
      EXPECT_EQ(describe(event), expected) << line;
    }
    for (const auto& line : broken) {
      // The padding consists of closing braces on purpose: a reader that looked past the end of
      // the view would see the first broken line completed and wrongly accept it.
      std::string padded = line + std::string(TranscriptJson::padding, '}');
      TranscriptEvent event;
      EXPECT_FALSE(reader->readEvent(std::string_view(padded.data(), line.size()), event)) << line;
    }
    // Read with the same reader right after the broken lines, so a failed read must leave nothing
    // behind that spoils the next one.
    std::string title = R"({"type":"ai-title","sessionId":"s","aiTitle":"T","totalCostUSD":0.25})" +
                        std::string(TranscriptJson::padding, ' ');
    TranscriptTitle read;
    ASSERT_TRUE(reader->readTitle(std::string_view(title.data(), title.size() - TranscriptJson::padding), read));
    EXPECT_EQ(read.sessionId, "s");
    EXPECT_EQ(read.title, "T");
    EXPECT_EQ(read.cost, 0.25);
  }
}

}  // namespace
}  // namespace murvo
