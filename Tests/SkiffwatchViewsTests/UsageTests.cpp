// The usage tab: limit rows, the 24-hour history chart and the token statistics over usage.json,
// usage-history.jsonl and a transcript index written by the core library, the two chart widgets, and PNGs.
#include <fmt/format.h>

#include <limits>

#include <gtest/gtest.h>
#include <QHelpEvent>
#include <QToolTip>

#include "HistoryHome.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Sheets/Charts.hpp"
#include "Skiffwatch/Views/Sheets/UsageSheet.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Fmt.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using test::HistoryHome;

namespace {

// Searches the whole tree below owner, and findChildren returns hidden widgets as well. A text
// found this way exists, but need not be visible.
std::vector<std::string> texts(const QWidget* owner) {
  std::vector<std::string> out;
  for (auto* label : owner->findChildren<TextLabel*>()) out.push_back(label->text().toStdString());
  return out;
}

// Compares whole label texts, so a part of a longer label does not count as found.
bool contains(const std::vector<std::string>& all, const std::string& text) {
  return std::find(all.begin(), all.end(), text) != all.end();
}

// Pins the clock to noon on Tuesday, March 10, 2026, in Berlin, and the texts to English. Times in
// the tests are offsets from seconds(), so the expected clock times and day keys follow from that
// noon. Data goes into the files first, then loaded builds a model over them, and the looks and
// the UsageSheet are checked against it.
class UsageTab : public ::testing::Test, public HistoryHome {
 protected:
  // The zone is a member and thus set before SetUp runs, so 12 here means noon in Berlin.
  void SetUp() override { setNow(local(2026, 3, 10, 12)); }

  // Limits as the status line reported them, through the usage store's files.
  void writeLimits(const std::vector<UsageLimit>& limits) { UsageStore::merge(limits, seconds()); }

  // Write limits, history and transcripts before calling this. What is written later needs its own
  // step to be seen: a tick for the limits, runIndex for transcripts, reloadUsageHistory for the
  // history.
  std::unique_ptr<AppModel> loaded() {
    auto model = makeIndexed();
    model->history().reloadUsageHistory();
    tick(*model);
    return model;
  }

  test::ScopedTimeZone zone{"Europe/Berlin"};
  test::ScopedLanguage english{"en"};
};

TEST_F(UsageTab, LimitRowsInRankOrderWithTheirColours) {
  // Written in the reverse of the expected order, so the rows can only come out right if they are
  // ranked by their key.
  writeLimits({limit("thirty_day", 85, seconds()), limit("seven_day", 60, seconds()),
               limit("five_hour", 59.9, seconds(), seconds() + 2h)});
  auto model = loaded();
  ASSERT_TRUE(model->history().usage());
  const std::vector<LimitRowLook> rows =
      limitRows(*model->history().usage(), model->history().usageHistory(), seconds());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].key, "five_hour");
  EXPECT_EQ(rows[1].key, "seven_day");
  EXPECT_EQ(rows[2].key, "thirty_day");
  EXPECT_EQ(rows[0].percent, "60%");
  EXPECT_EQ(rows[1].percent, "60%");
  EXPECT_EQ(rows[2].percent, "85%");
  // The colour is taken from the exact value and the text from the rounded one. In these rows 60
  // is orange and 85 is red.
  EXPECT_EQ(rows[0].color, &Theme::green);  // 59.9 reads 60 but stays green
  EXPECT_EQ(rows[1].color, &Theme::orange);
  EXPECT_EQ(rows[2].color, &Theme::red);
  // Noon plus two hours. The other two limits carry no reset time, so they get neither this text
  // nor a forecast.
  EXPECT_EQ(rows[0].reset, "Reset 14:00");
  EXPECT_FALSE(rows[1].reset);
  EXPECT_EQ(rows[0].forecast, "Lasts until the reset");  // no history to give a pace
  EXPECT_FALSE(rows[1].forecast);

  UsageSheet sheet(model->history());
  // Each row carries its limit's key as object name. Looking at direct children with a name skips
  // the section's other widgets and the parts inside the rows.
  auto shown = sheet.limits()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  std::vector<std::string> order;
  for (QWidget* row : shown)
    if (!row->objectName().isEmpty()) order.push_back(row->objectName().toStdString());
  EXPECT_EQ(order, (std::vector<std::string>{"five_hour", "seven_day", "thirty_day"}));
  EXPECT_TRUE(contains(texts(sheet.limits()), "Lasts until the reset"));
}

