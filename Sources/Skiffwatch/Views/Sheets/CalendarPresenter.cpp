/*
 * Turns the transcript index into ready-made texts, fractions and colours for the calendar tab.
 * Each look is computed from its arguments alone, with no state kept between calls. Days are
 * matched by the key that TranscriptIndex::dayKey gives, both for finding activity and for marking
 * today and the selected day. The project lists are sorted first, then scaled against their
 * busiest entry, so the first bar is the full one whenever it has any minutes.
 */
#include "Skiffwatch/Views/Sheets/CalendarPresenter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr std::size_t shownTitles = 3;
constexpr std::size_t shownDoneEntries = 4;
constexpr std::size_t shownOverviewRows = 10;
// Equals the lowest limit of the strongest green in heat(), so white text appears exactly on those
// cells; a change to one needs the other.
constexpr int whiteTextMinutes = 300;

// A whole of 0 counts as 1, which avoids a division by zero, and the result stays within 0 to 1.
// For 30 of 120 minutes it is 0.25.
double share(std::int64_t part, std::int64_t whole) {
  return std::clamp(static_cast<double>(part) / static_cast<double>(std::max<std::int64_t>(whole, 1)), 0.0, 1.0);
}

std::string activeText(int minutes) {
  return fmt::format(fmt::runtime(L("{} aktiv", "{} active")), Fmt::minutes(minutes));
}

std::string promptsText(std::int64_t prompts) {
  return L(prompts, {"{} Prompt", "{} Prompts"}, {"{} prompt", "{} prompts"});
}

// The day's projects, most active first; equal minutes keep the index's order by path.
std::vector<const ProjectDayStat*> dayProjects(const TranscriptIndexData& index, const std::string& dayKey) {
  std::vector<const ProjectDayStat*> projects;
  if (auto day = index.days.find(dayKey); day != index.days.end())
    for (const auto& [path, stat] : day->second) projects.push_back(&stat);
  std::stable_sort(projects.begin(), projects.end(), [](const ProjectDayStat* a, const ProjectDayStat* b) {
    return a->activeMinutes() > b->activeMinutes();
  });
  return projects;
}

std::vector<std::string> sessionTitles(const TranscriptIndexData& index, const ProjectDayStat& stat) {
  std::set<std::string> titles;  // byte order: plain character order, duplicates once
  // Ids without a session in the index, and sessions without a title, are passed over.
  for (const std::string& id : stat.sessions)
    if (auto session = index.sessions.find(id); session != index.sessions.end() && session->second.title)
      titles.insert(*session->second.title);
  std::vector<std::string> shown(titles.begin(), titles.end());
  // Cut after sorting, so the titles kept are the first in byte order, not the most recent.
  if (shown.size() > shownTitles) shown.resize(shownTitles);
  return shown;
}

// `scale` is the active minutes of the day's busiest project and gives the bar its full length.
// `done` may be an empty function; the block then has no done entries.
ProjectBlockLook projectBlock(const TranscriptIndexData& index, const ProjectDayStat& stat, int scale,
                              const std::string& dayKey, const DoneEntries& done) {
  ProjectBlockLook block;
  block.path = stat.path;
  block.name = stat.name;
  block.minutes = Fmt::minutes(stat.activeMinutes());
  block.fraction = share(stat.activeMinutes(), scale);
  block.counts = promptsText(stat.prompts) + " · " +
                 fmt::format(fmt::runtime(L("{} Tokens", "{} tokens")), Fmt::tokens(stat.totalTokens()));
  block.titles = sessionTitles(index, stat);
  block.done = done ? done(stat.path, dayKey) : std::vector<std::string>{};
  if (block.done.size() > shownDoneEntries) block.done.resize(shownDoneEntries);
  return block;
}

std::string spokenName(const MonthLook& look, const std::string& selectedDay) {
  // A selected day outside the shown month matches no cell, and the month's title is read instead.
  const auto selected = std::find_if(look.cells.begin(), look.cells.end(),
                                     [&](const DayCellLook& cell) { return cell.key == selectedDay; });
  if (selected == look.cells.end()) return look.title;
  const std::string day = CalendarMath::longDay(selected->key);
  return selected->tooltip.empty() ? day : day + ", " + selected->tooltip;
}

}  // namespace

std::string clockMinutes(int minutes) {
  // A negative count would put a minus sign into the hours, the minutes or both.
  minutes = std::max(minutes, 0);
  return fmt::format("{}:{:02}", minutes / 60, minutes % 60);
}

std::string noIndexText() {
  return L("Noch keine Auswertung – startet automatisch.", "No analysis yet – starts automatically.");
}

std::string indexProgressText(double progress) {
  // The cast cuts off the fraction, so 0.999 shows 99 and 100 appears only at full progress.
  const int percent = static_cast<int>(std::clamp(progress, 0.0, 1.0) * 100);
  return fmt::format(fmt::runtime(L("Verläufe werden ausgewertet … {} %", "Analyzing transcripts … {} %")), percent);
}

Heat heat(int minutes) {
  // The limits are tested in rising order and each is exclusive: 59 minutes gets 0.2, 60 gets 0.4.
  if (minutes <= 0) return {&Theme::well, 1};
  if (minutes < 60) return {&Theme::green, 0.2};
  if (minutes < 180) return {&Theme::green, 0.4};
  if (minutes < 300) return {&Theme::green, 0.62};
  return {&Theme::green, 0.88};
}

