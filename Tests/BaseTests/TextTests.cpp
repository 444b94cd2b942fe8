/*
 * Checks Text's handling of UTF-8 strings, locales and dates, and the Regex class. Several cases
 * feed invalid UTF-8, which becomes U+FFFD before the text is counted, trimmed, split or matched,
 * while asciiLowercased passes it through. Text counts characters as a reader sees them, but Regex
 * offsets count bytes. For control characters and date patterns some expectations are computed
 * from ICU at run time. The tests of the local zone change TZ for the whole process and put it
 * back.
 */
#include "Base/Text.hpp"

#include <unicode/timezone.h>

#include <gtest/gtest.h>
#include <unicode/dtptngen.h>
#include <unicode/uchar.h>
#include <algorithm>

#include <memory>

using namespace murvo;
using namespace std::chrono;

namespace {

// length counts user-perceived characters, not bytes or code points; firstTwo is what prefix(text,
// 2) must return.
struct CharacterCase {
  std::string text;
  std::size_t length;
  std::string firstTwo;
};

TEST(Text, LengthAndPrefixCountWholeCharacters) {
  // In the third case e, U+0301, t, e, U+0301 are seven bytes and five code points but three
  // characters. Regional indicators pair up from the left, so four of them and an exclamation mark
  // also make three.
  const std::vector<CharacterCase> cases = {
      {"", 0, ""},
      {"abc", 3, "ab"},
      {"e\u0301te\u0301", 3, "e\u0301t"},  // combining acute stays with its letter
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467x", 2, "\U0001F468\u200D\U0001F469\u200D\U0001F467x"},  // ZWJ family
      {"\U0001F1E9\U0001F1EA\U0001F1FA\U0001F1F8!", 3, "\U0001F1E9\U0001F1EA\U0001F1FA\U0001F1F8"},       // two flags
      {"\U0001F44D\U0001F3FD ok", 4, "\U0001F44D\U0001F3FD "},  // skin tone modifier
      {"a\r\nb", 3, "a\r\n"},                                   // CR LF is one character
      {"\xE4\xF6x", 3, "\uFFFD\uFFFD"},                         // invalid bytes count as replacement characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::length(c.text), c.length);
    EXPECT_EQ(Text::prefix(c.text, 2), c.firstTwo);
    auto characters = Text::characters(c.text);
    EXPECT_EQ(characters.size(), c.length);
    std::string joined;
    for (const auto& character : characters) joined += character;
    // Joining the pieces gives back the repaired text, so splitting loses and adds nothing.
    EXPECT_EQ(joined, Text::repairUTF8(c.text));
  }
}

TEST(Text, PrefixAndSuffixBeyondTheEndGiveEverything) {
  EXPECT_EQ(Text::prefix("he\u0301", 10), "he\u0301");
  EXPECT_EQ(Text::prefix("he\u0301", 0), "");
  EXPECT_EQ(Text::suffix("he\u0301", 1), "e\u0301");
  EXPECT_EQ(Text::suffix("abc", 2), "bc");
  EXPECT_EQ(Text::suffix("abc", 9), "abc");
  EXPECT_EQ(Text::suffix("x\U0001F44D\U0001F3FD", 1), "\U0001F44D\U0001F3FD");
}

TEST(Text, TrimSets) {
  struct Case {
    std::string text, whitespace, both;
  };
  // The first trim stops at a line break, so "\na \n" keeps its inner space, while " \n \t"
  // shrinks to "\n".
  const std::vector<Case> cases = {
      {"  a b  ", "a b", "a b"},
      {"\ta\t", "a", "a"},
      {"\u00A0a\u3000", "a", "a"},        // NBSP and ideographic space are space separators
      {"\u2003\u202Fa\u205F", "a", "a"},  // em space, narrow NBSP, medium math space
      {"\na \n", "\na \n", "a"},          // line breaks only go with the second set
      {"\r\n\u0085a\u2028\u2029\x0B\x0C", "\r\n\u0085a\u2028\u2029\x0B\x0C", "a"},
      {"\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B"},  // zero-width space is not a separator
      {" \n \t", "\n", ""},
      {"", "", ""},
      {" \xFF ", "\uFFFD", "\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::trimWhitespace(c.text), c.whitespace);
    EXPECT_EQ(Text::trimWhitespaceAndNewlines(c.text), c.both);
  }
}

TEST(Text, SplitLinesAtEachLineBreakCharacter) {
  using Lines = std::vector<std::string>;
  // CR and LF each end a line here, although Text::length counts the pair as one character:
  // "a\r\nb" gives three lines, the middle one empty. Empty text gives one empty line, and a final
  // break adds another. One literal is split before its b because a \x escape takes in all hex
  // digits that follow.
  const std::vector<std::pair<std::string, Lines>> cases = {
      {"", {""}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\n", {"a", ""}},
      {"a\r\nb", {"a", "", "b"}},
      {"a\u2028b\u2029c\u0085d", {"a", "b", "c", "d"}},
      {"a\x0B\x0C"
       "b",
       {"a", "", "b"}},
      {"\u00E4\n\xFF", {"\u00E4", "\uFFFD"}},
  };
  for (const auto& [text, lines] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Text::splitLines(text), lines);
  }
}

TEST(Text, WithoutControlsLeavesNothingThatDrivesATerminal) {
  struct Case {
    std::string text;
    std::string oneLine;  // KeptControls::none
    std::string lines;    // KeptControls::tabAndLineFeed
  };
  // Only the control characters go; the printable rest of an escape sequence stays as plain text.
  // CR is removed in both modes. In the last case the bytes 0xFF and 0x9B each become U+FFFD
  // before filtering, so 0x9B is not taken for the control U+009B.
  const std::vector<Case> cases = {
      {"plain text", "plain text", "plain text"},
      {"\u00E4 \U0001F600 \u2028", "\u00E4 \U0001F600 \u2028", "\u00E4 \U0001F600 \u2028"},
      {"a\x1b]0;title\x07"
       "b",
       "a]0;titleb", "a]0;titleb"},                                 // window title (OSC ... BEL)
      {"\x1b]52;c;aGk=\x1b\\x", "]52;c;aGk=\\x", "]52;c;aGk=\\x"},  // clipboard (OSC ... ST)
      {"\x1b[2Jclear\x7f", "[2Jclear", "[2Jclear"},                 // screen clear, DEL
      {"a\u009b"
       "31mb\u0085",
       "a31mb", "a31mb"},                                         // C1 CSI and NEL as UTF-8
      {"left\u202Eright\u2066\u200F", "leftright", "leftright"},  // bidi overrides and marks
      {"one\ntwo\tthree\r\n", "onetwothree", "one\ntwo\tthree\n"},
      {"\x1b\xff\x9b", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},  // invalid UTF-8 is repaired first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text::withoutControls(c.text), c.oneLine);
    EXPECT_EQ(Text::withoutControls(c.text, Text::KeptControls::tabAndLineFeed), c.lines);
  }
  // Every control and bidirectional control lies in the first plane; the removed ones are exactly ICU's.
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    // Surrogates have no UTF-8 form; fromUTF32 would only yield U+FFFD for each of them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    auto scalar = static_cast<UChar32>(c);
    // Bidirectional controls are format characters, outside the control category, so they need the
    // second test.
    bool control = u_charType(scalar) == U_CONTROL_CHAR || u_hasBinaryProperty(scalar, UCHAR_BIDI_CONTROL);
    std::string text = Text::fromUTF32(std::u32string(1, c));
    ASSERT_EQ(Text::withoutControls(text).empty(), control) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Text, ControlCharactersAreFoundAsICUClassesThem) {
  // The override U+202E does not count here, though withoutControls removes it.
  for (const std::string text : {"plain", "\u00E4 \U0001F600", "left\u202Eright", "\xff"})
    EXPECT_FALSE(Text::hasControlCharacters(text)) << text;
  for (const std::string text : {"a\x03", "\rb", "tab\t", "line\n", "del\x7f", "c1\u009b"})
    EXPECT_TRUE(Text::hasControlCharacters(text)) << text;
  // The control category ends at U+009F, so this range covers it. The x in front shows that a
  // control is found beyond the first character.
  for (char32_t c = 0; c <= 0x2FF; ++c) {
    std::string text = "x" + Text::fromUTF32(std::u32string(1, c));
    ASSERT_EQ(Text::hasControlCharacters(text), u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR)
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Text, Utf8ValidityAndRepair) {
  // Decoded loosely, C0 AF would be 0x2F, a slash, and ED A0 80 the surrogate U+D800; strict UTF-8
  // refuses both.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain", true},
      {"\u00E4\u20AC\U0001F600", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"a\xFF"
       "b",
       false},
  };
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Text::isValidUTF8(text), valid);
    std::string repaired = Text::repairUTF8(text);
    EXPECT_TRUE(Text::isValidUTF8(repaired));
    if (valid) {
      EXPECT_EQ(repaired, text);
    }
  }
  EXPECT_EQ(Text::repairUTF8("a\xFF"
                             "b"),
            "a\uFFFD"
            "b");
  EXPECT_EQ(Text::toUTF32("a\u00E4\U0001F600"), U"a\u00E4\U0001F600");
  EXPECT_EQ(Text::fromUTF32(U"a\u00E4\U0001F600"), "a\u00E4\U0001F600");
  EXPECT_EQ(Text::fromUTF32(std::u32string{char32_t{0xD800}, char32_t{0x110000}}), "\uFFFD\uFFFD");
}