TEST_F(UsageTab, PercentBarAndForecastEdges) {
  UsageSnapshot usage;
  usage.limits = {limit("five_hour", 40, seconds(), seconds() + 1h), limit("seven_day", 130, seconds())};
  // Thirty points in the last 50 minutes: full in 100 minutes, after a reset in one hour.
  std::vector<UsagePoint> history = {{seconds() - 50min, "five_hour", 10, seconds() + 1h},
                                     {seconds(), "five_hour", 40, seconds() + 1h}};
  // The pace is 30 points in 50 minutes, or 0.6 a minute. The 60 points still free last 100
  // minutes, until 13:40, but the reset comes at 13:00.
  auto rows = limitRows(usage, history, seconds());
  EXPECT_EQ(rows[0].forecast, "Lasts until the reset");
  EXPECT_EQ(rows[0].forecastColor, &Theme::fg3);
  // Now the reset is at 17:00, after 13:40, so the same pace gives a warning. The limit and its
  // history points are moved together so that they still agree on the reset they belong to.
  usage.limits[0].resetsAt = seconds() + 5h;
  for (UsagePoint& point : history) point.resetsAt = seconds() + 5h;
  rows = limitRows(usage, history, seconds());
  EXPECT_EQ(rows[0].forecast, "At this pace reached at 13:40");
  EXPECT_EQ(rows[0].forecastColor, &Theme::orange);
  EXPECT_EQ(rows[1].percent, "130%");
  // The bar stops at its full length while the text still tells the real 130%.
  EXPECT_EQ(rows[1].fraction, 1);
  EXPECT_EQ(rows[1].color, &Theme::red);
  // Even a limit that is already exceeded gets no forecast without a reset time to compare with.
  EXPECT_FALSE(rows[1].forecast);
  test::ScopedLanguage german("de");
  // An empty history gives no pace, so the forecast falls back to lasting until the reset.
  EXPECT_EQ(limitRows(usage, {}, seconds())[0].forecast, "Reicht bis zum Reset");
  EXPECT_EQ(limitRows(usage, {}, seconds())[1].percent, "130\u00a0%");
}

TEST_F(UsageTab, HistoryKeepsTheLastDayOfEveryLimit) {
  UsageHistory::append(
      {{seconds() - 30h, "five_hour", 5}, {seconds() - 25h, "five_hour", 8}, {seconds() - 1h, "five_hour", 20}});
  auto model = make();
  model->history().reloadUsageHistory();
  settle(*model);
  // The model keeps the points older than a day. The cut to 24 hours is made by historySeries, so
  // the three points here still give no chart.
  ASSERT_EQ(model->history().usageHistory().size(), 3u);
  EXPECT_TRUE(historySeries(model->history().usageHistory(), seconds()).empty());  // one point in the last 24 hours
  UsageSheet thin(model->history());
  // Without enough points no chart widget exists at all, so callers must expect null. The hint
  // takes its place.
  EXPECT_EQ(thin.historyChart(), nullptr);
  EXPECT_TRUE(contains(texts(thin.history()), "The history fills up over time."));

  // The points go in unsorted: the one 45 minutes old follows the ones 30 minutes and 24 hours
  // old. That is why the series must be put in order by time.
  UsageHistory::append({{seconds() - 50min, "seven_day", 31},
                        {seconds() - 40min, "thirty_day", 12},
                        {seconds() - 30min, "five_hour", 24},
                        {seconds() - 24h, "seven_day", 30},
                        {seconds() - 45min, "five_hour", 22}});
  model->history().reloadUsageHistory();
  settle(*model);
  const auto series = historySeries(model->history().usageHistory(), seconds());
  // The "thirty_day" line is kept with its single point. One point in all is too few for a chart,
  // but a lone point beside other lines is not dropped.
  ASSERT_EQ(series.size(), 3u);
  // Each line runs forward in time, also over a point the file holds out of order.
  EXPECT_EQ(series[0], (ChartSeries{"5h", {{seconds() - 1h, 20}, {seconds() - 45min, 22}, {seconds() - 30min, 24}}}));
  EXPECT_EQ(series[1], (ChartSeries{"7d", {{seconds() - 24h, 30}, {seconds() - 50min, 31}}}));  // 24 hours old counts
  // The two limits above have short names. This one has none and shows its key.
  EXPECT_EQ(series[2].name, "thirty_day");
  UsageSheet sheet(model->history());
  ASSERT_NE(sheet.historyChart(), nullptr);
  EXPECT_EQ(sheet.historyChart()->series(), series);
  EXPECT_TRUE(contains(texts(sheet.history()), "HISTORY · 24 H"));
}

