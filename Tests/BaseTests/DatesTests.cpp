/*
 * Checks the conversions between time points and ISO-8601 text, epoch numbers and the local
 * calendar. Expected values come from `utc`, plain chrono arithmetic that knows no time zone, so
 * they do not depend on the functions under test. Tests of local time first fix the zone with a
 * `LocalZone`, since results would otherwise vary with the machine.
 */
#include "Base/Dates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace murvo;
using namespace std::chrono;

namespace {

// Sets TZ for one test and restores it afterwards.
class LocalZone {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer from getenv.
  // The variable is process-wide, and tzset makes the C library take up the change.
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // A variable that was not set before is removed again, not left with a value.
  ~LocalZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all.
  std::optional<std::string> saved_;
};

sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

TEST(Dates, StrictCodecRoundTrips) {
  // Besides an ordinary date these are the epoch itself, a leap day, and the second before the
  // epoch, whose count is -1 and would expose arithmetic meant for positive numbers.
  for (auto t : {utc(2026, 11, 30, 10, 15, 2), utc(1970, 1, 1, 0, 0, 0), utc(2024, 2, 29, 23, 59, 59),
                 utc(1969, 12, 31, 23, 59, 59)}) {
    std::string text = Dates::toISO8601(t);
    EXPECT_EQ(Dates::parseISO8601(text), t) << text;
  }
  EXPECT_EQ(Dates::toISO8601(utc(2026, 3, 4, 5, 6, 7)), "2026-03-04T05:06:07Z");
}

TEST(Dates, StrictCodecRejectsEverythingElse) {
  // Most entries are one step away from valid text. 2026 is no leap year, so its 29 February fails
  // where that of 2024 passes above; "20a6", "+026" and "-2" have the right width but would get
  // past a lenient number conversion.
  for (std::string_view text :
       {"", "2026-11-30T10:15:02", "2026-11-30T10:15:02.123Z", "2026-11-30T10:15:02+00:00", "2026-11-30 10:15:02Z",
        "2026-11-30t10:15:02z", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-11-31T00:00:00Z",
        "2026-11-30T24:00:00Z", "2026-11-30T10:60:00Z", "2026-11-30T10:15:60Z", " 2026-11-30T10:15:02Z",
        "2026-11-30T10:15:02Zx", "20a6-11-30T10:15:02Z", "2026-1-30T10:15:02Z", "+026-11-30T10:15:02Z",
        "2026-11-30T10:15:-2Z"}) {
    EXPECT_FALSE(Dates::parseISO8601(text).has_value()) << text;
  }
}

TEST(Dates, FractionalParserAcceptsFractionsAndOffsets) {
  using Ms = Dates::Milliseconds;
  // The offset is taken off to reach UTC: 12:15:02.250+02:00 is 10:15:02.250, and 04:45:02-05:30
  // is 10:15:02. Six fraction digits still give 123 ms, the resolution of the type.
  Ms base{utc(2026, 11, 30, 10, 15, 2)};
  const std::vector<std::pair<std::string_view, Ms>> cases = {
      {"2026-11-30T10:15:02Z", base},
      {"2026-11-30T10:15:02.123Z", base + 123ms},
      {"2026-11-30T10:15:02.5Z", base + 500ms},
      {"2026-11-30T10:15:02.123456Z", base + 123ms},
      {"2026-11-30T12:15:02.250+02:00", base + 250ms},
      {"2026-11-30T04:45:02-05:30", base},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Dates::parseISO8601Fractional(text), expected) << text;
  // A point needs digits after it, a zone must follow, and an offset needs two-digit hours and a
  // colon.
  for (std::string_view text : {"2026-11-30T10:15:02.Z", "2026-11-30T10:15:02.12", "2026-11-30T10:15:02.1x",
                                "2026-11-30T10:15:02+2:00", "2026-11-30T10:15:02+0200", "garbage", ""}) {
    EXPECT_FALSE(Dates::parseISO8601Fractional(text).has_value()) << text;
  }
}

TEST(Dates, EpochConversions) {
  auto t = Dates::fromMilliseconds(1'764'497'702'123);
  EXPECT_EQ(Dates::toMilliseconds(t), 1'764'497'702'123);
  // Reference seconds count from 2001-01-01T00:00:00Z, which is 978307200 in Unix seconds.
  EXPECT_EQ(Dates::fromReferenceSeconds(0.0), Dates::Milliseconds{seconds{978307200}});
  EXPECT_EQ(Dates::fromReferenceSeconds(1.5), Dates::Milliseconds{seconds{978307201} + 500ms});
  EXPECT_DOUBLE_EQ(Dates::toReferenceSeconds(*Dates::fromReferenceSeconds(786'190'502.25)), 786'190'502.25);
  EXPECT_EQ(Dates::fromUnixSeconds(1.25), Dates::Milliseconds{1250ms});
  // Years 1 to 9999, the dates our ISO-8601 text can hold.
  EXPECT_EQ(Dates::fromUnixSeconds(253402300799.0), Dates::Milliseconds{seconds{253402300799}});
  EXPECT_EQ(Dates::fromUnixSeconds(-62135596800.0), Dates::Milliseconds{seconds{-62135596800}});
  for (double beyond : {253402300800.0, 1e12, -62135596801.0})
    EXPECT_FALSE(Dates::fromUnixSeconds(beyond).has_value()) << beyond;
  // The range applies to the resulting date, not to the number passed in: the argument is
  // 252423993600, which would be acceptable as Unix seconds.
  EXPECT_FALSE(Dates::fromReferenceSeconds(253402300800.0 - 978307200.0).has_value());
  // NaN compares false with everything, and 1e300 is finite but fits no 64-bit integer, where a
  // conversion would be undefined. Such input must be turned away before it is converted.
  for (double bad :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_FALSE(Dates::fromUnixSeconds(bad).has_value());
    EXPECT_FALSE(Dates::fromReferenceSeconds(bad).has_value());
  }
}

TEST(Dates, LocalCalendarAcrossDaylightSaving) {
  LocalZone zone("Europe/Berlin");
  // 2026-03-29: clocks go from 02:00 to 03:00, the day has 23 hours.
  auto evening = Dates::fromLocalTime(2026, 3, 28, 22, 30);
  EXPECT_EQ(evening, utc(2026, 3, 28, 21, 30, 0));
  // Adding a day keeps the clock time, not the elapsed time: 22:30 at UTC+1 becomes 22:30 at
  // UTC+2, so just 23 hours pass. Adding 24 hours would give 23:30.
  auto next = Dates::addLocalDays(evening, 1);
  EXPECT_EQ(next, utc(2026, 3, 29, 20, 30, 0));
  EXPECT_EQ(next - evening, 23h);
  // Midnight comes before the clock change, so it still has the winter offset: 00:00 on the 29th
  // is 23:00 UTC on the 28th.
  EXPECT_EQ(Dates::startOfLocalDay(next), utc(2026, 3, 28, 23, 0, 0));
  EXPECT_EQ(Dates::addLocalDays(next, -1), evening);
  auto l = Dates::localTime(next);
  // Months count from 1 and weekdays from 0 for Sunday, which this date is.
  EXPECT_EQ(std::tie(l.year, l.month, l.day, l.hour, l.minute, l.second, l.weekday),
            std::make_tuple(2026, 3, 29, 22, 30, 0, 0));
  // Counts calendar dates, not spans of 24 hours: 23 hours give 1 here, as does the single minute
  // across New Year below.
  EXPECT_EQ(Dates::localDaysBetween(evening, next), 1);
  EXPECT_EQ(Dates::localDaysBetween(next, Dates::fromLocalTime(2026, 3, 1, 0, 0, 1)), -28);
  EXPECT_EQ(Dates::localDaysBetween(Dates::fromLocalTime(2026, 12, 31, 23, 59), Dates::fromLocalTime(2027, 1, 1)), 1);
  EXPECT_EQ(Dates::fromLocalTime(2026, 1, 32), Dates::fromLocalTime(2026, 2, 1));  // fields overflow
}

TEST(Dates, StartOfLocalDayFollowsTheZone) {
  auto t = utc(2026, 6, 1, 3, 0, 0);
  {
    LocalZone zone("America/Los_Angeles");  // 2026-05-31 20:00 PDT
    // The same instant falls on different dates: in Los Angeles it is still 31 May, whose midnight
    // is 07:00 UTC, and under UTC it is already 1 June.
    EXPECT_EQ(Dates::startOfLocalDay(t), utc(2026, 5, 31, 7, 0, 0));
  }
  {
    LocalZone zone("UTC");
    EXPECT_EQ(Dates::startOfLocalDay(t), utc(2026, 6, 1, 0, 0, 0));
  }
}

}  // namespace
