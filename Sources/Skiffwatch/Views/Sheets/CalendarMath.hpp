#pragma once
// The one calendar of the history tabs: the Gregorian calendar in the local time zone, with the weekday numbers
// 1 (Sunday) to 7 (Saturday) and Monday-first layouts. Days step by calendar days, never by 86400 seconds, so a
// daylight-saving change neither skips nor repeats a day.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

namespace CalendarMath {

using Date = std::chrono::sys_seconds;

// 1 Sunday, 2 Monday … 7 Saturday.
int weekday(Date date);
// Days from the Monday of a week to a day of the given weekday: Monday 0 … Sunday 6.
inline int mondayOffset(int weekday) { return (weekday + 5) % 7; }
int dayOfMonth(Date date);
// 00:00 local time of the date's day.
Date startOfDay(Date date);
// The same local clock time `days` calendar days later (negative: earlier).
Date addDays(Date date, int days);
// The same day and clock time `months` months later; a day the target month lacks becomes its last day.
Date addMonths(Date date, int months);
// 00:00 on the first day of the date's month.
Date monthStart(Date date);
// 28 to 31.
int daysInMonth(Date date);
// 00:00 of every day of the date's month, in order.
std::vector<Date> monthDays(Date date);
// 00:00 of Monday to Sunday of the date's week, in order.
std::vector<Date> weekDays(Date date);

// "Wednesday, March 4" / "Mittwoch, 4. März" in the interface language; a text that is no day key is given back.
std::string longDay(std::string_view dayKey);
// "March 2026" / "März 2026".
std::string monthTitle(Date month);

}  // namespace CalendarMath

}  // namespace murvo