TEST_F(UsageTab, TokenChartStacksModelsPerDayAndGivesTheCacheShare) {
  // The reply counts 100 input and 50 output tokens and 300 read from the cache. The last 100
  // belong to the cache too and enter the total that the share is taken of.
  test::TranscriptFile("one", project("atlas"))
      .prompt(local(2026, 3, 9, 10))
      .reply(local(2026, 3, 9, 10, 1), "claude-opus-4-5", 100, 50, 300, 100)
      .write();
  auto model = loaded();
  TokenChartLook look = tokenChart(*model->history().index(), seconds());
  EXPECT_EQ(look.cacheShare, 60);  // 300 of 100 + 300 + 100; output tokens take no part
  // Fourteen days with today as the last, so the first is February 25. Days without tokens are
  // listed too, as the axis needs them.
  ASSERT_EQ(look.days.size(), 14u);
  EXPECT_EQ(TranscriptIndex::dayKey(look.days.front()), "2026-02-25");
  EXPECT_EQ(TranscriptIndex::dayKey(look.days.back()), "2026-03-10");
  ASSERT_EQ(look.models.size(), 1u);
  EXPECT_EQ(look.models[0].name, "Opus");
  // The bar counts all four figures: 100 + 50 + 300 + 100 = 550 tokens, given in millions. Index
  // 12 is yesterday, March 9, and a day without tokens gets no point.
  EXPECT_EQ(look.models[0].points, (std::vector<ChartPoint>{{look.days[12], 550 / 1e6}}));
  UsageSheet sheet(model->history());
  EXPECT_TRUE(contains(texts(sheet.statistics()), "Cache share 60%"));
  EXPECT_TRUE(contains(texts(sheet.statistics()), "TOKENS INCL. CACHE · 14 DAYS"));

  // A second project with the same model on the same day adds into one segment.
  test::TranscriptFile("two", project("bolt"))
      .prompt(local(2026, 3, 9, 11))
      .reply(local(2026, 3, 9, 11, 1), "claude-opus-4-5", 1000, 0)
      .reply(local(2026, 3, 9, 11, 2), "claude-sonnet-4-5", 0, 2000)
      .write();
  // The new transcript is not in the index until it runs again. The settle must come before the
  // look is taken, or the old figures could still be there.
  model->history().runIndex();
  settle(*model);
  look = tokenChart(*model->history().index(), seconds());
  ASSERT_EQ(look.models.size(), 2u);
  // The 550 from the first project and 1000 from the second make 1550 in one point.
  EXPECT_EQ(look.models[0].points, (std::vector<ChartPoint>{{look.days[12], 1550 / 1e6}}));
  EXPECT_EQ(look.models[1].name, "Sonnet");
  // The sum is now 500 from before plus 1000 new input. The 2000 tokens of Sonnet are output and
  // leave the share alone.
  EXPECT_EQ(look.cacheShare, 20);  // 300 of 1500

  TranscriptIndexData empty;
  // With no tokens there is nothing to divide by, and the share is a plain 0.
  look = tokenChart(empty, seconds());
  EXPECT_EQ(look.cacheShare, 0);
  EXPECT_TRUE(look.models.empty());
  EXPECT_TRUE(weekProjects(empty, seconds()).empty());
}

TEST_F(UsageTab, WeekProjectsStartOnMonday) {
  // Sunday March 8 and Monday March 9; nine projects on Monday.
  test::TranscriptFile("sun", project("sunday"))
      .prompt(local(2026, 3, 8, 10))
      .reply(local(2026, 3, 8, 10, 1), "opus", 5000, 0)
      .write();
  // Project m0 gets 0 tokens, m1 gets 100 and so on up to m8 with 800, which makes the order and
  // the one left out predictable.
  for (int i = 0; i < 9; ++i)
    test::TranscriptFile("mon" + std::to_string(i), project("m" + std::to_string(i)))
        .prompt(local(2026, 3, 9, 10))
        .reply(local(2026, 3, 9, 10, 1), "opus", 100 * i, 0)
        .write();
  // The clock goes back to Sunday evening although the Monday files are already written. They lie
  // in the next week and must not be counted.
  setNow(local(2026, 3, 8, 22));
  auto model = makeIndexed();
  auto sunday = weekProjects(*model->history().index(), seconds());
  ASSERT_EQ(sunday.size(), 1u);  // Monday March 2 to Sunday March 8
  EXPECT_EQ(sunday[0].name, "sunday");
  // Half an hour into Monday the week has changed, with the same model and index: only the time
  // passed in is different. The replies of 10:00 count already, because tokens are kept by day and
  // not by hour.
  setNow(local(2026, 3, 9, 0, 30));
  auto monday = weekProjects(*model->history().index(), seconds());
  ASSERT_EQ(monday.size(), 8u);  // the ninth, smallest (no tokens) is left out; last Sunday not counted
  EXPECT_EQ(monday[0].name, "m8");
  // The bars are measured against the largest project, so the first one is full.
  EXPECT_EQ(monday[0].fraction, 1);
  EXPECT_EQ(monday[7].name, "m1");

  TranscriptIndexData zero;
  // A project with a day in the index but no tokens. It is still listed, and its share must come
  // out as 0 and not as zero divided by zero.
  zero.days["2026-03-09"]["/z"] = ProjectDayStat("/z", "z");
  const auto nothing = weekProjects(zero, seconds());
  ASSERT_EQ(nothing.size(), 1u);
  EXPECT_EQ(nothing[0].fraction, 0);  // the bar shows its 3-point stub
}

