// The calendar tab: its calendar arithmetic in two time zones (one with daylight-saving changes), the heat grid,
// the day detail and the overview over a transcript index that the model's own indexing run wrote, and PNGs.
#include <fmt/format.h>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include "HistoryHome.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Sheets/CalendarSheet.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using test::HistoryHome;

namespace {

// UTC has no clock changes; Berlin changes on March 29 and October 25, 2026. A step of 24 hours
// instead of one calendar day would pass in the first zone and fail in the second.
const char* const zones[] = {"UTC", "Europe/Berlin"};

// Turns days into their text keys, so that a mismatch prints readable dates instead of instants.
std::vector<std::string> keys(const std::vector<CalendarMath::Date>& days) {
  std::vector<std::string> out;
  for (auto day : days) out.push_back(TranscriptIndex::dayKey(day));
  return out;
}

// Both ends are included, and the year is fixed to 2026.
std::vector<std::string> dayRange(int month, int from, int to) {
  std::vector<std::string> out;
  for (int day = from; day <= to; ++day) out.push_back(fmt::format("2026-{:02}-{:02}", month, day));
  return out;
}

TEST(CalendarMath, MonthsAndWeeksStepByCalendarDaysInEveryZone) {
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone scoped(zone);
    const auto first = HistoryHome::local(2026, 3, 1);
    // Weekdays are numbered with Sunday as 1, although the weeks and the grid below start on
    // Monday.
    EXPECT_EQ(CalendarMath::weekday(first), 1);  // March 2026 starts on a Sunday
    EXPECT_EQ(CalendarMath::monthStart(first), first);
    // The last minute of each day must still lead back to the first, also after March 29, when
    // Berlin's offset differs from that on March 1.
    for (int day = 1; day <= 31; ++day)
      EXPECT_EQ(CalendarMath::monthStart(HistoryHome::local(2026, 3, day, 23, 59)), first);
    // March holds the spring change in Berlin, October the autumn one: each day once, at 00:00.
    EXPECT_EQ(keys(CalendarMath::monthDays(HistoryHome::local(2026, 3, 29, 12))), dayRange(3, 1, 31));
    EXPECT_EQ(keys(CalendarMath::monthDays(HistoryHome::local(2026, 10, 25, 12))), dayRange(10, 1, 31));
    // The keys alone would not notice a shifted hour: March 29 has 23 hours in Berlin, so adding
    // 24 hours at a time would put the days after it at 01:00, still under the right date.
    for (auto day : CalendarMath::monthDays(HistoryHome::local(2026, 3, 15))) EXPECT_EQ(Dates::localTime(day).hour, 0);
    EXPECT_EQ(CalendarMath::daysInMonth(HistoryHome::local(2026, 2, 10)), 28);
    EXPECT_EQ(CalendarMath::daysInMonth(HistoryHome::local(2028, 2, 10)), 29);

    // Weeks run from Monday to Sunday, so a late Sunday evening still belongs to the week that
    // began on March 23. The next case starts on Monday, March 30 and crosses into April.
    EXPECT_EQ(keys(CalendarMath::weekDays(HistoryHome::local(2026, 3, 29, 23, 30))), dayRange(3, 23, 29));  // a Sunday
    EXPECT_EQ(keys(CalendarMath::weekDays(HistoryHome::local(2026, 3, 30))),
              (std::vector<std::string>{"2026-03-30", "2026-03-31", "2026-04-01", "2026-04-02", "2026-04-03",
                                        "2026-04-04", "2026-04-05"}));
    // One o'clock on October 25 lies before that day's clock change, and the week must still begin
    // six calendar days earlier.
    EXPECT_EQ(keys(CalendarMath::weekDays(HistoryHome::local(2026, 10, 25, 1))), dayRange(10, 19, 25));
    EXPECT_EQ(CalendarMath::weekDays(HistoryHome::local(2026, 10, 21, 9)).front(), HistoryHome::local(2026, 10, 19));

    struct Shift {
      std::chrono::sys_seconds from;
      int months;
      std::chrono::sys_seconds to;
    };
    // A day the target month lacks becomes its last day, so January 31 plus one month is February
    // 28. The year follows past December and January. The last case crosses the spring change: ten
    // o'clock stays ten o'clock in Berlin, although the UTC hour moves from 9 to 8.
    const Shift shifts[] = {
        {HistoryHome::local(2026, 1, 31, 10), 1, HistoryHome::local(2026, 2, 28, 10)},
        {HistoryHome::local(2026, 3, 31, 10), -1, HistoryHome::local(2026, 2, 28, 10)},
        {HistoryHome::local(2026, 12, 15, 10), 1, HistoryHome::local(2027, 1, 15, 10)},
        {HistoryHome::local(2026, 1, 15, 10), -1, HistoryHome::local(2025, 12, 15, 10)},
        {HistoryHome::local(2026, 3, 28, 10), 1, HistoryHome::local(2026, 4, 28, 10)},
    };
    for (const Shift& shift : shifts) EXPECT_EQ(CalendarMath::addMonths(shift.from, shift.months), shift.to);
  }
}

