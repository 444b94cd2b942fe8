/*
 * Checks the short texts Fmt makes for ages, durations, token counts, times of day and monograms,
 * in English and German. Where ICU has wording of its own, the helpers at the top ask ICU directly
 * and the tests compare Fmt's text with that; fixed strings pin the rest. Language and time zone
 * are process-wide settings held by scoped objects, so these must exist before a local time is
 * built or a text is made. Many cases sit right at a boundary, such as 45 seconds, 60 minutes or
 * the night the clocks change.
 */
#include <gtest/gtest.h>
#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

#include <chrono>
#include <memory>

#include "Base/Dates.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "WayfellCore/Fmt.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

const char* const languages[] = {"en", "de"};

std::string icuLocaleFor(const std::string& language) { return language == "en" ? "en_US" : "de_DE"; }

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// What ICU itself says for a signed amount of one unit in the short style.
std::string icuRelative(double value, URelativeDateTimeUnit unit, const std::string& locale) {
  // ICU calls do nothing once the status holds an error, so one check after the last call covers
  // them all.
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale(locale.c_str()), nullptr, UDAT_STYLE_SHORT,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString out;
  formatter.formatNumeric(value, unit, out, status);
  EXPECT_TRUE(U_SUCCESS(status));
  return utf8(out);
}

// ICU's own one-decimal number without grouping (through the older C++ API, not the one the formatter uses).
std::string icuOneDecimal(double value, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale(locale.c_str()), status));
  // Without this, 1000.0 would come out as 1,000.0 in English and would not match Fmt, which
  // writes no group separators.
  format->setGroupingUsed(false);
  format->setMinimumFractionDigits(1);
  format->setMaximumFractionDigits(1);
  // A tie goes to the even digit: 1.25 becomes 1.2, not 1.3.
  format->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
  icu::UnicodeString out;
  format->format(value, out);
  return utf8(out);
}

// ICU's abbreviated weekday of `time` in the local time zone.
std::string icuWeekday(Fmt::Time time, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc(locale.c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(loc, status));
  icu::SimpleDateFormat format(generator->getBestPattern(u"EEE", status), loc, status);
  // ICU caches its default zone, so the format is given the host's zone detected afresh; otherwise
  // a zone set by ScopedTimeZone could go unnoticed. The format takes ownership of the zone
  // object.
  format.adoptTimeZone(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString out;
  format.format(
      static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count()), out);
  return utf8(out);
}

// The clock time is read in the zone in force at the call, so a ScopedTimeZone has to be set up
// before this is used.
Fmt::Time local(int year, int month, int day, int hour, int minute, int second = 0) {
  return Dates::fromLocalTime(year, month, day, hour, minute, second);
}

}  // namespace

TEST(Fmt, AgoIsJustNowUnderFortyFiveSecondsAndInTheFuture) {
  Fmt::Time now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h;
  for (const char* language : languages) {
    test::ScopedLanguage lang(language);
    std::string justNow = std::string(language) == "en" ? "just now" : "gerade eben";
    // The limit is exact: 44.9 seconds is still just now, 45 seconds is already counted. A date
    // three hours ahead also reads as just now and not as a time to come.
    EXPECT_EQ(Fmt::ago(now - 44900ms, now), justNow);
    EXPECT_EQ(Fmt::ago(now, now), justNow);
    EXPECT_EQ(Fmt::ago(now + 3h, now), justNow);
    EXPECT_EQ(Fmt::ago(now - 45s, now), icuRelative(-45, UDAT_REL_UNIT_SECOND, icuLocaleFor(language)));
    EXPECT_EQ(Fmt::ago(std::nullopt, now), "");
  }
}

