/*
 * Covers the path of usage limits from the status line's JSON to the screen and the forecast.
 * Parsing yields limits, merging stores them in a snapshot file and appends points to a history
 * file, and loading filters out what is no longer current. Texts, sort order and the estimated
 * time of reaching 100 percent are derived from those values. Time is passed in as an argument, so
 * everything is reckoned from one fixed instant, T0. Tests that store something need a temporary
 * home first, and those that print times also fix zone and language.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Support/Fixtures.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {
namespace {

using namespace std::chrono;
using test::ScopedTimeZone;
using test::TempHome;

// Wednesday, 4 March 2026, 09:00:00 UTC.
const sys_seconds T0 = sys_days(2026y / 3 / 4) + 9h;

// Builds a limit with the label the program itself would give it. By default it was seen at T0 and
// has no reset time.
UsageLimit limit(std::string key, double percent, std::optional<sys_seconds> resetsAt = std::nullopt,
                 sys_seconds seenAt = T0) {
  return UsageLimit{key, UsageStore::label(key), percent, resetsAt, seenAt};
}

// Returns 0 for a file that does not exist, since the stream then yields no line.
std::size_t lineCount(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A limit is an object with a numeric percentage, either at the top or one group down. Of the
// entries here four qualify: a percentage given as text, a bare number and anything two groups
// deep are skipped. A reset time given as text is dropped while the limit stays, and true counts
// as 1.
TEST(UsageStore, ParsesLimitObjectsAndOneLevelOfGroups) {
  const Json rateLimits = Json::parse(R"({
    "five_hour": {"used_percentage": 42.4, "resets_at": 1797091254},
    "plan": {"seven_day": {"used_percentage": 12}, "bad": {"used_percentage": "3"},
             "deeper": {"x": {"used_percentage": 5}}},
    "text": {"used_percentage": "12"},
    "plain": 7,
    "iso": {"used_percentage": 1, "resets_at": "2026-03-04T10:00:00Z"},
    "flag": {"used_percentage": true}
  })");
  auto limits = UsageStore::parse(rateLimits, T0);
  // Looks limits up by key, so the test does not depend on the order in which parsing returns
  // them.
  std::map<std::string, UsageLimit> byKey;
  for (const auto& l : limits) byKey.emplace(l.key, l);
  ASSERT_EQ(byKey.size(), 4u);
  EXPECT_EQ(byKey["five_hour"], (UsageLimit{"five_hour", "5h", 42.4, sys_seconds(1797091254s), T0}));
  EXPECT_EQ(byKey["seven_day"], (UsageLimit{"seven_day", "7d", 12, std::nullopt, T0}));
  EXPECT_EQ(byKey["iso"].resetsAt, std::nullopt);
  EXPECT_EQ(byKey["flag"].usedPercent, 1);
  EXPECT_FALSE(byKey.count("plan") || byKey.count("bad") || byKey.count("x") || byKey.count("text"));
}

// 253402300799 is the last second of the year 9999 and still accepted; one more is too late, and
// -62135596801 lies one second before the year 1. Such a limit keeps its percentage and loses only
// its reset time.
TEST(UsageStore, ResetTimesBeyondTheYear9999AreLeftOut) {
  TempHome home;
  ScopedTimeZone zone("UTC");
  L10n::setSetting("en");
  const Json rateLimits = Json::parse(R"({
    "five_hour": {"used_percentage": 1, "resets_at": 10000000000},
    "seven_day": {"used_percentage": 2, "resets_at": 253402300799},
    "late": {"used_percentage": 3, "resets_at": 253402300800},
    "far": {"used_percentage": 4, "resets_at": 1e12},
    "early": {"used_percentage": 5, "resets_at": -62135596801}
  })");
  std::map<std::string, std::optional<sys_seconds>> resets;
  for (const auto& l : UsageStore::parse(rateLimits, T0)) resets.emplace(l.key, l.resetsAt);
  EXPECT_EQ(resets["five_hour"], sys_seconds(10'000'000'000s));
  EXPECT_EQ(resets["seven_day"], sys_days(9999y / 12 / 31) + 86399s);
  for (const char* key : {"late", "far", "early"}) EXPECT_EQ(resets.at(key), std::nullopt) << key;
  // Stored and read back: every later status line shows them.
  UsageStore::merge(UsageStore::parse(rateLimits, T0), T0);
  auto stored = UsageStore::load(T0);
  ASSERT_TRUE(stored);
  // The two known windows come first, then the others by label. 10000000000 seconds after 1970 is
  // 20 November 2286, 17:46 UTC; the year is not shown.
  EXPECT_EQ(UsageStore::shortText(stored->sortedLimits(), T0),
            "5h 1% (11/20, 17:46) \u00B7 7d 2% (12/31, 23:59) \u00B7 Early 5% \u00B7 Far 4% \u00B7 Late 3%");
}

TEST(UsageStore, TheNumberOfLimitsIsCapped) {
  TempHome home;
  Json flood = Json::object();
  for (int i = 0; i < 100000; ++i) flood["limit_" + std::to_string(i)] = {{"used_percentage", 1}};
  auto limits = UsageStore::parse(flood, T0);
  EXPECT_EQ(limits.size(), UsageStore::maxLimits);
  // Stored limits make room for newer ones: the file never holds more than the cap, and the newest stay.
  UsageStore::merge(limits, T0);
  // The file is already full, so these two can only get in by displacing older entries. They were
  // seen an hour later, which makes them the newest.
  UsageStore::merge({limit("five_hour", 5, std::nullopt, T0 + 1h), limit("seven_day", 7, std::nullopt, T0 + 1h)},
                    T0 + 1h);
  auto stored = UsageStore::load(T0 + 1h);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->limits.size(), UsageStore::maxLimits);
  EXPECT_EQ(stored->sortedLimits()[0].key, "five_hour");
  EXPECT_EQ(stored->sortedLimits()[1].key, "seven_day");
}

TEST(UsageStore, ParsesTheRealStatusLineInput) {
  const Json input = Json::parse(test::readFixture("claude-code-2.1.346/oauth-run/statusline/0028-statusline.json"));
  auto limits = UsageStore::parse(input.at("rate_limits"), T0);
  UsageSnapshot snapshot{limits, T0};
  auto sorted = snapshot.sortedLimits();
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].key, "five_hour");
  EXPECT_EQ(sorted[0].usedPercent, 23.7);
  EXPECT_EQ(sorted[1].key, "seven_day");
  EXPECT_EQ(sorted[1].usedPercent, 41);
  EXPECT_TRUE(sorted[1].resetsAt.has_value());
}

TEST(UsageStore, LabelsAndOrder) {
  // The known keys must match exactly, capitals included; anything else gets order 10 and a label
  // made from the key. Underscores become spaces, the word claude is dropped and the first letter
  // is capitalised, which turns a sharp s into two letters.
  const std::vector<std::tuple<std::string, std::string, int>> cases = {
      {"five_hour", "5h", 0},
      {"seven_day", "7d", 1},
      {"thirty_day", "30d", 2},
      {"month", "30d", 2},
      {"monthly", "30d", 2},
      {"30d", "30d", 2},
      {"claude_opus_weekly", "Opus weekly", 10},
      {"seven_day_opus", "Seven day opus", 10},
      {"my_claude_limit", "My limit", 10},
      {"", "", 10},
      {"Five_hour", "Five hour", 10},
      {"ßig", "SSig", 10},
  };
  for (const auto& [key, label, order] : cases) {
    EXPECT_EQ(UsageStore::label(key), label) << key;
    EXPECT_EQ(limit(key, 1).order(), order) << key;
  }
}

TEST(UsageSnapshot, SortsByOrderThenLabel) {
  // The last two share order 10, so their labels decide and "B y" precedes "Opus x" although it
  // was given later.
  UsageSnapshot snapshot{{limit("seven_day", 1), limit("opus_x", 2), limit("five_hour", 3), limit("b_y", 4)}, T0};
  std::vector<std::string> labels;
  for (const auto& l : snapshot.sortedLimits()) labels.push_back(l.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"5h", "7d", "B y", "Opus x"}));
  // The primary limit is the first one in sorted order, not the one with the highest percentage.
  EXPECT_EQ(snapshot.primary()->key, "five_hour");
  EXPECT_FALSE(UsageSnapshot{}.primary().has_value());
}

TEST(UsageStore, ShortTextAndResetTexts) {
  ScopedTimeZone zone("UTC");
  L10n::setSetting("en");
  const std::vector<UsageLimit> limits = {limit("five_hour", 42.5, T0 + 5h + 30min), limit("seven_day", 10)};
  // 42.5 is rounded up to 43, and the reset is T0 plus five and a half hours, 14:30.
  EXPECT_EQ(UsageStore::shortText(limits, T0), "5h 43% (14:30) \u00B7 7d 10%");
  EXPECT_EQ(UsageStore::shortText({}, T0), "");
  // Shown percentages are held between 0 and 999, so a nonsensical value cannot stretch the line
  // or appear negative.
  EXPECT_EQ(UsageStore::shortText({limit("five_hour", 1e300), limit("seven_day", -5), limit("x", 999.4)}, T0),
            "5h 999% \u00B7 7d 0% \u00B7 X 999%");
  EXPECT_EQ(UsageStore::resetText(std::nullopt, T0), std::nullopt);
  // Five days after a Wednesday is a Monday. Near resets are given by weekday and time, and so is
  // one that passed a day ago.
  EXPECT_EQ(UsageStore::resetText(T0 + days(5), T0), "Mo 09:00");
  EXPECT_EQ(UsageStore::resetText(T0 - days(1), T0), "Tu 09:00");
  // A week ahead the weekday would be ambiguous, so the date is used: 11 March, 14:00. Only its
  // parts are checked, not the exact form.
  const auto later = UsageStore::resetText(T0 + days(7) + 5h, T0);
  ASSERT_TRUE(later.has_value());
  EXPECT_NE(later->find("11"), std::string::npos) << *later;
  EXPECT_NE(later->find("14:00"), std::string::npos) << *later;
  L10n::setSetting("de");
  EXPECT_EQ(UsageStore::resetText(T0 + days(5), T0), "Mo. 09:00");
}

TEST(UsageStore, MergeWritesOnlyChangesAndAppendsHistory) {
  TempHome home;
  UsageStore::merge({}, T0);
  EXPECT_FALSE(std::filesystem::exists(UsageStore::url()));

  UsageStore::merge({limit("five_hour", 40), limit("seven_day", 10)}, T0);
  // The full text is kept because even a rewrite with equal percentages would change the stored
  // times and so be noticed.
  const std::string first = readFile(UsageStore::url());
  EXPECT_EQ(lineCount(UsageHistory::url()), 2u);

  // Unchanged values seen 10 seconds ago: nothing is written.
  UsageStore::merge({limit("five_hour", 40, std::nullopt, T0 + 10s)}, T0 + 10s);
  EXPECT_EQ(readFile(UsageStore::url()), first);
  EXPECT_EQ(lineCount(UsageHistory::url()), 2u);

  // 45 seconds later the same values are stored again; one point per given limit.
  UsageStore::merge({limit("five_hour", 40, std::nullopt, T0 + 45s), limit("seven_day", 10, std::nullopt, T0 + 45s)},
                    T0 + 45s);
  auto snapshot = UsageStore::load(T0 + 45s);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->updatedAt, T0 + 45s);
  EXPECT_EQ(snapshot->limits[0].seenAt, T0 + 45s);
  EXPECT_EQ(lineCount(UsageHistory::url()), 4u);

  // Only one changed: both get a point; a stored limit missing from the list is kept.
  UsageStore::merge({limit("five_hour", 41, std::nullopt, T0 + 50s), limit("seven_day", 10, std::nullopt, T0 + 50s)},
                    T0 + 50s);
  EXPECT_EQ(lineCount(UsageHistory::url()), 6u);
  // Merging adds to the stored limits instead of replacing them, so opus becomes the third beside
  // the two stored before.
  UsageStore::merge({limit("opus", 5, std::nullopt, T0 + 60s)}, T0 + 60s);
  snapshot = UsageStore::load(T0 + 60s);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->limits.size(), 3u);
  EXPECT_EQ(snapshot->sortedLimits()[0].usedPercent, 41);
}

// The status line shows what merge hands back instead of reading usage.json again: it must be what a fresh read
// of the file gives, whether the merge wrote, found nothing to change, or could not write.
TEST(UsageStore, MergeHandsBackWhatTheFileHolds) {
  TempHome home;
  // Compares twice: the unfiltered result with the raw file content, then both after the filtering
  // that load applies for the given time.
  auto handsBackTheFile = [](std::optional<UsageSnapshot> handed, sys_seconds now) {
    auto read = JSONIO::read<UsageSnapshot>(UsageStore::url());
    EXPECT_EQ(handed, read);
    EXPECT_EQ(UsageStore::current(handed, now), UsageStore::load(now));
  };
  handsBackTheFile(UsageStore::merge({}, T0), T0);  // no file, nothing given
  // The second limit was reset one second before T0, so the filtered comparison has something to
  // leave out.
  handsBackTheFile(UsageStore::merge({limit("five_hour", 40), limit("seven_day", 10, T0 - 1s)}, T0), T0);
  handsBackTheFile(UsageStore::merge({limit("five_hour", 40, std::nullopt, T0 + 10s)}, T0 + 10s), T0 + 10s);
  handsBackTheFile(UsageStore::merge({}, T0 + 20s), T0 + 20s);
  handsBackTheFile(UsageStore::merge({limit("opus", 5, std::nullopt, T0 + 60s)}, T0 + 60s), T0 + 60s);

  // An unreadable file counts as empty: the merge starts over and holds just the limit it was
  // given.
  std::ofstream(UsageStore::url()) << "{not json";
  auto handed = UsageStore::merge({limit("five_hour", 12, std::nullopt, T0 + 70s)}, T0 + 70s);
  handsBackTheFile(handed, T0 + 70s);
  ASSERT_TRUE(handed.has_value());
  EXPECT_EQ(handed->limits.size(), 1u);

  // A usage.json that cannot be replaced keeps its content, and that is what comes back.
  std::filesystem::remove(UsageStore::url());
  // A folder under the file's name makes replacing it fail, and reading it yields no snapshot.
  std::filesystem::create_directory(UsageStore::url());
  handed = UsageStore::merge({limit("five_hour", 13, std::nullopt, T0 + 80s)}, T0 + 80s);
  EXPECT_FALSE(handed.has_value());
  EXPECT_FALSE(UsageStore::current(handed, T0 + 80s).has_value());
}

TEST(UsageStore, LoadDropsResetAndStaleLimits) {
  TempHome home;
  // Both borders are inclusive: a limit seen exactly 12 hours ago and one resetting at this very
  // moment are kept. One second further on either side drops the limit.
  UsageStore::merge({limit("five_hour", 40, T0 - 1s), limit("seven_day", 10, std::nullopt, T0 - 12h),
                     limit("old", 3, std::nullopt, T0 - 12h - 1s), limit("now", 3, T0)},
                    T0);
  auto snapshot = UsageStore::load(T0);
  ASSERT_TRUE(snapshot.has_value());
  std::vector<std::string> keys;
  for (const auto& l : snapshot->limits) keys.push_back(l.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"now", "seven_day"}));
  // Thirteen hours later one limit has been reset and the other was seen 25 hours ago. With
  // nothing left there is no snapshot at all, but loading never deletes the file.
  EXPECT_FALSE(UsageStore::load(T0 + 13h).has_value());
  EXPECT_TRUE(std::filesystem::exists(UsageStore::url()));
}

// A missing reset time is left out of the JSON instead of being written as null. Decoding is
// strict: a fraction of a second, a missing field or a number given as text throws rather than
// falling back to a default.
TEST(UsageSnapshot, JsonFormAndStrictDecoding) {
  UsageSnapshot snapshot{{limit("five_hour", 42.5, T0 + 1h), limit("seven_day", 10)}, T0};
  const Json json = snapshot.toJSON();
  EXPECT_FALSE(json["limits"][1].contains("resetsAt"));
  EXPECT_EQ(json["limits"][0]["resetsAt"], "2026-03-04T10:00:00Z");
  EXPECT_EQ(UsageSnapshot::fromJSON(json), snapshot);

  Json fractional = json;
  fractional["updatedAt"] = "2026-03-04T09:00:00.5Z";
  Json missing = json;
  missing["limits"][0].erase("seenAt");
  Json wrongType = json;
  wrongType["limits"][0]["usedPercent"] = "42";
  for (const Json& bad : {fractional, missing, wrongType}) EXPECT_ANY_THROW(UsageSnapshot::fromJSON(bad)) << bad;
}

TEST(UsageHistory, AppendLoadAndDamagedLines) {
  TempHome home;
  std::filesystem::create_directories(UsageHistory::url().parent_path());
  UsageHistory::append({UsagePoint{T0, "five_hour", 10, T0 + 1h}});
  UsageHistory::append({UsagePoint{T0 + 60s, "five_hour", 12, T0 + 1h}, UsagePoint{T0 + 60s, "seven_day", 3, {}}});
  EXPECT_EQ(lineCount(UsageHistory::url()), 3u);
  {
    // Five damaged lines, one of them blank, stand before a good one. Each must be skipped by
    // itself, so that the last point is still found.
    std::ofstream out(UsageHistory::url(), std::ios::app | std::ios::binary);
    out << "\n{\"time\":\"2026-03-04T09:02:00Z\",\"key\":\"x\"}\n"
        << "{\"time\":\"2026-03-04T09:02:00.5Z\",\"key\":\"x\",\"percent\":1}\n"
        << "{\"time\":\"2026-03-04T09:03:00Z\",\"key\":\"bad\xff\",\"percent\":1}\n"
        << "not json\n"
        << "{\"time\":\"2026-03-04T09:04:00Z\",\"key\":\"last\",\"percent\":7}\n";
  }
  // The cut-off is inclusive, so both points at exactly T0 + 60 s are returned along with the last
  // one. The first, a minute older, appears only when loading from T0.
  auto points = UsageHistory::load(T0 + 60s);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], (UsagePoint{T0 + 60s, "five_hour", 12, T0 + 1h}));
  EXPECT_EQ(points[1].resetsAt, std::nullopt);
  EXPECT_EQ(points[2].key, "last");
  EXPECT_EQ(UsageHistory::load(T0).size(), 4u);
  EXPECT_NE(readFile(UsageHistory::url()).find(R"("key":"five_hour")"), std::string::npos);
}

// A history file of exactly `bytes` bytes: old points, then `tail` lines, padded through the last key.
void writeHistory(std::size_t bytes, const std::string& tail, const std::string& oldTime = "2026-01-01T00:00:00Z") {
  std::string content;
  const std::string oldLine = R"({"time":")" + oldTime + R"(","key":"seven_day","percent":1})" + "\n";
  while (content.size() + oldLine.size() + tail.size() + 200 < bytes) content += oldLine;
  const std::string head = R"({"time":")" + oldTime + R"(","percent":2,"key":")";
  const std::string close = "\"}\n";
  // The key takes up whatever is missing to reach the exact size. The loop above leaves more than
  // 200 bytes free once it has run, enough for the 53 bytes of JSON around the key; with a smaller
  // remainder the unsigned subtraction would wrap.
  content += head + std::string(bytes - content.size() - head.size() - close.size() - tail.size(), 'k') + close + tail;
  std::filesystem::create_directories(UsageHistory::url().parent_path());
  std::ofstream(UsageHistory::url(), std::ios::binary) << content;
  // A failed assertion leaves just this helper; the calling test carries on.
  ASSERT_EQ(std::filesystem::file_size(UsageHistory::url()), bytes);
}

TEST(UsageHistory, PruneKeepsTheLastFourteenDays) {
  TempHome home;
  // Pruning starts above 300000 bytes: at exactly that size even points long out of date stay. One
  // byte more triggers it, and with nothing recent left the file remains, empty.
  writeHistory(300000, "");
  UsageHistory::prune(T0);
  EXPECT_EQ(std::filesystem::file_size(UsageHistory::url()), 300000u);

  writeHistory(300001, "");
  UsageHistory::prune(T0);
  ASSERT_TRUE(std::filesystem::exists(UsageHistory::url()));
  EXPECT_EQ(std::filesystem::file_size(UsageHistory::url()), 0u);

  // The first point lies exactly fourteen days before T0 and is still kept.
  const std::string recent =
      "{\"time\":\"2026-02-18T09:00:00Z\",\"key\":\"a\",\"percent\":1}\n"
      "{\"time\":\"2026-03-04T08:00:00Z\",\"key\":\"b\",\"percent\":2}\n";
  writeHistory(300001, recent);
  UsageHistory::prune(T0);
  auto points = UsageHistory::load(sys_seconds{});
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].key, "a");
  EXPECT_EQ(points[1].key, "b");
}

// The file is read back from its end as far as the cut-off, and a little past it for the points that writers racing
// each other put out of order.
TEST(UsageHistory, LoadReadsBackToTheCutOffPastRacingWriters) {
  TempHome home;
  // Seen from the end, the raced point is already older than T0, yet reading must go on to find
  // point a before it. The raced point itself is left out, and the rest keep the order of the
  // file.
  writeHistory(4000,
               "{\"time\":\"2026-03-04T09:00:05Z\",\"key\":\"a\",\"percent\":1}\n"
               "{\"time\":\"2026-03-04T08:59:00Z\",\"key\":\"raced\",\"percent\":2}\n"
               "{\"time\":\"2026-03-04T09:00:10Z\",\"key\":\"b\",\"percent\":3}\n");
  auto points = UsageHistory::load(T0);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].key, "a");
  EXPECT_EQ(points[1].key, "b");
  EXPECT_EQ(UsageHistory::load(T0 - 1min).size(), 3u);
}

TEST(UsageHistory, PruneLeavesAFileWithoutReadablePointsAlone) {
  TempHome home;
  // The space in the time makes every line unreadable. Unlike a file of merely old points, which
  // is emptied, such a file must not be cut.
  writeHistory(300001, "", "2026-01-01 00:00:00");
  UsageHistory::prune(T0);
  EXPECT_EQ(std::filesystem::file_size(UsageHistory::url()), 300001u);
}

TEST(UsageHistory, Forecast) {
  // Between the first and last point the percentage rises by 18 in 2700 seconds, so the remaining
  // 50 percent take 50 * 2700 / 18 = 7500 seconds. The point two hours old lies outside the recent
  // stretch and must not affect this.
  const std::vector<UsagePoint> shortHistory = {
      {T0 - 45min, "five_hour", 30, T0 + 3h}, {T0 - 2h, "five_hour", 1, T0 + 3h}, {T0, "five_hour", 48, T0 + 3h}};
  struct Case {
    const char* name;
    UsageLimit limit;
    std::vector<UsagePoint> history;
    // Empty when no forecast can be made or when the limit would not be full before its reset.
    std::optional<sys_seconds> expected;
  };
  // Weekly and monthly limits use the average pace since their window of 7 or 30 days began. With
  // 4 days left, 50 percent took 3 days, so the rest takes another 3, or 259200 seconds. The
  // prefix case would be full in 7500 seconds by its history; the weekly pace needs far longer
  // than the 5 hours left. In the case without a reset time, the middle point has one and is
  // ignored: 30 percent in 3000 seconds gives 5000 for the remaining 50.
  const std::vector<Case> cases = {
      {"full", limit("five_hour", 100, T0 + 3h), shortHistory, std::nullopt},
      {"weekly, full before reset", limit("seven_day", 50, T0 + days(4)), {}, T0 + 259200s},
      {"weekly, reset first", limit("seven_day", 20, T0 + days(5)), {}, std::nullopt},
      {"weekly below 10 %", limit("seven_day", 8, T0 + days(6)), shortHistory, std::nullopt},
      {"weekly prefix takes the long window",
       limit("seven_day_opus", 50, T0 + 5h),
       {{T0 - 45min, "seven_day_opus", 30, T0 + 5h}, {T0, "seven_day_opus", 48, T0 + 5h}},
       std::nullopt},
      {"monthly window", limit("monthly", 50, T0 + days(16)), {}, T0 + days(14)},
      {"full exactly at the reset", limit("monthly", 50, T0 + days(15)), {}, std::nullopt},
      {"month window, a day elapsed", limit("month_x", 50, T0 + days(29)), {}, T0 + days(1)},
      {"less than a day elapsed", limit("seven_day", 50, T0 + days(6) + 12h), {}, std::nullopt},
      {"five hour from history", limit("five_hour", 50, T0 + 3h), shortHistory, T0 + 7500s},
      {"points 9 minutes apart",
       limit("five_hour", 50, T0 + 3h),
       {{T0 - 9min, "five_hour", 30, T0 + 3h}, {T0, "five_hour", 48, T0 + 3h}},
       std::nullopt},
      {"falling percentages",
       limit("five_hour", 50, T0 + 3h),
       {{T0 - 45min, "five_hour", 48, T0 + 3h}, {T0, "five_hour", 30, T0 + 3h}},
       std::nullopt},
      {"points of another reset",
       limit("five_hour", 50, T0 + 3h),
       {{T0 - 45min, "five_hour", 30, T0 + 4h}, {T0, "five_hour", 48, T0 + 4h}},
       std::nullopt},
      {"no reset time, points without one",
       limit("x", 50),
       {{T0 - 50min, "x", 10, {}}, {T0 - 40min, "x", 10, T0 + 1h}, {T0, "x", 40, {}}},
       T0 + 5000s},
      {"position, not time, decides", limit("x", 50), {{T0, "x", 40, {}}, {T0 - 50min, "x", 10, {}}}, std::nullopt},
  };
  // The history is passed in file order and not sorted by time, so swapped points look like a
  // falling percentage and give no forecast.
  for (const auto& c : cases) EXPECT_EQ(UsageHistory::forecast(c.limit, c.history, T0), c.expected) << c.name;
}

}  // namespace
}  // namespace murvo