TEST(CalendarMath, LongDayInBothLanguagesWithoutTheYear) {
  test::ScopedTimeZone zone("Europe/Berlin");
  {
    test::ScopedLanguage english("en");
    EXPECT_EQ(CalendarMath::longDay("2026-03-04"), "Wednesday, March 4");
    EXPECT_EQ(CalendarMath::monthTitle(HistoryHome::local(2026, 3, 4)), "March 2026");
  }
  test::ScopedLanguage german("de");
  EXPECT_EQ(CalendarMath::longDay("2026-03-04"), "Mittwoch, 4. März");
  EXPECT_EQ(CalendarMath::monthTitle(HistoryHome::local(2026, 3, 4)), "März 2026");
  // A text that is no real date comes back unchanged, including well-formed ones such as February
  // 30, so callers can show the result without checking it first.
  for (const char* bad : {"", "2026-13-01", "2026-02-30", "soon"}) EXPECT_EQ(CalendarMath::longDay(bad), bad);
}

TEST(CalendarPresenter, HeatStepsAndTexts) {
  struct Case {
    int minutes;
    ThemeColor color;
    double opacity;
  };
  // The cases sit on both sides of each step: 0 has the empty colour, 1 to 59 minutes the faintest
  // green, then the steps begin at 60, 180 and 300. Beyond 300 nothing gets stronger.
  const Case cases[] = {{0, &Theme::well, 1},       {1, &Theme::green, 0.2},    {59, &Theme::green, 0.2},
                        {60, &Theme::green, 0.4},   {179, &Theme::green, 0.4},  {180, &Theme::green, 0.62},
                        {299, &Theme::green, 0.62}, {300, &Theme::green, 0.88}, {900, &Theme::green, 0.88}};
  for (const Case& c : cases) EXPECT_EQ(heat(c.minutes), (Heat{c.color, c.opacity})) << c.minutes;
  // Hours are not padded but minutes are, so 125 minutes read 2:05 and one minute reads 0:01.
  EXPECT_EQ(clockMinutes(125), "2:05");
  EXPECT_EQ(clockMinutes(1), "0:01");
  test::ScopedLanguage english("en");
  EXPECT_EQ(indexProgressText(0), "Analyzing transcripts … 0 %");
  // The percentage is cut off, not rounded: 0.427 gives 42, and 0.999 stays at 99, so 100 does not
  // show before the run is complete.
  EXPECT_EQ(indexProgressText(0.427), "Analyzing transcripts … 42 %");
  EXPECT_EQ(indexProgressText(0.999), "Analyzing transcripts … 99 %");
  test::ScopedLanguage german("de");
  EXPECT_EQ(indexProgressText(0.5), "Verläufe werden ausgewertet … 50 %");
}

// Blanks are the empty places before the first day in rows that start on Monday: none for a month
// starting on Monday, three for Thursday, six for Sunday. They are counted apart from the cells,
// so the cell at index n is day n + 1.
TEST(CalendarPresenter, GridBlanksFollowTheFirstWeekday) {
  test::ScopedTimeZone zone("Europe/Berlin");
  test::ScopedLanguage german("de");
  TranscriptIndexData empty;
  const auto now = HistoryHome::local(2026, 6, 1, 12);
  MonthLook february = monthLook(empty, HistoryHome::local(2027, 2, 14), "2027-02-03", now);  // starts on a Monday
  EXPECT_EQ(february.blanks, 0);
  EXPECT_EQ(february.cells.size(), 28u);  // exactly four rows
  EXPECT_EQ(february.weekdayLabels, (std::vector<std::string>{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}));
  EXPECT_EQ(february.total, "0 Min. im Monat");
  EXPECT_EQ(monthLook(empty, HistoryHome::local(2026, 2, 14), "", now).blanks, 6);   // starts on a Sunday
  EXPECT_EQ(monthLook(empty, HistoryHome::local(2026, 10, 14), "", now).blanks, 3);  // a Thursday
}

