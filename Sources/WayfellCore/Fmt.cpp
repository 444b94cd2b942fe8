#include "WayfellCore/Fmt.hpp"

#include <fmt/format.h>
#include <unicode/calendar.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "Base/Dates.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace Fmt {

namespace {

// Under this age a time reads "just now" rather than "30 sec. ago".
constexpr auto justNowLimit = std::chrono::seconds(45);

UDate icuDate(Time time) {
  return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

struct CalendarStep {
  UCalendarDateFields field;
  URelativeDateTimeUnit unit;
};

// The units the relative phrase may use, largest first; the first that differs names the age.
constexpr CalendarStep relativeSteps[] = {
    {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
    {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
    {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
};

// Under this much time apart, no calendar day (23 hours on the day the clocks go forward, less in a few zones'
// history) can lie between two times, nor a week, month or year: the difference is in hours, minutes or seconds.
constexpr auto underADay = std::chrono::hours(22);

// The whole hours, else minutes, else seconds from `date` back to `now`, as ICU's calendar counts them (these units
// are fixed lengths of time, not the clock's readings); without building a calendar, which a panel of cards would
// do hundreds of times at each refresh.
std::pair<int32_t, URelativeDateTimeUnit> clockDifference(Time date, Time now) {
  constexpr std::pair<double, URelativeDateTimeUnit> units[] = {
      {3600000.0, UDAT_REL_UNIT_HOUR}, {60000.0, UDAT_REL_UNIT_MINUTE}, {1000.0, UDAT_REL_UNIT_SECOND}};
  const double elapsed = icuDate(now) - icuDate(date);
  for (auto [length, unit] : units) {
    const auto whole = static_cast<int32_t>(std::floor(std::abs(elapsed) / length));
    if (whole != 0) return {elapsed > 0 ? -whole : whole, unit};
  }
  return {0, UDAT_REL_UNIT_SECOND};
}

// The largest calendar unit in which `date` differs from `now`, counted in the local time zone.
std::pair<int32_t, URelativeDateTimeUnit> calendarDifference(Time date, Time now, const icu::Locale& locale) {
  if (date - now < underADay && now - date < underADay) return clockDifference(date, now);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(Text::hostTimeZone().release(), locale, status));
  if (U_FAILURE(status)) return {0, UDAT_REL_UNIT_SECOND};
  calendar->setTime(icuDate(now), status);
  UDate target = icuDate(date);
  for (const CalendarStep& step : relativeSteps) {
    int32_t difference = calendar->fieldDifference(target, step.field, status);
    if (U_FAILURE(status)) return {0, UDAT_REL_UNIT_SECOND};
    if (difference != 0) return {difference, step.unit};
  }
  return {0, UDAT_REL_UNIT_SECOND};
}

enum class Grouping { off, byLanguage };

// `value` with exactly `digits` fraction digits, rounded half to even; nothing when ICU fails.
std::optional<std::string> fixedDecimals(double value, int digits, Grouping grouping = Grouping::off) {
  UErrorCode status = U_ZERO_ERROR;
  auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale(L10n::locale().c_str()))
                       .precision(icu::number::Precision::fixedFraction(digits))
                       .grouping(grouping == Grouping::off ? UNUM_GROUPING_OFF : UNUM_GROUPING_AUTO)
                       .roundingMode(UNUM_ROUND_HALFEVEN);
  icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) return std::nullopt;
  return utf8(text);
}

std::string scaled(std::int64_t count, double unit, std::string_view englishSuffix, std::string_view germanSuffix) {
  std::string number = fixedDecimals(static_cast<double>(count) / unit, 1).value_or("?");
  return number + L(germanSuffix, englishSuffix);
}

std::vector<std::string> monogramPieces(std::string_view name) {
  std::vector<std::string> pieces;
  std::string current;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

// Building ICU's formatter loads its locale data, which costs far more than a phrase; a panel of cards asks for
// dozens of phrases at each refresh. ICU's formatters may not be shared between threads: one for each.
const icu::RelativeDateTimeFormatter* relativeFormatter(const std::string& locale) {
  thread_local std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters;
  auto [formatter, isNew] = formatters.try_emplace(locale);
  if (isNew) {
    UErrorCode status = U_ZERO_ERROR;
    formatter->second = std::make_unique<icu::RelativeDateTimeFormatter>(
        icu::Locale(locale.c_str()), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) formatter->second.reset();
  }
  return formatter->second.get();
}

}  // namespace

std::string RelativeFormatter::string(Time date, Time now) const {
  const icu::RelativeDateTimeFormatter* formatter = relativeFormatter(locale);
  if (!formatter) return {};
  auto [value, unit] = calendarDifference(date, now, icu::Locale(locale.c_str()));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  formatter->formatNumeric(value, unit, out, status);
  if (U_FAILURE(status)) return {};
  return utf8(out);
}

RelativeFormatter relative() { return {L10n::locale()}; }

void prepareRelative(const std::string& locale) { relativeFormatter(locale); }

std::string ago(std::optional<Time> date, Time now) {
  if (!date) return {};
  if (now - *date < justNowLimit) return L("gerade eben", "just now");
  return relative().string(std::min(*date, now), now);
}

std::string minutes(std::int64_t minutes) {
  if (minutes >= 60) {
    return fmt::format(fmt::runtime(L("{} Std. {:02} Min.", "{} h {:02} min")), minutes / 60, minutes % 60);
  }
  return fmt::format(fmt::runtime(L("{} Min.", "{} min")), minutes);
}

std::string duration(std::optional<Time> since, Time now) {
  if (!since) return "–";
  auto elapsed = std::chrono::duration_cast<std::chrono::minutes>(now - *since).count();
  return minutes(std::max<std::int64_t>(elapsed, 0));
}

std::string tokens(std::optional<std::int64_t> count) {
  if (!count) return "–";
  std::int64_t n = *count;
  if (n <= 999) return std::to_string(n);
  if (n <= 999'999) return std::to_string(n / 1000) + L(" Tsd.", "k");
  if (n <= 999'999'999) return scaled(n, 1e6, "M", " Mio.");
  return scaled(n, 1e9, "B", " Mrd.");
}

std::string dollars(double amount) {
  std::string number = fixedDecimals(std::isfinite(amount) ? amount : 0.0, 2, Grouping::byLanguage).value_or("?");
  return L(number + " $", "$" + number);
}

std::string percent(double value) {
  double rounded = std::round(value);
  bool whole = std::isfinite(rounded) && std::abs(rounded) <= std::numeric_limits<int>::max();
  std::string number = whole ? std::to_string(static_cast<long long>(rounded)) : "\u2013";
  return number + L("\u00a0%", "%");
}

std::string atTime(Time date, Time now) {
  auto day = std::chrono::floor<std::chrono::seconds>(date);
  std::string base = L("um ", "at ") + Text::formatDate(day, "HH:mm", "en_US_POSIX");
  int days = Dates::localDaysBetween(std::chrono::floor<std::chrono::seconds>(now), day);
  if (days == 0) return base;
  if (days == 1) return L("morgen ", "tomorrow ") + base;
  // The abbreviation as it stands in a phrase ("Mo."), not the stand-alone form ("Mo") that ICU picks for the
  // template on its own.
  return Text::formatDate(day, "EEE", L10n::locale()) + " " + base;
}

std::string monogram(std::string_view name) {
  auto pieces = monogramPieces(name);
  std::string letters =
      pieces.size() >= 2 ? Text::prefix(pieces[0], 1) + Text::prefix(pieces[1], 1) : Text::prefix(name, 2);
  return Text::uppercased(letters);
}

}  // namespace Fmt

}  // namespace murvo
