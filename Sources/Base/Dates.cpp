/*
 * Converts between points in time, UTC text, second counts from two epochs and calendar fields of
 * the local zone. Both text parsers share one reader for the first 19 characters and differ in
 * what they accept after it. The local helpers that shift a time split it into fields, change
 * those and let mktime normalise the result and find its UTC offset.
 */
#include "Base/Dates.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace murvo::Dates {

using namespace std::chrono;

namespace {

// Seconds from 1970-01-01 to 2001-01-01.
constexpr std::int64_t kReferenceEpoch = 978307200;

// Reads `count` ASCII digits at `pos`; -1 when any is not a digit.
int digits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Parses the leading "YYYY-MM-DDTHH:MM:SS" (19 characters) as a UTC time with valid fields.
std::optional<sys_seconds> parseDateTime(std::string_view text) {
  // The length is tested first, which keeps the fixed indexes below in range; text after the 19
  // characters is left to the caller.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Refuses what the digits alone allow, such as month 13 or 30 February.
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

// Parses "Z" or "±HH:MM" as the offset to subtract from a local reading; nullopt otherwise.
std::optional<seconds> parseZone(std::string_view zone) {
  if (zone == "Z") return seconds{0};
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
  int h = digits(zone, 1, 2), m = digits(zone, 4, 2);
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  seconds offset = hours{h} + minutes{m};
  // "+02:00" gives 7200 seconds, so 12:00 read with it is 10:00 UTC.
  return zone[0] == '-' ? -offset : offset;
}

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z in milliseconds since 1970.
constexpr double kFirstMillisecond = -62135596800000.0, kLastMillisecond = 253402300799000.0;

std::optional<Milliseconds> fromSecondsSince(double seconds, std::int64_t epoch) {
  double ms = std::round(seconds * 1000.0) + static_cast<double>(epoch) * 1000.0;
  // The range must be checked before the cast, since converting a double that does not fit the
  // integer is undefined.
  if (!(ms >= kFirstMillisecond && ms <= kLastMillisecond)) return std::nullopt;  // NaN fails both
  return Milliseconds{milliseconds{static_cast<std::int64_t>(ms)}};
}

std::tm localFields(sys_seconds time) {
  std::time_t t = static_cast<std::time_t>(time.time_since_epoch().count());
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

sys_seconds fromFields(std::tm fields) {
  // Lets mktime decide whether DST applies on the new date; the flag carried over from the old one
  // could move the clock by an hour.
  fields.tm_isdst = -1;
  return sys_seconds{seconds{std::mktime(&fields)}};
}

}  // namespace

std::string toISO8601(sys_seconds time) {
  // Rounds down before 1970 too, so the clock part is never negative: one second before the epoch
  // is day -1 at 23:59:59.
  auto dayPoint = floor<days>(time);
  year_month_day date{dayPoint};
  hh_mm_ss clock{time - dayPoint};
  // Compiled: the transcript index writes two dates for every session and transcript at each save.
  return fmt::format(FMT_COMPILE("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z"), static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

std::optional<sys_seconds> parseISO8601(std::string_view text) {
  if (text.size() != 20 || text[19] != 'Z') return std::nullopt;
  return parseDateTime(text);
}

std::optional<Milliseconds> parseISO8601Fractional(std::string_view text) {
  auto whole = parseDateTime(text);
  if (!whole) return std::nullopt;
  std::size_t pos = 19;
  milliseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    std::size_t start = ++pos;
    int scale = 100;
    // ".1234" adds 100, 20 and 3; then the scale is 0, so further digits are passed over without
    // effect.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10)
      fraction += milliseconds{(text[pos] - '0') * scale};
    if (pos == start) return std::nullopt;
  }
  // The whole rest must be a zone, so a missing one or trailing text fails here.
  auto offset = parseZone(text.substr(pos));
  if (!offset) return std::nullopt;
  return Milliseconds{*whole - *offset} + fraction;
}

std::int64_t toMilliseconds(Milliseconds time) { return time.time_since_epoch().count(); }

Milliseconds fromMilliseconds(std::int64_t ms) { return Milliseconds{milliseconds{ms}}; }

std::optional<Milliseconds> fromUnixSeconds(double seconds) { return fromSecondsSince(seconds, 0); }

std::optional<Milliseconds> fromReferenceSeconds(double seconds) { return fromSecondsSince(seconds, kReferenceEpoch); }

double toReferenceSeconds(Milliseconds time) {
  // Subtracted as integers, so that the only rounding is in the conversion to double and the
  // division.
  return static_cast<double>(toMilliseconds(time) - kReferenceEpoch * 1000) / 1000.0;
}

LocalTime localTime(sys_seconds time) {
  std::tm f = localFields(time);
  return {f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, f.tm_wday};
}

sys_seconds fromLocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm f{};
  f.tm_year = year - 1900;
  f.tm_mon = month - 1;
  f.tm_mday = day;
  f.tm_hour = hour;
  f.tm_min = minute;
  f.tm_sec = second;
  return fromFields(f);
}

sys_seconds startOfLocalDay(sys_seconds time) {
  std::tm f = localFields(time);
  f.tm_hour = f.tm_min = f.tm_sec = 0;
  return fromFields(f);
}

sys_seconds addLocalDays(sys_seconds time, int days) {
  std::tm f = localFields(time);
  // The day may leave its month: 31 January plus 1 is day 32, which mktime turns into 1 February.
  // The clock fields stay, so the step can be 23 or 25 hours long.
  f.tm_mday += days;
  return fromFields(f);
}

int localDaysBetween(sys_seconds from, sys_seconds to) {
  auto civil = [](sys_seconds t) {
    // Local dates are counted as if they were UTC days, each 24 hours long, so a DST change cannot
    // alter the count; 23:59 to 00:01 the next day is 1.
    LocalTime l = localTime(t);
    return sys_days{year{l.year} / l.month / l.day};
  };
  return static_cast<int>((civil(to) - civil(from)).count());
}

}  // namespace murvo::Dates