TEST(Text, CaseAndNormalisation) {
  EXPECT_EQ(Text::lowercased("\u00C4RGER \u0130", "de_DE"), "\u00E4rger i\u0307");
  EXPECT_EQ(Text::lowercased("I", "tr_TR"), "\u0131");
  EXPECT_EQ(Text::lowercased("I\u00C4"), "i\u00E4");  // no locale: the same everywhere
  // Only A-Z; other letters and invalid bytes pass unchanged.
  EXPECT_EQ(Text::asciiLowercased("Idle_PROMPT \u00C4\u0130 \xFF"), "idle_prompt \u00C4\u0130 \xFF");
  EXPECT_EQ(Text::uppercased("i\u00DF"), "ISS");
  EXPECT_EQ(Text::uppercased("stra\u00DFe", "de_DE"), "STRASSE");
  // Finding SS in a text with ß needs full case folding, where one letter becomes two; comparing
  // letter by letter would miss it.
  EXPECT_TRUE(Text::containsCaseInsensitive("Gro\u00DFe Stra\u00DFe", "STRASSE"));
  EXPECT_TRUE(Text::containsCaseInsensitive("Hello World", "o w"));
  EXPECT_FALSE(Text::containsCaseInsensitive("Hello", "xyz"));
  // An empty search text is not found, unlike with std::string::find.
  EXPECT_FALSE(Text::containsCaseInsensitive("Hello", ""));
  EXPECT_EQ(Text::nfc("e\u0301"), "\u00E9");
  EXPECT_EQ(Text::nfc("\u00E9"), "\u00E9");
  EXPECT_EQ(Text::nfc("A\u030A\xFF"), "\u00C5\uFFFD");
}