MonthLook monthLook(const TranscriptIndexData& index, CalendarMath::Date month, const std::string& selectedDay,
                    CalendarMath::Date now) {
  MonthLook look;
  look.title = CalendarMath::monthTitle(month);
  look.weekdayLabels = L10n::isEnglish() ? std::vector<std::string>{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}
                                         : std::vector<std::string>{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  const std::string today = TranscriptIndex::dayKey(now);
  const std::vector<CalendarMath::Date> days = CalendarMath::monthDays(month);
  // For a month starting on a Wednesday, weekday 4, the offset is (4 + 5) % 7 = 2, so Monday and
  // Tuesday stay empty.
  if (!days.empty()) look.blanks = CalendarMath::mondayOffset(CalendarMath::weekday(days.front()));
  int total = 0;
  for (CalendarMath::Date date : days) {
    DayCellLook cell;
    cell.date = date;
    cell.key = TranscriptIndex::dayKey(date);
    cell.minutes = index.activeMinutes(cell.key);
    total += cell.minutes;
    cell.number = std::to_string(CalendarMath::dayOfMonth(date));
    cell.time = cell.minutes >= 1 ? clockMinutes(cell.minutes) : " ";
    cell.bold = cell.key == today;
    cell.whiteText = cell.minutes >= whiteTextMinutes;
    cell.fill = heat(cell.minutes);
    // A cell has one outline, and the selection wins over today; when both fall on the same day,
    // only the bold number still marks today.
    cell.outline = cell.key == selectedDay ? DayOutline::selected
                   : cell.key == today     ? DayOutline::today
                                           : DayOutline::none;
    if (cell.minutes >= 1) cell.tooltip = Fmt::minutes(cell.minutes);
    look.cells.push_back(std::move(cell));
  }
  look.total = fmt::format(fmt::runtime(L("{} im Monat", "{} this month")), Fmt::minutes(total));
  // Has to follow the loop and the title, since it searches the finished cells and falls back to
  // the title.
  look.spokenName = spokenName(look, selectedDay);
  return look;
}

DayDetailLook dayDetailLook(const TranscriptIndexData& index, const std::string& dayKey, const DoneEntries& done) {
  DayDetailLook look;
  look.title = CalendarMath::longDay(dayKey);
  const std::vector<const ProjectDayStat*> projects = dayProjects(index, dayKey);
  const int total = index.activeMinutes(dayKey);
  if (total >= 1) {
    std::int64_t prompts = 0;
    for (const ProjectDayStat* stat : projects) prompts += stat->prompts;
    look.summary = activeText(total) + " · " + promptsText(prompts);
  }
  look.noActivity = projects.empty();
  // The projects are sorted by activity, so the first holds the maximum. The lower bound of 1
  // covers a day whose projects all have zero minutes.
  const int scale = projects.empty() ? 1 : std::max(projects.front()->activeMinutes(), 1);
  for (const ProjectDayStat* stat : projects) look.blocks.push_back(projectBlock(index, *stat, scale, dayKey, done));
  return look;
}

std::vector<CalendarMath::Date> overviewDays(bool month, const std::string& selectedDay, CalendarMath::Date shownMonth,
                                             CalendarMath::Date now) {
  if (month) return CalendarMath::monthDays(shownMonth);
  return CalendarMath::weekDays(TranscriptIndex::dayStart(selectedDay).value_or(now));
}

OverviewLook overviewLook(const TranscriptIndexData& index, const std::vector<CalendarMath::Date>& days) {
  std::map<std::string, OverviewRow> byPath;
  int total = 0;
  for (CalendarMath::Date date : days) {
    const std::string key = TranscriptIndex::dayKey(date);
    // Added up before the list is cut to its ten rows, so the headline also counts projects that
    // are not listed.
    total += index.activeMinutes(key);
    auto day = index.days.find(key);
    if (day == index.days.end()) continue;
    for (const auto& [path, stat] : day->second) {
      // Only the first day on which a path turns up creates its row and sets the name; later days
      // just add their minutes.
      OverviewRow& row = byPath.try_emplace(path, OverviewRow{path, stat.name}).first->second;
      row.minutes += stat.activeMinutes();
    }
  }
  OverviewLook look;
  look.active = activeText(total);
  for (auto& [path, row] : byPath) look.rows.push_back(std::move(row));
  // Equal minutes keep the order by path, so the list does not jump between redraws.
  std::stable_sort(look.rows.begin(), look.rows.end(),
                   [](const OverviewRow& a, const OverviewRow& b) { return a.minutes > b.minutes; });
  if (look.rows.size() > shownOverviewRows) look.rows.resize(shownOverviewRows);
  // Taken after sorting, when the first row has the most minutes. With rows of 120 and 30 minutes
  // the fractions become 1 and 0.25.
  const int scale = look.rows.empty() ? 1 : std::max(look.rows.front().minutes, 1);
  for (OverviewRow& row : look.rows) {
    row.fraction = share(row.minutes, scale);
    row.time = clockMinutes(row.minutes);
  }
  return look;
}

}  // namespace murvo