TEST(Fmt, AgoUsesTheLargestCalendarUnitAsICUWritesIt) {
  test::ScopedTimeZone zone("Europe/Berlin");
  Fmt::Time now = local(2026, 3, 2, 10, 0);
  struct Case {
    Fmt::Time date;
    double value;
    URelativeDateTimeUnit unit;
  };
  // Counts are cut off, not rounded: 90 seconds is one minute. From 20 January to 2 March one
  // month has passed, as 20 February is behind and 20 March is not, and from 24 December 2024 one
  // year.
  const Case cases[] = {
      {now - 90s, -1, UDAT_REL_UNIT_MINUTE},
      {now - 59min, -59, UDAT_REL_UNIT_MINUTE},
      {now - 3h - 20min, -3, UDAT_REL_UNIT_HOUR},
      {local(2026, 2, 28, 11, 0), -1, UDAT_REL_UNIT_DAY},  // 47 hours: one calendar day and 23 hours
      {local(2026, 2, 23, 9, 0), -1, UDAT_REL_UNIT_WEEK},
      {local(2026, 1, 20, 10, 0), -1, UDAT_REL_UNIT_MONTH},
      {local(2024, 12, 24, 18, 0), -1, UDAT_REL_UNIT_YEAR},
  };
  for (const char* language : languages) {
    test::ScopedLanguage lang(language);
    for (const Case& c : cases) {
      EXPECT_EQ(Fmt::ago(c.date, now), icuRelative(c.value, c.unit, icuLocaleFor(language)))
          << language << " " << c.value << " unit " << c.unit;
    }
  }
  test::ScopedLanguage english("en");
  // The comparisons above follow whatever ICU says; these two fixed strings show the wording a
  // user gets.
  EXPECT_EQ(Fmt::ago(now - 5min, now), "5 min. ago");
  test::ScopedLanguage german("de");
  EXPECT_EQ(Fmt::ago(now - 5min, now), "vor 5 Min.");
}

// Hours count the time that passed, not the clock's readings: on the days the clocks change, a day's age in hours
// differs from the difference of the two clock times, and a calendar day has not passed after 23 hours.
TEST(Fmt, AgoCountsTheHoursThatPassedOnTheDaysTheClocksChange) {
  test::ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    Fmt::Time date;
    Fmt::Time now;
    double value;
  };
  // Berlin is one hour ahead of UTC in winter and two in summer. 28 March 23:00 is 22:00 UTC and
  // 29 March 12:00 is 10:00 UTC, so 12 hours passed. In October 23:30 is 21:30 UTC and 12:00 the
  // next day is 11:00 UTC: 13.5 hours, cut to 13. The last case stays in hours, since 24.5 hours
  // passed but the clock has not yet reached 12:30 again.
  const Case cases[] = {
      {local(2026, 3, 28, 23, 0), local(2026, 3, 29, 12, 0), -12},     // the clock reads 13 hours on
      {local(2026, 3, 28, 13, 0), local(2026, 3, 29, 12, 0), -22},     // a day on the clock, 22 hours passed
      {local(2026, 3, 28, 13, 30), local(2026, 3, 29, 12, 0), -21},    // just under 22 hours
      {local(2026, 10, 24, 23, 30), local(2026, 10, 25, 12, 0), -13},  // the clock reads 12.5 hours on
      {local(2026, 10, 24, 12, 30), local(2026, 10, 25, 12, 0), -24},  // under a day on the clock, 24.5 hours
  };
  for (const char* language : languages) {
    test::ScopedLanguage lang(language);
    for (const Case& c : cases)
      EXPECT_EQ(Fmt::ago(c.date, c.now), icuRelative(c.value, UDAT_REL_UNIT_HOUR, icuLocaleFor(language)))
          << language << " " << c.value;
  }
}

TEST(Fmt, RelativeFormatterHasNoJustNowAndFollowsTheLanguage) {
  Fmt::Time now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h;
  for (const char* language : languages) {
    test::ScopedLanguage lang(language);
    auto formatter = Fmt::relative();
    EXPECT_EQ(formatter.locale, icuLocaleFor(language));
    // Ten seconds would be just now in Fmt::ago; the formatter itself has no such limit and counts
    // the seconds.
    EXPECT_EQ(formatter.string(now - 10s, now), icuRelative(-10, UDAT_REL_UNIT_SECOND, formatter.locale));
    EXPECT_EQ(formatter.string(now, now), icuRelative(0, UDAT_REL_UNIT_SECOND, formatter.locale));
  }
}