// Brings together a home with transcripts, a model over it and English as the language. The
// history is built from local times, so a time zone must be in force before writeHistory runs.
class CalendarTab : public ::testing::Test, public HistoryHome {
 protected:
  // 125 active minutes on Wednesday, March 4 (10:00 to 12:04 local), in a month that starts on a Sunday; two
  // projects on Thursday, March 5 whose minutes overlap; the clock stands on Tuesday, March 10.
  void writeHistory() {
    // Prompts come five minutes apart and the reply follows at 12:04. The first and last minute
    // both count, so 124 minutes of distance make 125 active minutes.
    test::TranscriptFile("s-long", project("atlas"))
        .prompts(local(2026, 3, 4, 10), local(2026, 3, 4, 12), 5min)
        .reply(local(2026, 3, 4, 12, 4), "claude-opus-4-5", 100, 50, 300, 100)
        .title("Fix the parser")
        .write();
    // Thirteen prompts from 9:00 to 10:00, both ends included. The four sessions below add one
    // prompt each inside that hour: the project's prompts become 17, but its active minutes stay
    // at 61. Their titles arrive unsorted and with "Alpha" twice, to show that the detail sorts
    // and merges them.
    test::TranscriptFile("s-a", project("atlas"))
        .prompts(local(2026, 3, 5, 9), local(2026, 3, 5, 10), 5min)
        .title("Zeta")
        .write();
    test::TranscriptFile("s-b", project("atlas")).prompt(local(2026, 3, 5, 9, 10)).title("Alpha").write();
    test::TranscriptFile("s-c", project("atlas")).prompt(local(2026, 3, 5, 9, 20)).title("Alpha").write();
    test::TranscriptFile("s-d", project("atlas")).prompt(local(2026, 3, 5, 9, 30)).title("Mid").write();
    test::TranscriptFile("s-e", project("atlas")).prompt(local(2026, 3, 5, 9, 40)).title("Beta").write();
    // Seven prompts in the second half of the same hour, and no title, so the day has a block
    // without titles or done entries.
    test::TranscriptFile("s-f", project("bolt")).prompts(local(2026, 3, 5, 9, 30), local(2026, 3, 5, 10), 5min).write();
    ProjectStatus status(ProjectRef{"atlas", project("atlas")}, local(2026, 3, 5, 18));
    // Six entries, from 11:00 to 16:00, are more than the day detail lists. The one added after
    // them belongs to March 4 and must not appear under March 5.
    for (int i = 1; i <= 6; ++i) status.done.push_back({"step " + std::to_string(i), local(2026, 3, 5, 10 + i)});
    status.done.push_back({"other day", local(2026, 3, 4, 11)});
    StatusStore::save(status);
    setNow(local(2026, 3, 10, 12));
  }

  std::unique_ptr<AppModel> model;
  test::ScopedLanguage english{"en"};
};

TEST_F(CalendarTab, IndexedDayShowsItsMinutesInTheGridInEveryZone) {
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone scoped(zone);
    // The same local times are other instants in the next zone, so transcripts and index of the
    // previous round are removed before the history is written again.
    std::filesystem::remove_all(Paths::claudeProjects());
    std::filesystem::remove(TranscriptIndex::url());
    writeHistory();
    model = makeIndexed();
    ASSERT_TRUE(model->history().index());
    EXPECT_TRUE(std::filesystem::exists(TranscriptIndex::url()));
    model->panel().setCalendarMonth(clock);
    model->panel().setCalendarDay("2026-03-04");
    test::RecordingWorkspace workspace;
    CalendarSheet sheet(model->panel(), model->history(), workspace);
    sheet.resize(420, 900);
    const MonthLook& look = sheet.grid()->look();
    EXPECT_EQ(look.blanks, 6);
    ASSERT_EQ(look.cells.size(), 31u);
    // The blanks are not part of the cells, so index 3 is March 4. Its 125 minutes fall in the
    // step from 60 to 179 and give the opacity 0.4.
    const DayCellLook& wednesday = look.cells[3];
    EXPECT_EQ(wednesday.key, "2026-03-04");
    EXPECT_EQ(wednesday.minutes, 125);
    EXPECT_EQ(wednesday.time, "2:05");
    EXPECT_EQ(wednesday.tooltip, "2 h 05 min");
    EXPECT_EQ(wednesday.fill, (Heat{&Theme::green, 0.4}));
    EXPECT_EQ(wednesday.outline, DayOutline::selected);
    EXPECT_FALSE(wednesday.whiteText);
    // The clock stands on March 10, which has no activity: the time is a single space, the tooltip
    // is empty and the fill is the empty colour. Today's outline and bold text show nevertheless.
    const DayCellLook& today = look.cells[9];
    EXPECT_EQ(today.outline, DayOutline::today);
    EXPECT_TRUE(today.bold);
    EXPECT_EQ(today.time, " ");
    EXPECT_EQ(today.tooltip, "");
    EXPECT_EQ(today.fill, (Heat{&Theme::well, 1}));
    EXPECT_EQ(sheet.monthTitle()->text(), "March 2026");
    // March 4 and 5 are the month's only active days here, with 125 and 61 minutes, so their sum
    // is the month's total.
    const int total =
        model->history().index()->activeMinutes("2026-03-04") + model->history().index()->activeMinutes("2026-03-05");
    EXPECT_EQ(sheet.monthTotal()->fullText().toStdString(), Fmt::minutes(total) + " this month");

    // The grid's own tooltip and click.
    sheet.show();
    // The grid paints its cells itself, so positions come from cellRect, which takes the same
    // index as the look's cells: 3 is March 4, 4 is March 5.
    const QPoint centre = sheet.grid()->cellRect(3).center().toPoint();
    // Sending the help event directly avoids waiting for the hover delay; sendEvent returns once
    // the grid has handled it.
    QHelpEvent help(QEvent::ToolTip, centre, sheet.grid()->mapToGlobal(centre));
    QApplication::sendEvent(sheet.grid(), &help);
    EXPECT_EQ(QToolTip::text(), "2 h 05 min");
    QToolTip::hideText();
    QTest::mouseClick(sheet.grid(), Qt::LeftButton, {}, sheet.grid()->cellRect(4).center().toPoint());
    EXPECT_EQ(model->panel().calendarDay(), "2026-03-05");
    EXPECT_EQ(sheet.grid()->look().cells[4].outline, DayOutline::selected);
    model.reset();
  }
}

