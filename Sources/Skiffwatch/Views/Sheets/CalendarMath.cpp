/*
 * Does the date arithmetic for the history views by splitting an instant into local calendar
 * fields, changing those and converting back. Month and week lists are built from a local midnight
 * and stepped with addDays.
 */
#include "Skiffwatch/Views/Sheets/CalendarMath.hpp"

#include <algorithm>

#include "Base/Dates.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace murvo {

namespace CalendarMath {

namespace {

int monthLength(int year, int month) {
  // Day 0 of the next month is the last day of this one; the C library normalises the fields.
  return Dates::localTime(Dates::fromLocalTime(year, month + 1, 0, 12)).day;
}

}  // namespace

int weekday(Date date) { return Dates::localTime(date).weekday + 1; }

int dayOfMonth(Date date) { return Dates::localTime(date).day; }

Date startOfDay(Date date) { return Dates::startOfLocalDay(date); }

Date addDays(Date date, int days) { return Dates::addLocalDays(date, days); }

Date addMonths(Date date, int months) {
  const Dates::LocalTime local = Dates::localTime(date);
  // Months are counted from year 0 so that a step can cross a year. One month back from January
  // 2026: 2026 * 12 + 0 - 1 = 24311, which gives year 2025 and remainder 11, hence month 12.
  const int monthIndex = local.year * 12 + (local.month - 1) + months;
  const int year = monthIndex / 12;
  const int month = monthIndex % 12 + 1;
  // January 31 plus one month lands on February 28, or 29 in a leap year.
  const int day = std::min(local.day, monthLength(year, month));
  return Dates::fromLocalTime(year, month, day, local.hour, local.minute, local.second);
}

Date monthStart(Date date) {
  const Dates::LocalTime local = Dates::localTime(date);
  return Dates::fromLocalTime(local.year, local.month, 1);
}

int daysInMonth(Date date) {
  const Dates::LocalTime local = Dates::localTime(date);
  return monthLength(local.year, local.month);
}

std::vector<Date> monthDays(Date date) {
  const Date first = monthStart(date);
  std::vector<Date> days;
  const int count = daysInMonth(first);
  for (int i = 0; i < count; ++i) days.push_back(addDays(first, i));
  return days;
}

std::vector<Date> weekDays(Date date) {
  // A Sunday has weekday 1 and offset 6, so it closes the week begun six days earlier.
  const Date monday = addDays(startOfDay(date), -mondayOffset(weekday(date)));
  std::vector<Date> days;
  for (int i = 0; i < 7; ++i) days.push_back(addDays(monday, i));
  return days;
}

std::string longDay(std::string_view dayKey) {
  const auto date = TranscriptIndex::dayStart(dayKey);
  if (!date) return std::string(dayKey);
  return L10n::dateFormatter("EEEEdMMMM").string(*date);
}

std::string monthTitle(Date month) { return L10n::dateFormatter("LLLLyyyy").string(month); }

}  // namespace CalendarMath

}  // namespace murvo
