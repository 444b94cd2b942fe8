/*
 * Exercises two on-disk stores, one JSON file per session for metrics and one line-based log for
 * events, along with the event type itself. A TempHome object at the top of each test that touches
 * the disk gives it a home of its own. Times are passed in as arguments counted from a fixed
 * instant, so the age, throttle and cut-off checks don't depend on the clock. Tests go through the
 * stores' own calls and also write or read the raw files, which shows what happens to records the
 * stores didn't write.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Support/Files.hpp"
#include "Support/Fixtures.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {
namespace {

using namespace std::chrono;
using test::TempHome;

// 09:00:00 UTC on 4 March 2026. The JSON literals below spell out the same instant, so both must
// change together.
const sys_seconds T0 = sys_days(2026y / 3 / 4) + 9h;

// Gives the raw bytes, with nothing trimmed or translated, so tests can check the final newline. A
// file that can't be opened reads as an empty string.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using test::writeFile;

// ---- Session metrics ----

TEST(MetricsStore, ParsesTheStatusLineObject) {
  // A given used_percentage wins over the token counts. Otherwise the percentage is the sum of the
  // input counts over the window size: (20000 + 60000 + 20000) / 200000 is 50. A missing or zero
  // size gives no percentage, while an empty usage object counts as 0. Totals drop the fraction
  // (1200 + 300.7 becomes 1500), a sum of zero counts as absent, and a sum too big for 64 bits
  // stops at INT64_MAX.
  struct Case {
    const char* input;
    std::optional<double> percent;
    std::optional<std::int64_t> total;
  };
  const std::vector<Case> cases = {
      {R"({"session_id":"s","context_window":{"used_percentage":42.5,"current_usage":{"input_tokens":1},"context_window_size":10}})",
       42.5, std::nullopt},
      {R"({"session_id":"s","context_window":{"used_percentage":null,"context_window_size":200000,
          "current_usage":{"input_tokens":20000,"cache_read_input_tokens":60000,"cache_creation_input_tokens":20000}}})",
       50.0, std::nullopt},
      {R"({"session_id":"s","context_window":{"current_usage":{"input_tokens":20000}}})", std::nullopt, std::nullopt},
      {R"({"session_id":"s","context_window":{"current_usage":{"input_tokens":20000},"context_window_size":0}})",
       std::nullopt, std::nullopt},
      {R"({"session_id":"s","context_window":{"current_usage":{},"context_window_size":1000}})", 0.0, std::nullopt},
      {R"({"session_id":"s","context_window":{"total_input_tokens":1200,"total_output_tokens":300.7}})", std::nullopt,
       1500},
      {R"({"session_id":"s","context_window":{"total_input_tokens":0,"total_output_tokens":0}})", std::nullopt,
       std::nullopt},
      {R"({"session_id":"s","context_window":{"total_input_tokens":9e300,"total_output_tokens":9e300}})", std::nullopt,
       INT64_MAX},
      {R"({"session_id":"s"})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto metrics = MetricsStore::parse(Json::parse(c.input), T0);
    ASSERT_TRUE(metrics.has_value()) << c.input;
    EXPECT_EQ(metrics->contextPercent, c.percent) << c.input;
    EXPECT_EQ(metrics->totalTokens, c.total) << c.input;
    EXPECT_EQ(metrics->updatedAt, T0);
  }
  // Without a session_id that is a string there is no record at all, unlike missing numbers, which
  // only leave their field empty.
  EXPECT_FALSE(MetricsStore::parse(Json::parse(R"({"session_id":5})"), T0));
  EXPECT_FALSE(MetricsStore::parse(Json::parse(R"({"model":{"display_name":"Opus"}})"), T0));
}

TEST(MetricsStore, ParsesTheRealStatusLine) {
  auto metrics = MetricsStore::parse(
      Json::parse(test::readFixture("claude-code-2.1.346/oauth-run/statusline/0022-statusline.json")), T0);
  ASSERT_TRUE(metrics.has_value());
  EXPECT_EQ(metrics->sessionId, "1abf1815-07f3-44f1-9ae4-ce5d72d30269");
  EXPECT_EQ(metrics->model, "Sonnet 5.5");
  EXPECT_EQ(metrics->contextPercent, 1.0);
  EXPECT_EQ(metrics->totalTokens, 3269);
}

TEST(MetricsStore, SaveThrottlesUnchangedValues) {
  TempHome home;
  // The slash in the id would name a subfolder, so the file name carries an underscore instead.
  // The map key below is still "abc/1".
  SessionMetrics metrics{"abc/1", "Opus", 10.0, 100, T0};
  MetricsStore::save(metrics, T0);
  EXPECT_EQ(MetricsStore::url("abc/1").filename(), "abc_1.json");

  auto later = metrics;
  // Only the time differs here, and 59 seconds after the last write that isn't enough to write
  // again. At exactly 60 seconds it is.
  later.updatedAt = T0 + 59s;
  MetricsStore::save(later, T0 + 59s);
  EXPECT_EQ(MetricsStore::loadAll().at("abc/1").updatedAt, T0);

  later.updatedAt = T0 + 60s;
  MetricsStore::save(later, T0 + 60s);
  EXPECT_EQ(MetricsStore::loadAll().at("abc/1").updatedAt, T0 + 60s);

  // A changed value goes to disk at once, here one second after the last write.
  auto changed = later;
  changed.contextPercent = 11.0;
  changed.updatedAt = T0 + 61s;
  MetricsStore::save(changed, T0 + 61s);
  EXPECT_EQ(MetricsStore::loadAll().at("abc/1"), changed);

  // Losing the model counts as a change too, and the key disappears from the file instead of being
  // written as null.
  auto noModel = changed;
  noModel.model.reset();
  MetricsStore::save(noModel, T0 + 62s);
  const std::string text = readFile(MetricsStore::url("abc/1"));
  EXPECT_EQ(text.find("model"), std::string::npos) << text;
}

TEST(MetricsStore, LoadAllAndPrune) {
  TempHome home;
  // The two records lie on either side of the seven-day limit, one an hour inside it and one a
  // second beyond it.
  MetricsStore::save({"recent", std::nullopt, std::nullopt, std::nullopt, T0 - days(7) + 1h}, T0);
  MetricsStore::save({"old", std::nullopt, std::nullopt, std::nullopt, T0 - days(7) - 1s}, T0);
  // The id comes from the record and not from the file name, so this one loads as "held". The next
  // has no updatedAt and is passed over, and the last is ignored for its upper-case extension.
  writeFile(MetricsStore::dir() / "other-name.json", R"({"sessionId":"held","updatedAt":"2026-03-04T09:00:00Z"})");
  writeFile(MetricsStore::dir() / "broken.json", R"({"sessionId":"broken"})");
  writeFile(MetricsStore::dir() / "skip.JSON", R"({"sessionId":"upper","updatedAt":"2026-03-04T09:00:00Z"})");
  auto all = MetricsStore::loadAll();
  std::vector<std::string> ids;
  for (const auto& [id, m] : all) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"held", "old", "recent"}));

  // A stale copy of a session's record under another name: pruning removes the copy, not the current file.
  writeFile(MetricsStore::dir() / "stale-copy.json", R"({"sessionId":"recent","updatedAt":"2026-01-01T00:00:00Z"})");
  // Age is judged by updatedAt inside each record. broken.json has none, so it stays.
  MetricsStore::prune(7, T0);
  EXPECT_FALSE(std::filesystem::exists(MetricsStore::url("old")));
  EXPECT_FALSE(std::filesystem::exists(MetricsStore::dir() / "stale-copy.json"));
  EXPECT_TRUE(std::filesystem::exists(MetricsStore::url("recent")));
  EXPECT_TRUE(std::filesystem::exists(MetricsStore::dir() / "broken.json"));
}

// ---- Event log ----

WayfellEvent event(WayfellEvent::Kind kind, sys_seconds time, std::optional<std::string> session = "s1",
                   std::string project = "shop") {
  // The path follows from the project name, so "shop" gives /home/u/shop.
  return WayfellEvent(kind, ProjectRef{project, "/home/u/" + project}, "text", std::move(session), time);
}

TEST(EventLog, AppendAndLoad) {
  TempHome home;
  EXPECT_TRUE(EventLog::load(T0).empty());
  // Pruning when there is no log must not create an empty one.
  EventLog::prune(T0);
  EXPECT_FALSE(std::filesystem::exists(EventLog::url()));

  EventLog::append(event(WayfellEvent::Kind::others, T0, std::nullopt));
  const std::string line = readFile(EventLog::url());
  // Each record is one line closed by a newline, so the next append starts on a line of its own.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find("sessionId"), std::string::npos);
  EXPECT_NE(line.find(R"("projectPath":"\/home\/u\/shop")"), std::string::npos) << line;

  // None of these lines may load or stop the rest from loading: plain text, an unknown kind, and a
  // string with \x, which JSON doesn't know as an escape (the raw literal keeps the backslash).
  // The two dated lines lie after T0, so the cut-off isn't what drops them.
  std::ofstream(EventLog::url(), std::ios::app | std::ios::binary)
      << "garbage\n"
      << R"({"time":"2026-03-04T09:00:01Z","kind":"sleeping","project":"p","projectPath":"/p","text":"t"})"
      << "\n"
      << R"({"time":"2026-03-04T09:00:02Z","kind":"ended","project":"p\xff","projectPath":"/p","text":"t"})"
      << "\n";
  EventLog::append(event(WayfellEvent::Kind::ended, T0 + 5s));
  EventLog::append(event(WayfellEvent::Kind::started, T0 - 1s));

  auto events = EventLog::load(T0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], event(WayfellEvent::Kind::ended, T0 + 5s));
  EXPECT_EQ(events[1].kind, WayfellEvent::Kind::others);
  EXPECT_EQ(events[1].sessionId, std::nullopt);
  // The cut-off is inclusive: moving it back one second brings in the event at exactly T0 - 1s.
  EXPECT_EQ(EventLog::load(T0 - 1s).size(), 3u);
}

TEST(EventLog, LoadReadsOnlyTheLast3000LinesNewestFirst) {
  TempHome home;
  Paths::ensureDirs();
  std::string content;
  for (int i = 0; i < 3500; ++i)
    content += event(WayfellEvent::Kind::working, T0 + seconds(i / 2)).toJSON().dump() + "\n";
  // Two events share each second. The last 3000 lines are i = 500 to 3499, so their times run from
  // T0 + 250s to T0 + 1749s.
  writeFile(EventLog::url(), content);
  auto events = EventLog::load(T0);
  ASSERT_EQ(events.size(), 3000u);
  EXPECT_EQ(events.front().time, T0 + 1749s);
  EXPECT_EQ(events.back().time, T0 + 250s);
}

TEST(EventLog, TiesKeepFileOrderAndPruneWritesThemReversed) {
  TempHome home;
  auto a = event(WayfellEvent::Kind::started, T0, "a");
  auto b = event(WayfellEvent::Kind::ended, T0, "b");
  EventLog::append(a);
  EventLog::append(b);
  EXPECT_EQ(EventLog::load(T0), (std::vector<WayfellEvent>{a, b}));

  // Pad to just over 400000 bytes with events older than 14 days.
  std::string content = readFile(EventLog::url());
  // At 15 days these lines are past the limit, so pruning has something to drop.
  const std::string old = event(WayfellEvent::Kind::working, T0 - days(15)).toJSON().dump() + "\n";
  std::string padded;
  while (padded.size() + content.size() < 400001) padded += old;
  writeFile(EventLog::url(), padded + content);
  EventLog::prune(T0);
  // Looking back 30 days would show any padding line that survived. Only the pair is left, now as
  // b, a.
  EXPECT_EQ(EventLog::load(T0 - days(30)), (std::vector<WayfellEvent>{b, a}));
}

TEST(EventLog, PruneThresholdAndUnreadableFiles) {
  TempHome home;
  const std::string old = event(WayfellEvent::Kind::working, T0 - days(15)).toJSON().dump() + "\n";
  // Builds a file of exactly the given size. With a 100-byte line and 400000 bytes the loop stops
  // at 399900, then 99 spaces and a newline fill the rest.
  auto fileOf = [&](std::size_t bytes, const std::string& line) {
    std::string content;
    while (content.size() + line.size() < bytes) content += line;
    content += std::string(bytes - content.size() - 1, ' ') + "\n";  // a blank line pads to the size
    writeFile(EventLog::url(), content);
  };
  // Exactly 400000 bytes is still left alone, although every event in it is old. One byte more and
  // the file is pruned down to nothing.
  fileOf(400000, old);
  EventLog::prune(T0);
  EXPECT_EQ(std::filesystem::file_size(EventLog::url()), 400000u);
  fileOf(400001, old);
  EventLog::prune(T0);
  EXPECT_EQ(std::filesystem::file_size(EventLog::url()), 0u);
  // When no line decodes as an event the file keeps its full size, even above the threshold.
  fileOf(400001, "{\"not\":\"an event\"}\n");
  EventLog::prune(T0);
  EXPECT_EQ(std::filesystem::file_size(EventLog::url()), 400001u);
}

TEST(WayfellEvent, IdAndKinds) {
  auto e = event(WayfellEvent::Kind::ended, sys_seconds(1741079702s));
  EXPECT_EQ(e.id(), "1741079702.0-shop-ended");
  for (auto kind : {WayfellEvent::Kind::started, WayfellEvent::Kind::permission, WayfellEvent::Kind::waiting,
                    WayfellEvent::Kind::working, WayfellEvent::Kind::others, WayfellEvent::Kind::ended})
    EXPECT_EQ(WayfellEvent::kindFromRaw(WayfellEvent::rawValue(kind)), kind);
  // Raw kind names are matched with their case.
  EXPECT_FALSE(WayfellEvent::kindFromRaw("Started"));
  Json fractional = e.toJSON();
  fractional["time"] = "2026-03-04T09:00:00.250Z";
  EXPECT_ANY_THROW(WayfellEvent::fromJSON(fractional));
}

}  // namespace
}  // namespace murvo