// The index is made before the new transcript exists, and nothing here calls runIndex after it.
// Minutes on March 9 can therefore only come from a run that the return to the wide panel sets
// off.
TEST_F(CalendarTab, ComingOnScreenAfterAChangeOfPanelModeRunsTheIndex) {
  test::ScopedTimeZone zone("Europe/Berlin");
  writeHistory();
  model = makeIndexed();
  model->panel().setCalendarMonth(clock);
  model->panel().setSheet(Sheet::calendar);
  // The narrow mode is entered and settled before the transcript is written, so an earlier run
  // cannot have picked it up.
  model->panel().setMode(PanelMode::narrow);
  ASSERT_TRUE(settle(*model));
  RootView root(model->parts());
  root.resize(440, 900);
  root.show();
  // A session works on Monday, March 9 while the strip is on screen; then the wide panel comes back.
  test::TranscriptFile("s-new", project("atlas"))
      .prompts(local(2026, 3, 9, 10), local(2026, 3, 9, 10, 30), 5min)
      .write();
  model->panel().setMode(PanelMode::wide);
  ASSERT_TRUE(settle(*model));
  auto* sheet = qobject_cast<CalendarSheet*>(root.wide()->currentSheetView());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->grid()->look().cells[8].key, "2026-03-09");
  EXPECT_GT(sheet->grid()->look().cells[8].minutes, 0);
  model.reset();
}

// Looks first at the computed detail, without any widget, and then at the sheet, where a click on
// a project's block must open that project through the workspace.
TEST_F(CalendarTab, DayDetailListsProjectsTitlesAndDoneEntries) {
  test::ScopedTimeZone zone("Europe/Berlin");
  writeHistory();
  model = makeIndexed();
  const DayDetailLook look = dayDetailLook(
      *model->history().index(), "2026-03-05",
      [this](const std::string& path, const std::string& day) { return model->history().doneEntries(path, day); });
  EXPECT_EQ(look.title, "Thursday, March 5");
  // Blocks stand in order of their minutes, and a bar's fraction is relative to the longest block,
  // not to the day: 61 of 61 gives 1, 31 of 61 about a half.
  ASSERT_EQ(look.blocks.size(), 2u);
  EXPECT_EQ(look.blocks[0].name, "atlas");  // 9:00 to 10:00: 61 minutes; bolt 9:30 to 10:00: 31
  EXPECT_EQ(look.blocks[0].minutes, "1 h 01 min");
  EXPECT_EQ(look.blocks[0].fraction, 1);
  EXPECT_NEAR(look.blocks[1].fraction, 31.0 / 61, 1e-9);
  // The header counts a minute in which both were active once.
  EXPECT_EQ(model->history().index()->activeMinutes("2026-03-05"), 61);
  ASSERT_TRUE(look.summary);
  // Prompts add up across projects, 17 and 7 making 24, while overlapping minutes do not: the day
  // has 61 active minutes, not 92.
  EXPECT_EQ(*look.summary, "1 h 01 min active · 24 prompts");
  EXPECT_EQ(look.blocks[0].counts, "17 prompts · 0 tokens");
  // "Zeta" is missing although it belongs to the longest session: the titles are merged, sorted
  // and cut to three.
  EXPECT_EQ(look.blocks[0].titles, (std::vector<std::string>{"Alpha", "Beta", "Mid"}));
  // The first four of the day's six entries are kept, in the order of their times.
  EXPECT_EQ(look.blocks[0].done, (std::vector<std::string>{"step 1", "step 2", "step 3", "step 4"}));
  EXPECT_TRUE(look.blocks[1].titles.empty());
  EXPECT_TRUE(look.blocks[1].done.empty());

  // A day without activity has no project to ask done entries for, so no callback is passed. It
  // reports noActivity and leaves the summary absent instead of showing zeros.
  const DayDetailLook quiet = dayDetailLook(*model->history().index(), "2026-03-07", nullptr);
  EXPECT_TRUE(quiet.noActivity);
  EXPECT_FALSE(quiet.summary);
  EXPECT_EQ(dayDetailLook(*model->history().index(), "not a day", nullptr).title, "not a day");

  test::RecordingWorkspace workspace;
  model->panel().setCalendarDay("2026-03-05");
  CalendarSheet sheet(model->panel(), model->history(), workspace);
  sheet.resize(420, 1200);
  sheet.show();
  QApplication::processEvents();
  // Each block carries its project's path as its object name, which makes it possible to find the
  // right one without knowing its position.
  auto block = sheet.dayDetail()->findChild<BlockButton*>(QString::fromStdString(project("bolt")));
  ASSERT_NE(block, nullptr);
  QTest::mouseClick(block, Qt::LeftButton);
  EXPECT_EQ(workspace.calls, (std::vector<test::RecordedCall>{{"open", project("bolt")}}));
}

