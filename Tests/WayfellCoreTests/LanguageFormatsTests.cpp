// Every formatter of words, numbers and dates in both interface languages side by side: the English column
// holds nothing German (no word, no decimal comma, no German date order).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "Base/Dates.hpp"
#include "Support/GermanWords.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/ShortDates.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Runs each formatter once per language against its own column. In English the text must also pass
// the search for German remains, which catches a German word or decimal comma even if it was
// copied into the expected column by mistake.
TEST(InterfaceLanguage, EveryFormatterWritesTheWordsNumbersAndDatesOfTheChosenLanguage) {
  // Set before the two local times below are made, so they are built and written in the same zone.
  test::ScopedTimeZone zone("UTC");
  // Monday, 24 March 2025, 09:05 and noon.
  const auto morning = std::chrono::floor<std::chrono::seconds>(Dates::fromLocalTime(2025, 3, 24, 9, 5));
  const Fmt::Time noon = Dates::fromLocalTime(2025, 3, 24, 12, 0);
  struct Row {
    const char* what;
    // A function rather than a finished text, because the language is read while formatting and
    // each row is used under both.
    std::function<std::string()> format;
    std::string english;
    std::string german;
  };
  // Some rows sit at a limit. 135 minutes are 2 h 15 min; 41.5 percent rounds up to 42 while 12.49
  // falls to 12; 999.994 dollars stay below a thousand and need no separator. NaN and 1e12 percent
  // show a dash in place of the number. Morning plus 24 h is only 21 h 5 min after noon but
  // already "tomorrow", since the calendar day decides and not the hours passed.
  const std::vector<Row> rows = {
      {"age under 45 s", [&] { return Fmt::ago(noon - 10s, noon); }, "just now", "gerade eben"},
      {"minutes", [] { return Fmt::minutes(135); }, "2 h 15 min", "2 Std. 15 Min."},
      {"duration", [&] { return Fmt::duration(noon - 7min, noon); }, "7 min", "7 Min."},
      {"thousands", [] { return Fmt::tokens(12'345); }, "12k", "12 Tsd."},
      {"millions", [] { return Fmt::tokens(1'500'000); }, "1.5M", "1,5 Mio."},
      {"billions", [] { return Fmt::tokens(2'300'000'000); }, "2.3B", "2,3 Mrd."},
      {"dollars", [] { return Fmt::dollars(0.06); }, "$0.06", "0,06 $"},
      {"large dollars", [] { return Fmt::dollars(1234.5); }, "$1,234.50", "1.234,50 $"},
      {"millions of dollars", [] { return Fmt::dollars(1234567.891); }, "$1,234,567.89", "1.234.567,89 $"},
      {"small dollars", [] { return Fmt::dollars(999.994); }, "$999.99", "999,99 $"},
      {"percent", [] { return Fmt::percent(41.5); }, "42%", "42\u00a0%"},
      {"percent below a half", [] { return Fmt::percent(12.49); }, "12%", "12\u00a0%"},
      {"percent over a hundred", [] { return Fmt::percent(250); }, "250%", "250\u00a0%"},
      {"percent of no number", [] { return Fmt::percent(std::nan("")); }, "\u2013%", "\u2013\u00a0%"},
      {"percent too large", [] { return Fmt::percent(1e12); }, "\u2013%", "\u2013\u00a0%"},
      {"clock today", [&] { return Fmt::atTime(morning + 6h, noon); }, "at 15:05", "um 15:05"},
      {"clock tomorrow", [&] { return Fmt::atTime(morning + 24h, noon); }, "tomorrow at 09:05", "morgen um 09:05"},
      {"moment", [&] { return ShortDates::moment(morning, L10n::lang()); }, "03/24, 09:05", "24.03. 09:05"},
      {"day", [&] { return L10n::dateFormatter("ddMM").string(morning); }, "03/24", "24.03."},
      {"day and time", [&] { return ShortDates::dayMonthAndTime(morning, L10n::lang()); }, "03/24, 09:05",
       "24.03., 09:05"},
      {"weekday", [&] { return ShortDates::weekdayAndTime(morning, L10n::lang()); }, "Mo 09:05", "Mo. 09:05"},
      {"notes for the next session",
       [&] {
         // One note is enough for a text to exist, so the result can be dereferenced. The date
         // inside the brackets has the same form as in the "moment" row.
         return *InboxStore::sessionText({{"A", "check", morning}}, "Ann");
       },
       "Notes from Ann for this session (collected in dunmerrow Murvo, please take them into account):\n"
       "- [03/24, 09:05] check\n",
       "Notizen von Ann für diese Session (über den dunmerrow Murvo gesammelt, bitte berücksichtigen):\n"
       "- [24.03. 09:05] check\n"},
  };
  // std::string and not auto, so that the comparisons with "en" below compare characters and not
  // pointers.
  for (const std::string language : {"en", "de"}) {
    test::ScopedLanguage scoped(language);
    for (const Row& row : rows) {
      std::string text = row.format();
      EXPECT_EQ(text, language == "en" ? row.english : row.german) << row.what << " in " << language;
      if (language == "en") {
        EXPECT_EQ(test::germanIn(text), std::nullopt) << row.what << ": " << text;
      }
    }
  }
}

// Tests the search itself: if it never found anything, the English check above would pass for
// every text.
TEST(InterfaceLanguage, TheCheckForGermanFindsWordsDecimalCommasAndDatesButNotThousandsOrVersions) {
  for (std::string german : {"Tab 1 von 2", "\u2248 $0,06 API value", "\u2713 Projektordner: ", "1,5M", "as of 14.12."})
    EXPECT_TRUE(test::germanIn(german).has_value()) << german;
  // Near misses that must not be reported: a comma before three digits separates thousands, a date
  // with a slash is English, and the points in 2.1.346 do not make it a day and month.
  for (std::string english : {"Tab 1 of 2", "\u2248 $0.06 API value", "12,345 tokens", "03/24, 09:05", "2.1.346"})
    EXPECT_EQ(test::germanIn(english), std::nullopt) << english;
}

}  // namespace
