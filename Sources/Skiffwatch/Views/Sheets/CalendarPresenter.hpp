#pragma once
// What the calendar tab shows, as pure functions of the transcript index, the shown month, the selected day and
// now: the month header's texts, the heat grid's cells, the selected day's project blocks and the week or month
// overview of active time per project.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Sheets/CalendarMath.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace murvo {

// "2:05" for 125 minutes (hours and two-digit minutes).
std::string clockMinutes(int minutes);
// "No analysis yet – starts automatically."
std::string noIndexText();
std::string indexProgressText(double progress);

// The fill of a day cell: `well` without activity, else green, stronger from 60, 180 and 300 minutes.
struct Heat {
  ThemeColor color;
  double opacity = 1;
  bool operator==(const Heat&) const = default;
};
Heat heat(int minutes);

enum class DayOutline { none, today, selected };

struct DayCellLook {
  CalendarMath::Date date{};
  std::string key;
  std::string number;  // the day of the month
  std::string time;    // "2:05", or a single blank without activity
  int minutes = 0;
  bool bold = false;  // today
  bool whiteText = false;
  Heat fill;
  DayOutline outline = DayOutline::none;
  std::string tooltip;  // empty without activity
};

struct MonthLook {
  std::string title;                       // "March 2026"
  std::string total;                       // "2 h 05 min this month"
  std::vector<std::string> weekdayLabels;  // Monday first
  int blanks = 0;                          // empty cells before the first day
  std::vector<DayCellLook> cells;
  // What a screen reader reads for the grid: the selected day written out with its active time when it had some
  // ("Thursday, December 17, 5 min"), or the month's title while no day of it is selected.
  std::string spokenName;
};
MonthLook monthLook(const TranscriptIndexData& index, CalendarMath::Date month, const std::string& selectedDay,
                    CalendarMath::Date now);

struct ProjectBlockLook {
  std::string path;
  std::string name;
  std::string minutes;              // Fmt::minutes
  double fraction = 0;              // of the day's busiest project, 0…1
  std::string counts;               // "12 prompts · 1.5M tokens"
  std::vector<std::string> titles;  // at most 3, in character order
  std::vector<std::string> done;    // at most 4, in stored order
};

struct DayDetailLook {
  std::string title;                   // the long day
  std::optional<std::string> summary;  // "2 h 05 min active · 12 prompts" when the day has a minute
  bool noActivity = false;
  std::vector<ProjectBlockLook> blocks;
};
using DoneEntries = std::function<std::vector<std::string>(const std::string& path, const std::string& dayKey)>;
DayDetailLook dayDetailLook(const TranscriptIndexData& index, const std::string& dayKey, const DoneEntries& done);

struct OverviewRow {
  std::string path;
  std::string name;
  int minutes = 0;
  double fraction = 0;  // of the first row, 0…1
  std::string time;     // "2:05"
};

struct OverviewLook {
  std::string active;             // "4 h 10 min active"
  std::vector<OverviewRow> rows;  // at most 10, most minutes first
};
// The days the overview covers: Monday to Sunday of the selected day's week (of now's week when the key is no
// day), or the days of the shown month.
std::vector<CalendarMath::Date> overviewDays(bool month, const std::string& selectedDay, CalendarMath::Date shownMonth,
                                             CalendarMath::Date now);
OverviewLook overviewLook(const TranscriptIndexData& index, const std::vector<CalendarMath::Date>& days);

}  // namespace murvo