// Counts near the top of the range, as a transcript may carry them, add up to the top and no further.
TEST_F(UsageTab, TokenSumsOverDaysAndProjectsStopAtTheTopOfTheRange) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // Each figure is one below the top, so adding any two of them would overflow, which is undefined
  // for signed integers. The sums have to stop at the top instead of wrapping to a negative count.
  auto stat = [&](const std::string& name) {
    ProjectDayStat day("/w/" + name, name);
    day.inputTokens = top - 1;
    day.cacheRead = top - 1;
    day.byModel["Opus"] = top - 1;
    return day;
  };
  TranscriptIndexData index;
  // Today is Tuesday and yesterday Monday, so both days fall into the current week and each
  // project is summed over two days.
  for (int back : {0, 1}) {
    const std::string key = TranscriptIndex::dayKey(seconds() - std::chrono::hours(24 * back));
    index.days[key] = {{"/w/a", stat("a")}, {"/w/b", stat("b")}};
  }
  const auto projects = weekProjects(index, seconds());
  ASSERT_FALSE(projects.empty());
  // Checks the sum within a day, input plus cache, and the sum across the two days.
  for (const auto& project : projects) EXPECT_EQ(project.tokens, top) << project.name;
  const TokenChartLook look = tokenChart(index, seconds());
  ASSERT_EQ(look.models.size(), 1u);
  // Here two projects add up within one model and day. The sum stops at the top as a whole number
  // before it is turned into millions.
  EXPECT_EQ(look.models[0].points.back().y, static_cast<double>(top) / 1e6);
  // The cached tokens and the total both stop at the same top, so one divided by the other gives
  // 100.
  EXPECT_EQ(look.cacheShare, 100);
}

TEST_F(UsageTab, LargestSessionsOfTheLastSevenDays) {
  TranscriptIndexData index;
  // Stores under the id, so a second call with the same id replaces the session. The age is judged
  // by the last activity, and first just lies an hour before it.
  auto session = [&](const std::string& id, std::int64_t tokens, std::chrono::sys_seconds last) {
    SessionStat stat;
    stat.sessionId = id;
    stat.name = "proj-" + id;
    stat.tokens = tokens;
    stat.first = Dates::Milliseconds(last - 1h);
    stat.last = Dates::Milliseconds(last);
    index.sessions[id] = stat;
  };
  // Seven days are 604800 seconds. "edge" is exactly that old, "old" is one second older and has
  // by far the most tokens, so it would come first if it were let in.
  session("edge", 10, seconds() - 604800s);
  session("old", 1000000, seconds() - 604801s);
  for (int i = 0; i < 5; ++i) session("s" + std::to_string(i), 100 + i, seconds() - 1h);
  auto cards = largestSessions(index, seconds());
  ASSERT_EQ(cards.size(), 5u);  // six candidates: "edge" has the fewest tokens
  EXPECT_EQ(cards[0].id, "s4");
  // Shrinks s0 from 100 tokens to 1. Now "edge" with its 10 is fifth and makes it into the list,
  // which shows that tokens, not age, had kept it out.
  session("s0", 1, seconds() - 1h);
  cards = largestSessions(index, seconds());
  EXPECT_EQ(cards.back().id, "edge");  // exactly seven days old still counts

  // Real files: title, models, duration and cost as the index took them from the transcript.
  test::TranscriptFile("real", project("atlas"))
      .prompt(local(2026, 3, 9, 10))
      .reply(local(2026, 3, 9, 10, 30), "claude-sonnet-4-5", 1500, 500)
      .reply(HistoryHome::local(2026, 3, 9, 11, 30) + 59s, "claude-opus-4-5", 2500, 500)
      .cost(12.5)
      .write();
  // A recorded cost of 0 is a value and is shown as $0.00. The next transcript records none, and
  // its card has no cost text at all.
  test::TranscriptFile("plain", project("bolt"))
      .prompt(local(2026, 3, 9, 9))
      .reply(local(2026, 3, 9, 9, 5), "opus", 10, 0)
      .cost(0)
      .write();
  // A prompt without a reply still makes a session, with no models and no tokens, so it comes
  // last.
  test::TranscriptFile("titled", project("atlas")).prompt(local(2026, 3, 9, 9)).title("Release notes").write();
  auto model = makeIndexed();
  cards = largestSessions(*model->history().index(), seconds());
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].title, "atlas");  // no title: the project name on both lines
  EXPECT_EQ(cards[0].project, "atlas");
  EXPECT_EQ(cards[0].tokens, "5k");
  EXPECT_EQ(cards[0].duration, "1 h 30 min");
  EXPECT_EQ(cards[0].models, "Opus, Sonnet");
  EXPECT_EQ(cards[0].cost, "≈ $12.50 API value");
  EXPECT_EQ(cards[1].cost, "≈ $0.00 API value");
  EXPECT_EQ(cards[2].title, "Release notes");
  EXPECT_FALSE(cards[2].cost);
  EXPECT_EQ(cards[2].models, "");
  test::ScopedLanguage german("de");
  // The German text differs in the decimal comma and in the place of the currency sign, so the
  // amount cannot be a fixed pattern.
  EXPECT_EQ(costText(12.5), "≈ 12,50 $ API-Wert");
}

