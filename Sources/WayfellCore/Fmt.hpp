#pragma once
// The shared text formatters of the desktop application: ages, durations, token counts, money, percentages,
// clock times and monograms, in the interface language. They keep no state but the relative phrases' ICU formatter,
// one per thread and locale; every other ICU formatter is made per call. They live beside L10n (and not in the
// views) because the model's own texts use them too.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvo {

namespace Fmt {

using Time = std::chrono::system_clock::time_point;

// ICU's relative date-time formatter in the short units style, numeric ("2 days ago", never "yesterday").
struct RelativeFormatter {
  std::string locale;
  // `date` relative to `now` in the largest calendar unit (years down to seconds) that differs.
  std::string string(Time date, Time now) const;
};
// A new formatter in "en_US" or "de_DE" by the interface language.
RelativeFormatter relative();
// Builds the calling thread's relative formatter for `locale` ahead of its first phrase. The locale data it loads
// stays in ICU's shared caches while the thread lives, so that another thread's first formatter for that locale
// (the main thread's, in the middle of a refresh of the cards) finds it there instead of loading it.
void prepareRelative(const std::string& locale);

// "just now" under 45 seconds (a future date included), else the relative phrase; empty for no date.
std::string ago(std::optional<Time> date, Time now);
// "7 min", "2 h 15 min" (German "7 Min.", "2 Std. 15 Min.").
std::string minutes(std::int64_t minutes);
// Whole minutes from `since` to `now` (never negative) through `minutes`; "–" without a start.
std::string duration(std::optional<Time> since, Time now);
// "950", "12k", "1.5M", "2.3B" (German "12 Tsd.", "1,5 Mio.", "2,3 Mrd."); "–" without a count.
std::string tokens(std::optional<std::int64_t> count);
// "$0.06", "$1,234.50" (German "0,06 $", "1.234,50 $"): two fraction digits, grouped by the language's
// separator; not a number gives 0.
std::string dollars(double amount);
// A percentage rounded half away from zero: "42%" (German "42 %", with a no-break space); "–" in place of the
// number for one that is not finite or too large to write whole.
std::string percent(double value);
// "at 09:05", "tomorrow at 09:05", "Mon at 09:05" (German "um 09:05", "morgen um …", "Mo. um …").
std::string atTime(Time date, Time now);
// Two upper-case letters: the initials of the first two parts split at "-", "_" and spaces, else the
// first two characters of the name.
std::string monogram(std::string_view name);

}  // namespace Fmt

}  // namespace murvo