TEST(Fmt, MinutesAndDuration) {
  Fmt::Time now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h;
  struct Case {
    std::int64_t minutes;
    const char* en;
    const char* de;
  };
  // Hours appear from 60 minutes on, and the minutes after them always have two digits: 605 is 10
  // times 60 plus 5, written 05.
  const Case cases[] = {
      {0, "0 min", "0 Min."},
      {7, "7 min", "7 Min."},
      {59, "59 min", "59 Min."},
      {60, "1 h 00 min", "1 Std. 00 Min."},
      {135, "2 h 15 min", "2 Std. 15 Min."},
      {605, "10 h 05 min", "10 Std. 05 Min."},
  };
  for (const Case& c : cases) {
    test::ScopedLanguage english("en");
    EXPECT_EQ(Fmt::minutes(c.minutes), c.en);
    // The later language applies although the English one still exists; the two are destroyed in
    // reverse order at the end of each pass.
    test::ScopedLanguage german("de");
    EXPECT_EQ(Fmt::minutes(c.minutes), c.de);
  }
  test::ScopedLanguage english("en");
  EXPECT_EQ(Fmt::duration(std::nullopt, now), "–");
  // A start in the future counts as zero minutes, never as a negative duration.
  EXPECT_EQ(Fmt::duration(now + 10min, now), "0 min");
  EXPECT_EQ(Fmt::duration(now - 135min - 59s, now), "2 h 15 min");
  EXPECT_EQ(Fmt::duration(now - 59s, now), "0 min");
}

TEST(Fmt, TokensTruncateThousandsAndRoundMillionsAsICUDoes) {
  struct Case {
    std::optional<std::int64_t> count;
    const char* en;
    const char* de;
  };
  // The unit is picked from the count before rounding. 999999999 is still under a billion, so it
  // is shown in millions, and 999.999999 rounds up to 1000.0M. Thousands are cut instead: 1999 is
  // 1k. Negative counts stand as they are.
  const Case cases[] = {
      {std::nullopt, "–", "–"},
      {-5, "-5", "-5"},
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1k", "1 Tsd."},
      {1999, "1k", "1 Tsd."},
      {999999, "999k", "999 Tsd."},
      {1000000, "1.0M", "1,0 Mio."},
      {1250000, "1.2M", "1,2 Mio."},  // half to even
      {1500000, "1.5M", "1,5 Mio."},
      {999999999, "1000.0M", "1000,0 Mio."},
      {1000000000, "1.0B", "1,0 Mrd."},
      {2345678901, "2.3B", "2,3 Mrd."},
  };
  for (const Case& c : cases) {
    test::ScopedLanguage english("en");
    EXPECT_EQ(Fmt::tokens(c.count), c.en);
    test::ScopedLanguage german("de");
    EXPECT_EQ(Fmt::tokens(c.count), c.de);
  }
  // The numbers agree with ICU's own decimal formatting in both locales.
  for (const char* language : languages) {
    test::ScopedLanguage lang(language);
    std::string locale = icuLocaleFor(language);
    for (std::int64_t n : {1000000LL, 1050000LL, 1150000LL, 47250000LL, 123456789LL}) {
      std::string text = Fmt::tokens(n);
      // The number ends at the M in English, as in "47.2M", and at the space in German, as in
      // "47,2 Mio.", so cutting at whichever comes first works for both.
      EXPECT_EQ(text.substr(0, text.find_first_of(" M")), icuOneDecimal(n / 1e6, locale)) << n;
    }
    // Billions are the largest unit, so even the largest 64-bit count stays in it, with a long
    // ungrouped number in front.
    std::string huge = Fmt::tokens(INT64_MAX);
    EXPECT_EQ(huge.substr(0, huge.find_first_of(" B")), icuOneDecimal(INT64_MAX / 1e9, locale));
  }
}

