#pragma once
// The short local dates that the helper prints on every status line and session start, written from the C
// library's local time: the bytes ICU's date formatter gives for these patterns in en_US and de_DE, without the
// milliseconds that loading ICU's calendar, zone and symbol data costs a process that prints one line.
#include <chrono>
#include <string>

#include "WayfellCore/L10n.hpp"

namespace murvo::ShortDates {

// "HH:mm": "09:05".
std::string clockTime(std::chrono::sys_seconds time);
// Pattern "EEEEEE HH:mm": "Mo 09:05", German "Mo. 09:05".
std::string weekdayAndTime(std::chrono::sys_seconds time, L10n::Lang lang);
// The locale's pattern for "ddMMHHmm": "03/24, 09:05", German "24.03., 09:05".
std::string dayMonthAndTime(std::chrono::sys_seconds time, L10n::Lang lang);
// Pattern "dd.MM. HH:mm" in either language: "24.03. 09:05".
std::string dottedDayMonthAndTime(std::chrono::sys_seconds time);
// When a note was written or a status updated: "03/24, 09:05", German "24.03. 09:05".
std::string moment(std::chrono::sys_seconds time, L10n::Lang lang);

}  // namespace murvo::ShortDates