TEST(Text, CollationIgnoresCaseAndFollowsLocale) {
  EXPECT_EQ(Text::localizedCaseInsensitiveCompare("apple", "APPLE", "en_US"), 0);
  EXPECT_LT(Text::localizedCaseInsensitiveCompare("apple", "Banana", "en_US"), 0);
  EXPECT_LT(Text::localizedCaseInsensitiveCompare("\u00C4pfel", "Birne", "de_DE"), 0);  // Ä sorts with A
  EXPECT_GT(Text::localizedCaseInsensitiveCompare("\u00E4", "a", "de_DE"), 0);          // accents still count
  std::vector<std::string> names = {"zebra", "\u00C4rger", "apfel", "Birne", "Zaun"};
  Text::sortLocalizedCaseInsensitive(names, "de_DE");
  // Ä sorts as A first and its accent only breaks ties, so it is r after p that puts Ärger behind
  // apfel.
  EXPECT_EQ(names, (std::vector<std::string>{"apfel", "\u00C4rger", "Birne", "Zaun", "zebra"}));
}

TEST(Text, StandardOrderSortsNumbersByValueAndIgnoresCase) {
  Text::StandardOrder order("en_US");
  std::vector<std::string> names = {"file10", "File2", "file1", "beta", "Alpha", "file2", "a\xFF"};
  std::stable_sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return order(a, b); });
  // Digits compare as numbers, so 2 comes before 10. File2 and file2 tie in the locale and fall
  // back to bytes, where F (0x46) precedes f (0x66).
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "a\xFF", "beta", "file1", "File2", "file2", "file10"}));
  EXPECT_EQ(order.compare("same", "same"), 0);
  EXPECT_NE(order.compare("file2", "File2"), 0);  // equal to the locale, still ordered by their bytes
}