TEST(Fmt, AtTimeNamesTodayTomorrowOrTheWeekday) {
  for (const char* zone : {"Europe/Berlin", "America/Los_Angeles"}) {
    test::ScopedTimeZone scopedZone(zone);
    Fmt::Time now = local(2026, 3, 2, 10, 0);  // a Monday
    // Only ten hours and ten minutes before now, yet on another calendar day, so it gets its
    // weekday; 9:05 this morning, also past, is still today.
    Fmt::Time yesterdayEvening = local(2026, 3, 1, 23, 50);
    Fmt::Time nextWeek = local(2026, 3, 12, 7, 30);
    test::ScopedLanguage english("en");
    EXPECT_EQ(Fmt::atTime(local(2026, 3, 2, 9, 5), now), "at 09:05");
    EXPECT_EQ(Fmt::atTime(local(2026, 3, 3, 0, 10), now), "tomorrow at 00:10");
    EXPECT_EQ(Fmt::atTime(yesterdayEvening, now), "Sun at 23:50");
    EXPECT_EQ(Fmt::atTime(yesterdayEvening, now), icuWeekday(yesterdayEvening, "en_US") + " at 23:50");
    // A date ten days ahead gets the bare weekday too; the text does not show that it lies beyond
    // the coming week.
    EXPECT_EQ(Fmt::atTime(nextWeek, now), icuWeekday(nextWeek, "en_US") + " at 07:30");
    test::ScopedLanguage german("de");
    EXPECT_EQ(Fmt::atTime(local(2026, 3, 2, 23, 59), now), "um 23:59");
    EXPECT_EQ(Fmt::atTime(local(2026, 3, 3, 0, 10), now), "morgen um 00:10");
    // Inside the phrase the weekday takes its abbreviated form with the period (the stand-alone one has none).
    EXPECT_EQ(Fmt::atTime(yesterdayEvening, now), "So. um 23:50");
    EXPECT_EQ(Fmt::atTime(nextWeek, now), "Do. um 07:30");
  }
}

TEST(Fmt, AtTimeCountsCalendarDaysAcrossADaylightSavingChange) {
  test::ScopedTimeZone zone("Europe/Berlin");
  test::ScopedLanguage english("en");
  // The night of 28/29 March 2026 has 23 hours: 23:30 plus 24 hours is already the day after tomorrow.
  Fmt::Time now = local(2026, 3, 28, 23, 30);
  EXPECT_EQ(Fmt::atTime(local(2026, 3, 29, 23, 45), now), "tomorrow at 23:45");
  // Only 23 hours and 45 minutes after now, because the clocks skip an hour, but two dates on.
  // Counting in steps of 24 hours would not give Monday here.
  EXPECT_EQ(Fmt::atTime(local(2026, 3, 30, 0, 15), now), "Mon at 00:15");
}

TEST(Fmt, MonogramTakesTwoInitialsOrTwoCharacters) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Hyphens, underscores and spaces part the words, and empty parts are dropped. With two or more
  // words the first characters of the first two count; with a single word the first two characters
  // of the whole name, so "-api" keeps its hyphen. A character is what a reader sees as one: e
  // with a combining accent stays together. Capitals can be longer than the original, as ß becomes
  // SS and "ßig" gives SSI.
  const Case cases[] = {
      {"web-shop", "WS"},
      {"my_app test", "MA"},
      {"backend", "BA"},
      {"x", "X"},
      {"-api", "-A"},
      {"", ""},
      {"alpha--beta", "AB"},
      {"  spaced  name ", "SN"},
      {"straße", "ST"},
      {"ßig", "SSI"},
      {"🚀-launch", "🚀L"},
      {"e\xCC\x81"
       "clair",
       "E\xCC\x81"
       "C"},
      {"über_öl", "ÜÖ"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt::monogram(c.name), c.expected) << c.name;
}