// While a run indexes new transcripts, the day on show (which a screen reader may be reading) stays as it is; the
// run's new index then shows at once.
TEST_F(CalendarTab, AnIndexRunLeavesTheShownDayStandingUntilItsNewIndexIsIn) {
  test::ScopedTimeZone zone("Europe/Berlin");
  writeHistory();
  model = makeIndexed();
  model->panel().setCalendarMonth(clock);
  model->panel().setCalendarDay("2026-03-05");
  test::RecordingWorkspace workspace;
  CalendarSheet sheet(model->panel(), model->history(), workspace);
  sheet.resize(420, 1200);
  sheet.show();
  ASSERT_TRUE(settle(*model));
  // Rebuilding the detail deletes its buttons. The QPointer turns null then, where a plain pointer
  // would be left dangling and could not be asked about later.
  QPointer<BlockButton> block = sheet.dayDetail()->findChild<BlockButton*>(QString::fromStdString(project("bolt")));
  ASSERT_TRUE(block);

  for (int day = 6; day <= 8; ++day)
    test::TranscriptFile("later-" + std::to_string(day), project("later"))
        .prompts(local(2026, 3, day, 9), local(2026, 3, day, 10), 5min)
        .write();
  int progressSteps = 0;
  bool dayStood = true;
  // With the sheet as the receiver, the connection ends together with the sheet. The lambda refers
  // to locals of this test, so it must not outlive them.
  QObject::connect(&model->panel().context(), &ModelContext::changed, &sheet, [&](ModelValue value) {
    // A change to no progress marks no step of a run and is passed over; by then the detail may
    // have been rebuilt.
    if (value != ModelValue::indexProgress || !model->history().indexProgress()) return;
    ++progressSteps;
    // Once false, the flag stays false, so a rebuild at one step is not hidden by a later one.
    dayStood = dayStood && block && sheet.dayDetail()->isAncestorOf(block);
  });
  model->history().runIndex();
  ASSERT_TRUE(settle(*model));
  // Without a single step the check after it would hold for no reason.
  EXPECT_GT(progressSteps, 0);
  EXPECT_TRUE(dayStood);
  EXPECT_GT(sheet.grid()->look().cells[5].minutes, 0);  // March 6 from the new index
  // The old button must be gone or detached: the new index rebuilds the detail even though March 5
  // itself did not change.
  EXPECT_FALSE(block && sheet.dayDetail()->isAncestorOf(block));
}