TEST(Text, DateFormattingInLocaleAndZone) {
  auto time = sys_days{2026y / November / 30} + 9h + 5min + 7s;  // 2026-11-30 09:05:07 UTC
  EXPECT_EQ(Text::formatDate(time, "yyyy-MM-dd", "en_US_POSIX", "UTC"), "2026-11-30");
  // Berlin is one hour ahead of UTC in November and New York five behind, so 09:05 shows as 10:05
  // and 04:05.
  EXPECT_EQ(Text::formatDate(time, "HH:mm:ss", "de_DE", "Europe/Berlin"), "10:05:07");
  EXPECT_EQ(Text::formatDate(time, "yyyy-MM-dd HH:mm", "en_US_POSIX", "America/New_York"), "2026-11-30 04:05");
  // A template names only the fields; the locale chooses their order and punctuation, so ddMM
  // gives 30.11. in German and 11/30 in American English.
  EXPECT_EQ(Text::formatDateTemplate(time, "ddMMHHmm", "de_DE", "UTC"), "30.11., 09:05");
  EXPECT_EQ(Text::formatDateTemplate(time, "ddMMHHmm", "en_US", "UTC"), "11/30, 09:05");
  EXPECT_EQ(Text::formatDateTemplate(time, "EEEEdMMMM", "de_DE", "UTC"), "Montag, 30. November");
}

TEST(Text, DatesUpToTheYear9999Format) {
  // Beyond 2262 a date no longer fits the system clock's nanoseconds; formatting must not go through them.
  struct Case {
    // Kept in seconds: the last second of 9999 is 253402300799, which in nanoseconds is about
    // 2.5e20, beyond the 9.2e18 of a signed 64-bit count.
    sys_seconds time;
    const char* text;
  } cases[] = {
      {sys_seconds(10'000'000'000s), "2286-11-20 17:46"},
      {sys_days{9999y / December / 31} + 23h + 59min + 59s, "9999-12-31 23:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text::formatDate(c.time, "yyyy-MM-dd HH:mm", "en_US_POSIX", "UTC"), c.text);
    EXPECT_FALSE(Text::formatDateTemplate(c.time, "ddMMHHmm", "de_DE", "UTC").empty());
  }
}

// The short date's patterns are known without building a generator; they must stay what the generator says.
TEST(Text, KnownDateTemplatesMatchTheLocalesGenerator) {
  // A one-digit day and month show whether zeros are padded, and 17 hours tells a 24-hour clock
  // from a 12-hour one.
  auto time = sys_days{2026y / March / 4} + 17h + 8min;
  for (const char* locale : {"en_US", "de_DE"}) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale), status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::string pattern;
    generator->getBestPattern(icu::UnicodeString("ddMMHHmm"), status).toUTF8String(pattern);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(Text::formatDateTemplate(time, "ddMMHHmm", locale, "UTC"), Text::formatDate(time, pattern, locale, "UTC"))
        << locale;
  }
}

TEST(Text, DateFormattingUsesTheLocalZoneByDefault) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Tokyo", 1);
  auto time = sys_days{2026y / January / 1} + 0h;
  EXPECT_EQ(Text::formatDate(time, "yyyy-MM-dd HH:mm", "en_US_POSIX"), "2026-01-01 09:00");
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
}

