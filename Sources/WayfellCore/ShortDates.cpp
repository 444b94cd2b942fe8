#include "WayfellCore/ShortDates.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "Base/Dates.hpp"
#include "Base/Text.hpp"

namespace murvo::ShortDates {

namespace {

using namespace std::chrono;

// ICU's calendar turns Julian before October 1582 and zones kept local mean time until about 1900; no reset time
// or record is that old or beyond the year 9999, so such dates keep ICU's own answer.
bool writtenByHand(sys_seconds time) {
  return time >= sys_days{1970y / January / 1} && time < sys_days{10000y / January / 1};
}

// The patterns' short weekdays in each locale, Sunday first like Dates::LocalTime::weekday.
constexpr std::array<std::string_view, 7> englishWeekdays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
constexpr std::array<std::string_view, 7> germanWeekdays = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};

std::string_view locale(L10n::Lang lang) { return lang == L10n::Lang::en ? "en_US" : "de_DE"; }

std::string clock(const Dates::LocalTime& local) { return fmt::format("{:02}:{:02}", local.hour, local.minute); }

}  // namespace

std::string clockTime(sys_seconds time) {
  if (!writtenByHand(time)) return Text::formatDate(time, "HH:mm", "en_US_POSIX");
  return clock(Dates::localTime(time));
}

std::string weekdayAndTime(sys_seconds time, L10n::Lang lang) {
  if (!writtenByHand(time)) return Text::formatDate(time, "EEEEEE HH:mm", locale(lang));
  auto local = Dates::localTime(time);
  const auto& weekdays = lang == L10n::Lang::en ? englishWeekdays : germanWeekdays;
  return fmt::format("{} {}", weekdays[static_cast<std::size_t>(local.weekday)], clock(local));
}

std::string dayMonthAndTime(sys_seconds time, L10n::Lang lang) {
  if (!writtenByHand(time)) return Text::formatDateTemplate(time, "ddMMHHmm", locale(lang));
  auto local = Dates::localTime(time);
  if (lang == L10n::Lang::en) return fmt::format("{:02}/{:02}, {}", local.month, local.day, clock(local));
  return fmt::format("{:02}.{:02}., {}", local.day, local.month, clock(local));
}

std::string dottedDayMonthAndTime(sys_seconds time) {
  if (!writtenByHand(time)) return Text::formatDate(time, "dd.MM. HH:mm", "en_US_POSIX");
  auto local = Dates::localTime(time);
  return fmt::format("{:02}.{:02}. {}", local.day, local.month, clock(local));
}

std::string moment(sys_seconds time, L10n::Lang lang) {
  return lang == L10n::Lang::en ? dayMonthAndTime(time, lang) : dottedDayMonthAndTime(time);
}

}  // namespace murvo::ShortDates