TEST_F(UsageTab, ComingOnScreenAfterAChangeOfPanelModeReloadsTheHistory) {
  auto model = loaded();
  // The usage sheet is chosen first and then the mode set to narrow, so the root comes up as the
  // strip with the sheet waiting behind it.
  model->panel().setSheet(Sheet::usage);
  model->panel().setMode(PanelMode::narrow);
  ASSERT_TRUE(settle(*model));
  RootView root(model->parts());
  root.resize(440, 900);
  root.show();
  // The status line reports while the strip is on screen; then the wide panel comes back.
  UsageHistory::append({{seconds() - 50min, "five_hour", 10}, {seconds() - 10min, "five_hour", 30}});
  // The two points just appended are in the file but not in the model, and the test calls no
  // reload. Coming back to the wide mode has to trigger it.
  model->panel().setMode(PanelMode::wide);
  ASSERT_TRUE(settle(*model));
  // The cast gives null if another sheet is current, which the next check catches before the
  // pointer is used.
  auto* sheet = qobject_cast<UsageSheet*>(root.wide()->currentSheetView());
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->historyChart());
  EXPECT_EQ(sheet->historyChart()->series(), historySeries(model->history().usageHistory(), seconds()));
  // Comparing with the model alone would also pass if both were stale. Two points prove that the
  // appended lines were read.
  EXPECT_EQ(sheet->historyChart()->series().at(0).points.size(), 2u);
}