// The local zone is detected once and kept, but a change of TZ is seen at the next formatting.
TEST(Text, TheLocalZoneFollowsAChangeOfTZ) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  auto time = sys_days{2026y / January / 1} + 0h;
  // Tokyo comes round again after New York, so a zone that was kept from an earlier round would
  // show. Midnight UTC is 19:00 of the day before in New York.
  for (auto [zone, shown] : {std::pair{"Asia/Tokyo", "2026-01-01 09:00"},
                             {"America/New_York", "2025-12-31 19:00"},
                             {"Asia/Tokyo", "2026-01-01 09:00"}}) {
    setenv("TZ", zone, 1);
    EXPECT_EQ(Text::formatDate(time, "yyyy-MM-dd HH:mm", "en_US_POSIX"), shown) << zone;
    icu::UnicodeString id;
    EXPECT_EQ(Text::hostTimeZone()->getID(id), icu::UnicodeString(zone)) << zone;
  }
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
}

TEST(Regex, MatchesGiveByteOffsetsAndGroups) {
  Regex regex("(\\w+)=(\\d+)?");
  std::string text = "\u00E4b=12 c= x";
  auto matches = regex.matches(text);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].begin, 0u);
  EXPECT_EQ(matches[0].end, 6u);  // "ä" takes two bytes
  EXPECT_EQ(matches[0].text, "\u00E4b=12");
  ASSERT_EQ(matches[0].groups.size(), 2u);
  EXPECT_EQ(matches[0].groups[0]->text, "\u00E4b");
  // Two bytes for ä, one for b and one for the equals sign put the digits at byte 4.
  EXPECT_EQ(matches[0].groups[1]->begin, 4u);
  EXPECT_EQ(matches[1].text, "c=");
  EXPECT_EQ(text.substr(matches[1].begin, matches[1].end - matches[1].begin), "c=");
  // A group that took no part in the match is an empty optional, so test it before dereferencing.
  EXPECT_FALSE(matches[1].groups[1].has_value());
  EXPECT_EQ(regex.groupCount(), 2u);
}

TEST(Regex, FlagsFirstMatchWholeAndReplace) {
  EXPECT_TRUE(Regex("^b$", Regex::anchorsMatchLines).contains("a\nb\nc"));
  EXPECT_FALSE(Regex("^b$").contains("a\nb\nc"));
  EXPECT_TRUE(Regex("hello", Regex::caseInsensitive).contains("Say HELLO"));
  EXPECT_TRUE(Regex("a.b", Regex::dotMatchesLineSeparators).contains("a\nb"));
  EXPECT_FALSE(Regex("a.b").contains("a\nb"));
  EXPECT_TRUE(Regex("\\p{L}+").matchesWhole("Gr\u00FC\u00DFe"));
  // The pattern matches the 12, but matchesWhole needs the match to cover the a as well.
  EXPECT_FALSE(Regex("\\d+").matchesWhole("12a"));
  EXPECT_FALSE(Regex("x").firstMatch("abc").has_value());
  EXPECT_EQ(Regex("\\d").firstMatch("ab3c5")->begin, 2u);
  EXPECT_EQ(Regex("(\\w+)@(\\w+)").replace("me@host, you@there", "$2:$1"), "host:me, there:you");
  EXPECT_EQ(Regex("\\s+").replace("a  b\u3000c", " "), "a b c");
  // The single byte 0xFF becomes the three bytes of U+FFFD, so b moves from offset 2 to 4.
  EXPECT_EQ(Regex("b")
                .matches("a\xFF"
                         "b")[0]
                .begin,
            4u);  // offsets into the repaired text
}

TEST(Regex, InvalidPatternIsReported) {
  // compile gives an empty result for a bad pattern, where the constructor throws.
  EXPECT_FALSE(Regex::compile("(unclosed").has_value());
  EXPECT_THROW(Regex("[a-"), std::invalid_argument);
  EXPECT_TRUE(Regex::compile("ok").has_value());
}

}  // namespace
