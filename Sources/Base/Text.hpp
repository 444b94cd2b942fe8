#pragma once
// UTF-8 text helpers over ICU: user-perceived characters, trimming, lines, case, normalisation,
// ICU-syntax regular expressions, locale date formatting and collation. Invalid UTF-8 never crashes:
// every function that needs valid text repairs it first (invalid sequences become U+FFFD).
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace murvo {

namespace Text {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUTF8(std::string_view text);
// `text` with every invalid UTF-8 sequence replaced by U+FFFD; valid text comes back unchanged.
std::string repairUTF8(std::string_view text);
// The Unicode scalars of `text` (after repair).
std::u32string toUTF32(std::string_view text);
// UTF-8 form of Unicode scalars; surrogates and values above U+10FFFF become U+FFFD.
std::string fromUTF32(std::u32string_view scalars);

// Number of user-perceived characters (grapheme clusters).
std::size_t length(std::string_view text);
// The first `count` user-perceived characters (whole characters only).
std::string prefix(std::string_view text, std::size_t count);
// The user-perceived characters of `text` in order, each as its UTF-8 text (after repair).
std::vector<std::string> characters(std::string_view text);
// The last `count` user-perceived characters (whole characters only).
std::string suffix(std::string_view text, std::size_t count);

// True for the tab and the Unicode space separators (general category Zs).
bool isWhitespace(char32_t c);
// True for U+000A..U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t c);
// `text` without leading and trailing tabs and space separators.
std::string trimWhitespace(std::string_view text);
// `text` without leading and trailing tabs, space separators and line breaks.
std::string trimWhitespaceAndNewlines(std::string_view text);
// Splits at each line-break character (so "\r\n" yields an empty piece between); keeps empty pieces.
std::vector<std::string> splitLines(std::string_view text);
// The pieces of `text` between spaces and tabs, without empty ones.
std::vector<std::string> words(std::string_view text);

// The control characters that `withoutControls` leaves in place.
enum class KeptControls { none, tabAndLineFeed };
// `text` (after repair) without control characters (C0, DEL, C1) and bidirectional formatting characters, so that
// printed or typed into a terminal it can neither drive it (titles, clipboard, screen clears, cursor moves) nor
// reorder what follows. `tabAndLineFeed` keeps those two, for text that may span lines.
std::string withoutControls(std::string_view text, KeptControls keep = KeptControls::none);
// True when `text` (after repair) holds a control character: C0, DEL or C1, tab and line feed included.
bool hasControlCharacters(std::string_view text);

// Lower-case form by the rules of `locale` (empty: locale-independent rules).
std::string lowercased(std::string_view text, std::string_view locale = {});
// Only the ASCII letters A-Z lowered, every other byte kept: for finding ASCII words, where no other letter can
// lower to one (the Kelvin sign, lowered to "k", aside), without setting up Unicode case mapping.
std::string asciiLowercased(std::string_view text);
// Upper-case form by the rules of `locale` (empty: locale-independent rules).
std::string uppercased(std::string_view text, std::string_view locale = {});
// Unicode case folding, for caseless matching that does not depend on a locale.
std::string caseFolded(std::string_view text);
// True when `needle` occurs in `haystack` ignoring case (case folding; an empty needle is never contained).
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);
// Unicode normalisation form C.
std::string nfc(std::string_view text);

// Compares two texts the way `locale` (empty: the user's locale) sorts them, ignoring case: negative, zero or positive.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale = {});
// Sorts `texts` in place by localizedCaseInsensitiveCompare in `locale`.
void sortLocalizedCaseInsensitive(std::vector<std::string>& texts, std::string_view locale = {});

// The order people expect of file names in `locale` (empty: the user's locale): case ignored and embedded
// numbers by their value ("file2" before "file10"); texts that the locale finds equal are ordered by their bytes.
class StandardOrder {
 public:
  explicit StandardOrder(std::string_view locale = {});
  ~StandardOrder();
  StandardOrder(const StandardOrder&) = delete;
  StandardOrder& operator=(const StandardOrder&) = delete;

  // Negative, zero (only for equal bytes) or positive.
  int compare(std::string_view a, std::string_view b) const;
  bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Formats `time` with a fixed ICU pattern ("yyyy-MM-dd", "HH:mm:ss") in `locale` ("de_DE", "en_US_POSIX")
// and `timeZone` (an Olson id; empty: the local time zone from TZ or /etc/localtime). Times are taken in whole
// seconds: the system clock's nanoseconds end in 2262, the records' dates go to the year 9999.
std::string formatDate(std::chrono::sys_seconds time, std::string_view pattern, std::string_view locale,
                       std::string_view timeZone = {});
// Formats `time` with the locale's best pattern for a skeleton such as "ddMMHHmm" (DateTimePatternGenerator).
std::string formatDateTemplate(std::chrono::sys_seconds time, std::string_view skeleton, std::string_view locale,
                               std::string_view timeZone = {});
// The local time zone, from TZ or /etc/localtime, as a zone of its own for the caller. Detecting it costs a read
// of the zone's data, so it is detected again only when TZ or /etc/localtime changed.
std::unique_ptr<icu::TimeZone> hostTimeZone();

}  // namespace Text

// A compiled ICU regular expression. Offsets are byte offsets into the (valid) UTF-8 text searched;
// invalid input is repaired first and offsets then refer to the repaired text.
class Regex {
 public:
  enum Flag : unsigned {
    caseInsensitive = 1u << 0,             // (?i)
    anchorsMatchLines = 1u << 1,           // (?m): ^ and $ at line boundaries
    dotMatchesLineSeparators = 1u << 2,    // (?s)
    allowCommentsAndWhitespace = 1u << 3,  // (?x)
  };
  // One capture group of a match; absent when the group did not take part.
  struct Group {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
  };
  struct Match {
    std::size_t begin = 0;  // byte offset of the whole match
    std::size_t end = 0;
    std::string text;
    std::vector<std::optional<Group>> groups;  // groups 1..n (index 0 is group 1)
  };

  // Compiles an ICU-syntax pattern; throws std::invalid_argument when it does not compile.
  explicit Regex(std::string_view pattern, unsigned flags = 0);
  // Compiles a pattern, nullopt when it does not compile.
  static std::optional<Regex> compile(std::string_view pattern, unsigned flags = 0);

  // Every non-overlapping match, left to right.
  std::vector<Match> matches(std::string_view text) const;
  // The first match, if any.
  std::optional<Match> firstMatch(std::string_view text) const;
  // True when the pattern matches somewhere in `text`.
  bool contains(std::string_view text) const;
  // True when the pattern matches the whole of `text`.
  bool matchesWhole(std::string_view text) const;
  // Replaces every match by `replacement` in ICU syntax ("$1" inserts group 1, "\$" a dollar sign).
  std::string replace(std::string_view text, std::string_view replacement) const;
  // Number of capture groups in the pattern.
  std::size_t groupCount() const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace murvo