TEST_F(UsageTab, RefreshesUpdateRowsAndChartsInPlaceAndANewLimitAddsItsRow) {
  writeLimits({limit("five_hour", 20, seconds(), seconds() + 2h), limit("seven_day", 40, seconds())});
  UsageHistory::append({{seconds() - 50min, "five_hour", 10}, {seconds() - 10min, "five_hour", 20}});
  test::TranscriptFile("t", project("atlas"))
      .prompt(local(2026, 3, 9, 9))
      .reply(local(2026, 3, 9, 9, 5), "opus", 10, 5)
      .write();
  auto model = loaded();
  UsageSheet sheet(model->history());
  sheet.resize(440, 1200);
  sheet.show();
  // Keeps the plain pointers of the row and the charts from before the update. Comparing them
  // afterwards tells an update in place from a rebuild that looks the same.
  auto* row = sheet.limits()->findChild<QWidget*>("five_hour");
  ASSERT_TRUE(row);
  LineChart* chart = sheet.historyChart();
  StackedBarChart* tokens = sheet.tokenChart();
  ASSERT_TRUE(chart && tokens);

  // The next reports change the values: the same widgets show them, so a pointer resting on one keeps its hover
  // and tooltip.
  writeLimits({limit("five_hour", 35, seconds(), seconds() + 2h), limit("seven_day", 41, seconds())});
  tick(*model);
  EXPECT_EQ(sheet.limits()->findChild<QWidget*>("five_hour"), row);
  // The pointer alone could belong to a row that was never updated, so the new value is checked as
  // well.
  EXPECT_TRUE(contains(texts(row), "35%"));
  EXPECT_EQ(sheet.historyChart(), chart);
  EXPECT_EQ(sheet.tokenChart(), tokens);

  // A third limit appears: its row joins in rank order.
  writeLimits({limit("five_hour", 35, seconds(), seconds() + 2h), limit("seven_day", 41, seconds()),
               limit("thirty_day", 5, seconds())});
  tick(*model);
  // Skips hidden rows and widgets without a name, so rows out of use and plain decoration do not
  // disturb the order.
  auto shownRows = [&] {
    std::vector<std::string> order;
    for (QWidget* shown : sheet.limits()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (!shown->objectName().isEmpty() && !shown->isHidden()) order.push_back(shown->objectName().toStdString());
    return order;
  };
  const std::vector<std::string> ranked = {"five_hour", "seven_day", "thirty_day"};
  // The new row may need the event loop before it shows. The result of the wait is not looked at:
  // the comparison after it fails with the real order printed, which a bare timeout would not
  // give.
  test::waitUntil([&] { return shownRows() == ranked; });
  EXPECT_EQ(shownRows(), ranked);
}

TEST_F(UsageTab, WithoutIndexOrUsageOnlyTheHintsShow) {
  // Neither indexed nor ticked, and no file was written, so each section has to cope with missing
  // data.
  auto model = make();
  UsageSheet sheet(model->history());
  EXPECT_TRUE(contains(texts(sheet.limits()), "LIMITS"));
  EXPECT_TRUE(contains(texts(sheet.limits()), limitsHint()));
  EXPECT_TRUE(contains(texts(sheet.history()), "The history fills up over time."));
  // The sheet was never shown, so isVisible would be false for any part of it. isVisibleTo asks
  // whether the part would appear if the sheet did.
  EXPECT_FALSE(sheet.statistics()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.tokenChart(), nullptr);
}

// The cache share is written as every other percentage of the language.
TEST(UsageTexts, TheCacheShareIsAPercentageOfTheLanguage) {
  struct Case {
    const char* language;
    int percent;
    std::string text;
  };
  // German puts a no-break space before the percent sign and English none. The 0 and the 100 cover
  // both ends of the range.
  const std::vector<Case> cases = {
      {"en", 75, "Cache share 75%"},
      {"en", 0, "Cache share 0%"},
      {"de", 75, "Cache-Anteil 75\u00a0%"},
      {"de", 100, "Cache-Anteil 100\u00a0%"},
  };
  for (const Case& c : cases) {
    test::ScopedLanguage language(c.language);
    EXPECT_EQ(cacheShareText(c.percent), c.text) << c.language;
  }
}

TEST(ChartAxis, MarksAndLabels) {
  // The marks start at 0, have even steps and reach at least the maximum. For 7.3 the step is 2
  // and the last mark 8, while 10 lies on a mark itself. A maximum of 0 still gets two marks, so
  // the axis has a height to divide by.
  EXPECT_EQ(ChartAxis::valueMarks(0), (std::vector<double>{0, 1}));
  EXPECT_EQ(ChartAxis::valueMarks(7.3), (std::vector<double>{0, 2, 4, 6, 8}));
  EXPECT_EQ(ChartAxis::valueMarks(10), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
  // Compared with a tolerance, since multiples of such a small step are not exact in floating
  // point.
  EXPECT_NEAR(ChartAxis::valueMarks(0.0013).back(), 0.0015, 1e-12);
  test::ScopedLanguage english("en");
  // The second argument is the step between marks. From a step of 1 upwards the label is a whole
  // number, below that it keeps its decimals.
  EXPECT_EQ(ChartAxis::valueLabel(7.9, 2), "7");  // whole numbers cut towards zero
  EXPECT_EQ(ChartAxis::valueLabel(2.5, 2.5), "2");
  EXPECT_EQ(ChartAxis::valueLabel(0.25, 0.25), "0.25");
  EXPECT_EQ(ChartAxis::valueLabel(0.4, 0.2), "0.4");
  // A value that is not a number gets an empty label instead of a "nan" on the axis.
  EXPECT_EQ(ChartAxis::valueLabel(std::nan(""), 1), "");
  test::ScopedLanguage german("de");
  EXPECT_EQ(ChartAxis::valueLabel(0.5, 0.5), "0,5");
}

// The token axis steps by whole millions, also for days far below a million and where a step of 2.5 would be
// the round one: no mark reads "0,2 Mio." or "2 M" for 2.5.
TEST(ChartAxis, WholeStepsForTheTokenAxis) {
  struct Case {
    double maximum;
    std::vector<double> marks;
  };
  // The second argument of valueMarks asks for whole steps. A maximum of 10 then steps by 5
  // instead of the 2.5 it gets above, while 90 may step by 25, which is whole. Anything up to 1
  // gets the marks 0 and 1.
  std::vector<Case> cases = {
      {0, {0, 1}},      {0.03, {0, 1}},         {0.2, {0, 1}},
      {1.5, {0, 1, 2}}, {3.9, {0, 1, 2, 3, 4}}, {7.3, {0, 2, 4, 6, 8}},
      {10, {0, 5, 10}}, {23, {0, 10, 20, 30}},  {90, {0, 25, 50, 75, 100}},
  };
  for (const Case& c : cases) {
    std::vector<double> marks = ChartAxis::valueMarks(c.maximum, 1);
    EXPECT_EQ(marks, c.marks) << c.maximum;
    for (double mark : marks) EXPECT_EQ(mark, std::round(mark)) << c.maximum;
  }
  StackedBarChart chart;
  const std::vector<Date> days{HistoryHome::local(2026, 3, 1, 12), HistoryHome::local(2026, 3, 2, 12)};
  // The chart has to ask for whole steps itself: with 0.2 million as the highest day its top is 1.
  // The empty function means no tooltips are made.
  chart.setData(days, {{"Opus", {{days[0], 0.2}, {days[1], 0.03}}}}, "M", {});
  EXPECT_EQ(chart.top(), 1);
}

TEST(Charts, BarsStackAndTooltipsGiveExactValues) {
  test::ScopedTimeZone zone("UTC");
  test::ScopedLanguage english("en");
  std::vector<Date> days;
  for (int i = 0; i < 14; ++i) days.push_back(HistoryHome::local(2026, 3, 1 + i, 12));
  StackedBarChart chart;
  // On day 3 the models add up to 2 + 1.234567, about 3.23 million, so the axis goes up to 4. Opus
  // is given first and lies at the bottom.
  chart.setData(days, {{"Opus", {{days[3], 2}, {days[5], 1.5}}}, {"Sonnet", {{days[3], 1.234567}}}}, "M",
                [](const std::string& model, Date day, double millions) {
                  return QString::fromStdString(tokenTooltip(model, day, millions));
                });
  chart.resize(400, 130);
  EXPECT_EQ(chart.top(), 4);
  // The arguments are the model's index and the day's index. A model without a point on that day
  // has no rectangle, as for Sonnet on day 5.
  auto opus = chart.segmentRect(0, 3), sonnet = chart.segmentRect(1, 3);
  ASSERT_TRUE(opus && sonnet);
  // Screen coordinates grow downwards, so the bottom of the upper segment meets the top of the
  // lower one.
  EXPECT_NEAR(sonnet->bottom(), opus->top(), 0.01);  // stacked on top in the same column
  // Opus takes 2 of the 4 million on the axis, half of the plot's height.
  EXPECT_NEAR(opus->height() / chart.plotRect().height(), 0.5, 0.01);
  EXPECT_FALSE(chart.segmentRect(1, 5));
  // The chart works in millions, yet the tooltip has to give back the exact count, here 1.234567
  // million as 1,234,567.
  EXPECT_EQ(chart.tooltipAt(sonnet->center()), "Sonnet · 03/04 · 1,234,567 tokens");
  EXPECT_EQ(chart.tooltipAt(QPointF(1, 1)), "");
  auto labels = chart.dayLabels();
  // At this width every second day gets a label. The days between keep an empty text, so that the
  // index still matches the day.
  EXPECT_EQ(labels[0], "03/01");
  EXPECT_EQ(labels[1], "");
  EXPECT_EQ(labels[2], "03/03");

  LineChart line;
  line.resize(400, 120);
  line.setSeries({{"5h", {{days[0], 20}, {days[0] + 1h, 42.26}}}});
  // The value 42.26 is rounded to one decimal, and the time is one hour after the noon of the
  // first day.
  EXPECT_EQ(line.tooltipAt(line.pointAt({days[0] + 1h, 42.26})), "5h · 13:00 · 42.3 %");
  // The axis of the line chart reaches to 100 even though the highest point is about 42, so lines
  // can be compared by their height.
  EXPECT_NEAR(line.pointAt({days[0], 100}).y(), line.plotRect().top(), 0.01);
  EXPECT_EQ(line.tooltipAt(QPointF(200, 5)), "");
}

TEST(Charts, TheDateLabelsNeverRunIntoEachOtherAtAnyWidth) {
  test::ScopedTimeZone zone("UTC");
  for (const std::string language : {"en", "de"}) {
    test::ScopedLanguage scoped(language);
    for (int count : {7, 14, 30}) {
      std::vector<Date> days;
      for (int i = 0; i < count; ++i) days.push_back(HistoryHome::local(2026, 3, 1 + i, 12));
      StackedBarChart chart;
      chart.setData(days, {{"Opus", {{days[0], 2}}}}, "M", {});
      // Goes through 151 widths for each count and language, since labels may fit at one width and
      // collide a few pixels further on. The counts stay within March, and the texts differ in
      // length by language.
      for (int width = 120; width <= 720; width += 4) {
        chart.resize(width, 130);
        const QRectF plot = chart.plotRect();
        auto labels = chart.placedDayLabels();
        ASSERT_FALSE(labels.empty()) << width;
        // The first day keeps its label at each width, so the axis has a fixed start.
        EXPECT_EQ(labels[0].day, 0u);
        for (std::size_t i = 0; i < labels.size(); ++i) {
          const QRectF& rect = labels[i].rect;
          EXPECT_GE(rect.left(), plot.left() - 0.01) << language << " " << count << " days at " << width;
          EXPECT_LE(rect.right(), plot.right() + 0.01) << language << " " << count << " days at " << width;
          // The first label has no neighbour on its left. Past this line i is at least 1, so
          // labels[0] and labels[1] both exist for the comparison of strides.
          if (i == 0) continue;
          EXPECT_GT(rect.left(), labels[i - 1].rect.right()) << language << " " << count << " days at " << width << ": "
                                                             << labels[i - 1].text << ", " << labels[i].text;
          // Equal gaps are required as well: dropping just the label that collides would avoid the
          // overlap but leave an uneven axis.
          EXPECT_EQ(labels[i].day - labels[i - 1].day, labels[1].day - labels[0].day) << "one stride";
        }
      }
    }
  }
}

TEST_F(UsageTab, Snapshots) {
  writeLimits({limit("five_hour", 42.4, seconds(), seconds() + 2h), limit("seven_day", 71, seconds(), seconds() + 72h),
               limit("thirty_day", 88, seconds())});
  std::vector<UsagePoint> points;
  // One point an hour from 20 hours ago until now. The five-hour line climbs and drops back, from
  // 40 at i = 4 to 10 at i = 5, and is capped at 42.4. The seven-day line rises from 55 to 71, the
  // value of the limit written above.
  for (int i = 0; i <= 20; ++i) {
    points.push_back(
        {seconds() - std::chrono::minutes(60 * 20 - 60 * i), "five_hour", std::min(2.0 * i * (i % 5 + 1), 42.4)});
    points.push_back({seconds() - std::chrono::minutes(60 * 20 - 60 * i), "seven_day", 55 + 0.8 * i});
  }
  UsageHistory::append(points);
  const char* models[] = {"claude-opus-4-5", "claude-sonnet-4-5", "claude-haiku-4-5"};
  // Twelve days with three models each. The day number runs past the end of February, up to 38,
  // which has to carry over to March 10, today. The hours 9 to 11 keep the last replies before the
  // noon of the fixed clock. One project name is long so that the cards have to deal with it.
  for (int day = 0; day < 12; ++day)
    for (int m = 0; m < 3; ++m)
      test::TranscriptFile(fmt::format("d{}m{}", day, m), project(m == 1 ? "wayfinder-desktop-application" : "atlas"))
          .prompt(local(2026, 2, 27 + day, 9 + m))
          .reply(local(2026, 2, 27 + day, 9 + m, 20), models[m], 20000 * (day + 1), 40000 * (m + 1),
                 900000 * (day % 4 + m), 300000)
          .title(m == 0 ? "Render the calendar heat grid" : fmt::format("Day {} in {}", day, models[m]))
          .cost(3.25 * (m + 1))
          .write();
  auto model = loaded();
  // Each variant gets its own sheet over the same model. The fixed height leaves room for the
  // sections one below the other in a single picture.
  auto path = test::gallery("usage-tab", [&](const test::Variant&) {
    auto sheet = std::make_unique<UsageSheet>(model->history());
    sheet->setFixedSize(440, 1250);
    return sheet;
  });
  // Checks that the picture exists and nothing about its content.
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
