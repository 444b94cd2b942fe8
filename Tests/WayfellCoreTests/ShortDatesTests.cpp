/*
 * Compares the hand-written short date texts of ShortDates with fixed strings and then with ICU's
 * output for the same patterns. The comparison runs a table of format pairs over a list of
 * instants, once per time zone. The hand-written side takes no zone and follows the local one set
 * by ScopedTimeZone, while the ICU side is handed the zone id, so both must name the same zone.
 * The instants also depend on the local zone and are built anew after each switch.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "Base/Dates.hpp"
#include "Base/Text.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "WayfellCore/ShortDates.hpp"

namespace murvo {
namespace {

using namespace std::chrono;
using test::ScopedTimeZone;

// Monday, 24 March 2025, 09:05:00 UTC.
const sys_seconds T0 = sys_days{2025y / March / 24} + 9h + 5min;

// English weekdays have no dot and German ones do. The last case adds 6 days, 14 h and 54 min to
// Monday 09:05, which gives Sunday 23:59, the last minute of the week.
TEST(ShortDates, WriteTheShortPatternsInBothLanguages) {
  ScopedTimeZone zone("UTC");
  EXPECT_EQ(ShortDates::clockTime(T0), "09:05");
  EXPECT_EQ(ShortDates::weekdayAndTime(T0, L10n::Lang::en), "Mo 09:05");
  EXPECT_EQ(ShortDates::weekdayAndTime(T0, L10n::Lang::de), "Mo. 09:05");
  EXPECT_EQ(ShortDates::dayMonthAndTime(T0, L10n::Lang::en), "03/24, 09:05");
  EXPECT_EQ(ShortDates::dayMonthAndTime(T0, L10n::Lang::de), "24.03., 09:05");
  EXPECT_EQ(ShortDates::dottedDayMonthAndTime(T0), "24.03. 09:05");
  EXPECT_EQ(ShortDates::weekdayAndTime(T0 + days(6) + 14h + 54min, L10n::Lang::de), "So. 23:59");
}

// One text in two makings: byHand formats in the current local zone, byICU in the zone it is
// given. The name only labels failures.
struct Format {
  const char* name;
  std::function<std::string(sys_seconds)> byHand;
  std::function<std::string(sys_seconds, const char* zone)> byICU;
};

// A function-local static, built on the first call; the returned reference stays valid for later
// ones.
const std::vector<Format>& formats() {
  static const std::vector<Format> all = {
      {"HH:mm", ShortDates::clockTime,
       [](sys_seconds t, const char* z) { return Text::formatDate(t, "HH:mm", "en_US_POSIX", z); }},
      {"EEEEEE HH:mm en", [](sys_seconds t) { return ShortDates::weekdayAndTime(t, L10n::Lang::en); },
       [](sys_seconds t, const char* z) { return Text::formatDate(t, "EEEEEE HH:mm", "en_US", z); }},
      {"EEEEEE HH:mm de", [](sys_seconds t) { return ShortDates::weekdayAndTime(t, L10n::Lang::de); },
       [](sys_seconds t, const char* z) { return Text::formatDate(t, "EEEEEE HH:mm", "de_DE", z); }},
      {"ddMMHHmm en", [](sys_seconds t) { return ShortDates::dayMonthAndTime(t, L10n::Lang::en); },
       [](sys_seconds t, const char* z) { return Text::formatDateTemplate(t, "ddMMHHmm", "en_US", z); }},
      {"ddMMHHmm de", [](sys_seconds t) { return ShortDates::dayMonthAndTime(t, L10n::Lang::de); },
       [](sys_seconds t, const char* z) { return Text::formatDateTemplate(t, "ddMMHHmm", "de_DE", z); }},
      {"dd.MM. HH:mm", ShortDates::dottedDayMonthAndTime,
       [](sys_seconds t, const char* z) { return Text::formatDate(t, "dd.MM. HH:mm", "en_US_POSIX", z); }},
  };
  return all;
}

// Seconds east of UTC in the current local zone, daylight saving included: 7200 for Berlin in
// summer.
long utcOffset(sys_seconds time) {
  std::time_t t = time.time_since_epoch().count();
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields.tm_gmtoff;
}

// The instants of `year` at which the local zone's offset changes, to the second.
std::vector<sys_seconds> offsetChanges(int year) {
  std::vector<sys_seconds> changes;
  sys_seconds end = sys_days{std::chrono::year{year + 1} / January / 1};
  for (sys_seconds t = sys_days{std::chrono::year{year} / January / 1}; t < end; t += 1h) {
    // Hourly steps find a change by comparing both ends of the hour, so two changes within one
    // hour that cancel out would go unnoticed.
    if (utcOffset(t) == utcOffset(t + 1h)) continue;
    sys_seconds before = t, after = t + 1h;  // the offset differs at `after` and not at `before`
    while (after - before > 1s) {
      // Halving keeps the old offset at `before` and a different one at `after`, until they are
      // one second apart; 3600 s takes at most 12 rounds. For Berlin in March 2026 the hour from
      // 00:00 to 01:00 UTC on the 29th narrows to 01:00:00, the first second of summer time.
      sys_seconds middle = before + (after - before) / 2;
      (utcOffset(middle) == utcOffset(before) ? before : after) = middle;
    }
    changes.push_back(after);
  }
  return changes;
}

// Every weekday at many clock times, the seconds around each offset change, local midnight and noon and the
// minute before them, and dates far off; plus dates before 1970, which go to ICU itself.
std::vector<sys_seconds> instants() {
  std::vector<sys_seconds> out;
  // The odd step drifts through the clock, so successive days are sampled at different hours and
  // minutes; nine days cover each weekday.
  for (sys_seconds t = T0; t < T0 + days(9); t += 2h + 47min + 13s) out.push_back(t);
  for (int year : {2026, 2031})
    for (sys_seconds change : offsetChanges(year))
      for (seconds step : {-1800s, -1s, 0s, 1s, 1800s}) out.push_back(change + step);
  // Minute -1 relies on fromLocalTime carrying over: 1 July, 00:-1 is 30 June, 23:59.
  for (int day = 1; day <= 7; ++day)
    for (int hour : {0, 12})
      for (int minute : {-1, 0}) out.push_back(Dates::fromLocalTime(2026, 7, day, hour, minute));
  // 03:14 and 23:59 on 19 January 2038 lie on either side of the end of signed 32-bit seconds,
  // 03:14:07 UTC. Starting from 30 December keeps the last instants in year 9999 even at Chatham's
  // +13:45.
  for (auto date : {sys_days{1970y / January / 1}, sys_days{2038y / January / 19}, sys_days{2099y / December / 31},
                    sys_days{9999y / December / 30}, sys_days{1969y / December / 31}, sys_days{1500y / March / 1}})
    for (minutes time : {0min, 3h + 14min, 23h + 59min}) out.push_back(date + time);
  return out;
}

// The hand-written texts must stay what ICU gives, in zones with whole-, half- and quarter-hour offsets, with
// and without daylight saving time, north and south.
TEST(ShortDates, MatchICUByteForByte) {
  for (const char* id :
       {"UTC", "Europe/Berlin", "America/New_York", "America/St_Johns", "Asia/Kolkata", "Asia/Kathmandu",
        "Australia/Adelaide", "Australia/Lord_Howe", "Pacific/Chatham", "America/Sao_Paulo"}) {
    ScopedTimeZone zone(id);
    for (sys_seconds time : instants())
      for (const Format& format : formats())
        EXPECT_EQ(format.byHand(time), format.byICU(time, id))
            << id << " " << format.name << " at " << Dates::toISO8601(time);
  }
}

}  // namespace
}  // namespace murvo