// Follows the overview from the choice of days over the ranking to the sheet. The week belongs to
// the selected day, the month to the one the grid shows, and the two can be moved independently.
TEST_F(CalendarTab, OverviewCoversTheSelectedWeekOrTheShownMonth) {
  test::ScopedTimeZone zone("Europe/Berlin");
  // Eleven projects in the week of the DST change (Monday, March 23 to Sunday, March 29), one more in April.
  for (int i = 0; i < 11; ++i)
    test::TranscriptFile("w" + std::to_string(i), project(fmt::format("p{:02}", i)))
        .prompts(local(2026, 3, 23 + i % 7, 9), local(2026, 3, 23 + i % 7, 9) + std::chrono::minutes(10 * (i + 1)),
                 5min)
        .write();
  // These 61 minutes fall on Monday, March 30: outside the week under test, but still inside
  // March.
  test::TranscriptFile("april", project("april")).prompts(local(2026, 3, 30, 9), local(2026, 3, 30, 10), 5min).write();
  setNow(local(2026, 3, 25, 12));
  model = makeIndexed();
  // The first argument chooses between month and week; false means the week around the given day.
  const auto sunday = overviewDays(false, "2026-03-29", seconds(), seconds());
  EXPECT_EQ(keys(sunday), dayRange(3, 23, 29));
  OverviewLook week = overviewLook(*model->history().index(), sunday);
  // Eleven projects were active and ten are listed. Project i works 10 * (i + 1) minutes plus the
  // counted first one, so p10 leads with 111 minutes, shown as 1:51.
  ASSERT_EQ(week.rows.size(), 10u);
  EXPECT_EQ(week.rows[0].name, "p10");
  EXPECT_EQ(week.rows[0].time, "1:51");
  EXPECT_EQ(week.rows[0].fraction, 1);
  EXPECT_EQ(week.rows[9].name, "p01");  // p00 with the fewest minutes is the eleventh
  EXPECT_EQ(keys(overviewDays(false, "2026-03-30", seconds(), seconds())).front(), "2026-03-30");
  // A key that is no date falls back to the week of the clock, which stands on March 25.
  EXPECT_EQ(keys(overviewDays(false, "bad", seconds(), seconds())), dayRange(3, 23, 29));
  EXPECT_EQ(overviewLook(*model->history().index(), CalendarMath::weekDays(local(2026, 3, 10))).active, "0 min active");
  EXPECT_TRUE(overviewLook(*model->history().index(), CalendarMath::weekDays(local(2026, 3, 10))).rows.empty());

  test::RecordingWorkspace workspace;
  model->panel().setCalendarDay("2026-03-29");
  CalendarSheet sheet(model->panel(), model->history(), workspace);
  sheet.resize(420, 1400);
  sheet.show();
  EXPECT_EQ(sheet.overviewRows()->findChildren<ShareBar*>().size(), 10u);
  // Short shares keep at least three pixels, so a listed project does not look as if it had no
  // time.
  for (ShareBar* bar : sheet.overviewRows()->findChildren<ShareBar*>()) EXPECT_GE(bar->filledWidth(), 3);
  // Month mode follows the month buttons rather than the selected day.
  sheet.overviewPicker()->segment("month")->click();
  EXPECT_TRUE(sheet.showMonth());
  // March has twelve active projects, one more than the week, and the limit of ten still holds.
  EXPECT_EQ(sheet.overviewRows()->findChildren<ShareBar*>().size(), 10u);
  sheet.nextMonth()->click();
  EXPECT_EQ(sheet.monthTitle()->text(), "April 2026");
  // Turning the page moves the shown month and leaves the selected day alone. The overview is
  // empty because it now covers April.
  EXPECT_EQ(model->panel().calendarDay(), "2026-03-29");
  EXPECT_TRUE(sheet.overviewRows()->findChildren<ShareBar*>().empty());  // nothing in April
  sheet.previousMonth()->click();
  sheet.previousMonth()->click();
  EXPECT_EQ(sheet.monthTitle()->text(), "February 2026");
  // The selected day lies in March, so no cell of February may carry its outline.
  for (const DayCellLook& cell : sheet.grid()->look().cells) EXPECT_NE(cell.outline, DayOutline::selected);
}

// The calendar tab in the panel, its window active, so that keys go where the focus is.
class CalendarGridKeys : public CalendarTab {
 protected:
  void SetUp() override {
    writeHistory();
    model = makeIndexed();
    model->panel().setCalendarMonth(clock);
    model->panel().setSheet(Sheet::calendar);
    ASSERT_TRUE(settle(*model));
  }
  // The widgets are built from the model's parts and have to go before the model does.
  void TearDown() override {
    root.reset();
    model.reset();
  }

  // The panel made anew, as a change of language makes it; the grid holds the keys' focus.
  MonthGrid& focusedGrid() {
    // Each call replaces the panel, so a grid or sheet obtained earlier must not be used after the
    // next call.
    root = std::make_unique<RootView>(model->parts());
    root->resize(440, 1000);
    root->show();
    root->activateWindow();
    // Key focus needs an active window. This is an EXPECT because GoogleTest's ASSERT macros
    // return without a value, which a function returning a reference cannot do.
    EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
    MonthGrid& grid = *sheet().grid();
    focusByKeyboard(grid);
    return grid;
  }
  // Valid only after focusedGrid has made the panel, and while the calendar is the current sheet:
  // neither pointer is checked.
  CalendarSheet& sheet() const { return *qobject_cast<CalendarSheet*>(root->wide()->currentSheetView()); }
  static QString spokenName(QWidget& widget) {
    return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name);
  }
  // Joins the keys of all selected cells, so two selected days at once give a text that matches no
  // single date, and none gives an empty one.
  std::string selectedCellKey() const {
    std::string key;
    for (const DayCellLook& cell : sheet().grid()->look().cells)
      if (cell.outline == DayOutline::selected) key += cell.key;
    return key;
  }

  // As a member the zone is in force before SetUp runs, which writes the history in local times.
  test::ScopedTimeZone zone{"Europe/Berlin"};
  std::unique_ptr<RootView> root;
};

