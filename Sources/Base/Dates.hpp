#pragma once
// Dates: the strict whole-second ISO-8601 codec of our own files, the forgiving fractional parser for
// Claude Code's files, epoch conversions, and local-calendar helpers over the C library's time zone.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvo {

namespace Dates {

using Milliseconds = std::chrono::sys_time<std::chrono::milliseconds>;

// "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string toISO8601(std::chrono::sys_seconds time);
// Parses exactly "YYYY-MM-DDTHH:MM:SSZ"; fractional seconds, offsets, junk or invalid fields give nullopt.
std::optional<std::chrono::sys_seconds> parseISO8601(std::string_view text);
// Parses "YYYY-MM-DDTHH:MM:SS[.fff…](Z|±HH:MM)", keeping milliseconds (further digits are dropped).
std::optional<Milliseconds> parseISO8601Fractional(std::string_view text);

// Milliseconds since 1970-01-01 UTC.
std::int64_t toMilliseconds(Milliseconds time);
// The time `ms` milliseconds after 1970-01-01 UTC.
Milliseconds fromMilliseconds(std::int64_t ms);
// The time `seconds` after 1970-01-01 UTC; nullopt when not finite or outside the years 1 to 9999, the dates
// the ISO-8601 text holds.
std::optional<Milliseconds> fromUnixSeconds(double seconds);
// The time `seconds` after 2001-01-01 UTC (the phone's reference date); nullopt as for fromUnixSeconds.
std::optional<Milliseconds> fromReferenceSeconds(double seconds);
// Seconds since 2001-01-01 UTC.
double toReferenceSeconds(Milliseconds time);

// Calendar fields of a time in the local time zone.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday .. 6 = Saturday
};

// The local calendar fields of `time`.
LocalTime localTime(std::chrono::sys_seconds time);
// The time of a local calendar date and clock time (fields may overflow; the C library normalises them).
std::chrono::sys_seconds fromLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Local midnight that starts the day of `time`.
std::chrono::sys_seconds startOfLocalDay(std::chrono::sys_seconds time);
// The same local clock time `days` calendar days later (negative: earlier), across DST changes.
std::chrono::sys_seconds addLocalDays(std::chrono::sys_seconds time, int days);
// Number of local calendar days from the day of `from` to the day of `to` (negative when `to` is earlier).
int localDaysBetween(std::chrono::sys_seconds from, std::chrono::sys_seconds to);

}  // namespace Dates

}  // namespace murvo