// Tab comes from the month buttons to the grid and goes on to the overview's choice of week or month.
TEST_F(CalendarGridKeys, TheGridIsOneTabStopAfterTheMonthButtons) {
  // The grid's days are reached by arrow keys, so one Tab has to leave it again instead of walking
  // through 31 cells.
  MonthGrid& grid = focusedGrid();
  focusByKeyboard(*sheet().nextMonth());
  QTest::keyClick(sheet().nextMonth(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &grid);
  QTest::keyClick(&grid, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), sheet().overviewPicker()->segment("week"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), &grid);
}

// March 2026 starts on a Sunday and has 31 days; the clock stands on Tuesday, March 10. Each key selects its day as
// a click does, and the month's edges hold the selection.
TEST_F(CalendarGridKeys, ArrowsHomeAndEndChooseTheDayWithinTheShownMonth) {
  struct Case {
    std::string from;
    Qt::Key key;
    std::string to;
  };
  // Up and Down move by seven days, and a step beyond the month stops at its edge: Up from March 4
  // would be February 25 and gives March 1, Down from March 28 would be April 4 and gives March
  // 31.
  const Case cases[] = {
      {"2026-03-04", Qt::Key_Right, "2026-03-05"},
      {"2026-03-04", Qt::Key_Left, "2026-03-03"},
      {"2026-03-04", Qt::Key_Down, "2026-03-11"},
      {"2026-03-20", Qt::Key_Up, "2026-03-13"},
      {"2026-03-01", Qt::Key_Left, "2026-03-01"},
      {"2026-03-31", Qt::Key_Right, "2026-03-31"},
      {"2026-03-04", Qt::Key_Up, "2026-03-01"},
      {"2026-03-28", Qt::Key_Down, "2026-03-31"},
      {"2026-03-17", Qt::Key_Home, "2026-03-01"},
      {"2026-03-17", Qt::Key_End, "2026-03-31"},
      // With no day of the month selected, the first arrow selects today.
      {"2026-02-20", Qt::Key_Left, "2026-03-10"},
      {"2026-04-02", Qt::Key_Down, "2026-03-10"},
  };
  MonthGrid& grid = focusedGrid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " " + QKeySequence(c.key).toString().toStdString());
    // Selecting a day does not turn the page: with February 20 or April 2 selected the grid still
    // shows March, which makes the cases without a selected cell possible.
    model->panel().setCalendarDay(c.from);
    QTest::keyClick(&grid, c.key);
    EXPECT_EQ(model->panel().calendarDay(), c.to);
    EXPECT_EQ(selectedCellKey(), c.to);
    EXPECT_EQ(QApplication::focusWidget(), &grid);
  }

  // In a month without today, the first day; a key with a modifier is left to the panel.
  model->panel().setCalendarMonth(local(2026, 4, 15));
  // The selection is still March 10 from the last case, so April shows no selected day and does
  // not contain today either.
  QTest::keyClick(&grid, Qt::Key_Right);
  EXPECT_EQ(model->panel().calendarDay(), "2026-04-01");
  // A plain arrow would go on to April 2; the unchanged day shows that the grid did not take the
  // key.
  QTest::keyClick(&grid, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(model->panel().calendarDay(), "2026-04-01");
}

// A screen reader reads the grid as a slider named by the selected day and, when it had some, its active time, or
// by the shown month while none of its days is selected.
TEST_F(CalendarGridKeys, ScreenReadersReadTheSelectedDayInEitherLanguage) {
  struct Language {
    const char* code;
    const char* wednesday;
    const char* thursday;
    const char* friday;
    const char* month;
  };
  const Language languages[] = {
      {"en", "Wednesday, March 4, 2 h 05 min", "Thursday, March 5, 1 h 01 min", "Friday, March 6", "March 2026"},
      {"de", "Mittwoch, 4. März, 2 Std. 05 Min.", "Donnerstag, 5. März, 1 Std. 01 Min.", "Freitag, 6. März",
       "März 2026"},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.code);
    // The language is set before focusedGrid builds the panel, so its texts are made in that
    // language from the start.
    test::ScopedLanguage chosen(language.code);
    model->panel().setCalendarDay("2026-03-04");
    MonthGrid& grid = focusedGrid();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&grid)->role(), QAccessible::Slider);
    EXPECT_EQ(spokenName(grid), QString::fromUtf8(language.wednesday));
    // The name has to follow the keys without a new panel. Friday, March 6 had no activity, so its
    // name ends after the date.
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(spokenName(grid), QString::fromUtf8(language.thursday));
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(spokenName(grid), QString::fromUtf8(language.friday));
    // February 20 is not in the shown month, so the name falls back to the month's title.
    model->panel().setCalendarDay("2026-02-20");
    EXPECT_EQ(spokenName(grid), QString::fromUtf8(language.month));
  }
}

// The selected day shows the ring while the keys gave the grid its focus, never for a click or a program's choice,
// and not once the focus has gone.
TEST_F(CalendarGridKeys, TheSelectedDayShowsTheRingOnlyForTheKeysFocus) {
  model->panel().setCalendarDay("2026-03-09");  // a Monday: its cell stands at the grid's left edge
  MonthGrid& grid = focusedGrid();
  const QColor ring = Theme::of(&grid).link;
  // Draws the grid and samples two pixels, one just inside the cell's left edge and one just
  // inside its top edge. Both must have the ring's exact colour, so a mark on one side alone does
  // not count.
  auto ringDrawn = [&] {
    const QRectF cell = grid.cellRect(8);
    const QImage picture = grid.grab().toImage();
    return picture.pixelColor(qRound(cell.left()) + 1, qRound(cell.center().y())) == ring &&
           picture.pixelColor(qRound(cell.center().x()), qRound(cell.top()) + 1) == ring;
  };
  EXPECT_TRUE(ringDrawn());
  test::save(sheet().grab().toImage(), "calendar-keyboard-focus");  // to look at
  grid.clearFocus();
  EXPECT_FALSE(ringDrawn());
  struct Reason {
    Qt::FocusReason reason;
    bool ring;
  };
  // The Tab reasons stand for the keys; the mouse and a program's own setFocus come with other
  // reasons.
  for (Reason each : {Reason{Qt::TabFocusReason, true}, Reason{Qt::MouseFocusReason, false},
                      Reason{Qt::BacktabFocusReason, true}, Reason{Qt::OtherFocusReason, false}}) {
    // Focus has to be given up first: setFocus on a widget that already has it sends no new focus
    // event, and the new reason would not arrive.
    grid.clearFocus();
    grid.setFocus(each.reason);
    EXPECT_EQ(ringDrawn(), each.ring) << "reason " << each.reason;
  }
}

// The model is made without an indexing run, so there is no index. The hint takes the place of the
// sections, and the progress line stays hidden because no run is under way.
TEST_F(CalendarTab, WithoutIndexOnlyTheHintShows) {
  model = make();
  ASSERT_FALSE(model->history().index());
  test::RecordingWorkspace workspace;
  CalendarSheet sheet(model->panel(), model->history(), workspace);
  sheet.resize(420, 600);
  sheet.show();
  EXPECT_TRUE(sheet.emptyText()->isVisible());
  EXPECT_EQ(sheet.emptyText()->text(), "No analysis yet – starts automatically.");
  EXPECT_FALSE(sheet.sections()->isVisible());
  EXPECT_FALSE(sheet.findChild<IndexProgressLine*>()->isVisible());
}

TEST_F(CalendarTab, Snapshots) {
  test::ScopedTimeZone zone("Europe/Berlin");
  writeHistory();
  // The spans grow from a single prompt on March 2 to six hours on March 14, and the two projects
  // alternate. Together with the six hours on March 9, the picture shows the different heat steps
  // side by side.
  for (int i = 0; i < 4; ++i)
    test::TranscriptFile("x" + std::to_string(i), project(i % 2 ? "cobalt-service" : "delta"))
        .prompts(local(2026, 3, 2 + i * 4, 8), local(2026, 3, 2 + i * 4, 8 + 2 * i), 5min)
        .write();
  test::TranscriptFile("late", project("echo")).prompts(local(2026, 3, 9, 9), local(2026, 3, 9, 15), 5min).write();
  model = makeIndexed();
  model->panel().setCalendarMonth(clock);
  model->panel().setCalendarDay("2026-03-05");
  test::RecordingWorkspace workspace;
  auto path = test::gallery(
      "calendar-tab",
      [&](const test::Variant&) {
        // A fresh sheet is made for each variant, while the model and its index are shared between
        // them.
        auto sheet = std::make_unique<CalendarSheet>(model->panel(), model->history(), workspace);
        sheet->setFixedSize(420, 1040);
        return sheet;
      },
      2, [&] { settle(*model); });
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
