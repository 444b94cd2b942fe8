/*
 * Measures, cuts, cleans, folds, orders and formats UTF-8 text through ICU, and searches it with
 * ICU regular expressions. Case mapping and normalisation go through UTF-16 by way of toUnicode
 * and toUTF8, while grapheme counting and regex searches read repaired UTF-8 through a UText, so
 * their positions are byte offsets. The state that outlives a call is a grapheme iterator and a
 * detected time zone per thread, and one cache of date patterns that all threads share under a
 * mutex. When ICU fails, the text functions fall back to a simpler result, whereas compiling a
 * Regex or creating its UTF-8 matcher throws.
 */
#include "Base/Text.hpp"

#include "Base/FileStamp.hpp"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/dtptngen.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace murvo {

namespace {

// fromUTF8 puts U+FFFD in place of malformed sequences. repairUTF8 is built on this, and callers
// that convert through here need no separate repair.
icu::UnicodeString toUnicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale localeFor(std::string_view name) {
  return name.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(name).c_str());
}

// Unlike localeFor, an empty name means the root locale and not the user's. Otherwise the same
// text would change case differently per user: under Turkish rules "I" lowers to a dotless i.
icu::Locale caseLocaleFor(std::string_view name) {
  return name.empty() ? icu::Locale::getRoot() : icu::Locale(std::string(name).c_str());
}

// Decodes the scalar at byte `pos` and advances it; U+FFFD for an invalid sequence.
char32_t nextScalar(std::string_view text, std::size_t& pos) {
  UChar32 c;
  int32_t i = static_cast<int32_t>(pos);
  // `pos` must be below the size on entry. U8_NEXT consumes at least one byte even when the
  // sequence is malformed, so loops that run until `pos` reaches the size do end.
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Decodes the scalar that ends at byte `end` and moves `end` to its start; U+FFFD for an invalid sequence.
char32_t previousScalar(std::string_view text, std::size_t& end) {
  UChar32 c;
  int32_t i = static_cast<int32_t>(end);
  // `end` must be above 0 on entry, since U8_PREV reads the byte before it; trimIf ensures this
  // with its `end > begin` test.
  U8_PREV(text.data(), 0, i, c);
  end = static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Repairs the text, then moves `begin` forward and `end` back over whole scalars while `remove`
// accepts them. For " a " they stop at 1 and 2, which leaves "a".
template <typename Predicate>
std::string trimIf(std::string_view text, Predicate remove) {
  std::string valid = Text::repairUTF8(text);
  std::string_view view = valid;
  std::size_t begin = 0;
  while (begin < view.size()) {
    std::size_t next = begin;
    if (!remove(nextScalar(view, next))) break;
    begin = next;
  }
  std::size_t end = view.size();
  // Stopping at `begin` keeps the range valid when every scalar was removed: both ends meet and
  // the result is empty.
  while (end > begin) {
    std::size_t previous = end;
    if (!remove(previousScalar(view, previous))) break;
    end = previous;
  }
  return std::string(view.substr(begin, end - begin));
}

// Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned (above
// 0x7F). Tab and line feed fail too, so a text that passes has nothing for withoutControls to
// remove.
bool isPrintableASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The control characters (general category Cc: C0, DEL and C1); Unicode keeps the set fixed, so it is spelled out
// rather than looked up in ICU's tables on every print.
bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The control characters and the bidirectional controls (property Bidi_Control), fixed as well.
bool isTerminalControl(char32_t c) {
  // These are the Arabic letter mark, the left-to-right and right-to-left marks, the embeddings
  // and overrides with their terminator, and the isolates with theirs.
  bool bidi = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  return isControl(c) || bidi;
}

// True when each byte is one user-perceived character, so that bytes can be counted instead of
// graphemes. Carriage return is excluded because "\r\n" is a single grapheme: "a\r\nb" has four
// bytes but three characters.
bool isSimpleASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte > 0 && byte < 0x80 && c != '\r';
  });
}

// Byte offsets of every grapheme boundary of valid UTF-8 `text`, from 0 to its size.
std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // A break iterator holds the text and position it works on, so threads cannot share one. Keeping
  // one per thread avoids building it on each call.
  thread_local std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::vector<std::size_t> boundaries{0};
  // Without an iterator the whole text counts as one character. The result holds at least the
  // leading 0, which is why callers may subtract 1 from its size even for empty text.
  if (!iterator || text.empty()) {
    if (!text.empty()) boundaries.push_back(text.size());
    return boundaries;
  }
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  iterator->setText(utext, status);
  // Over a UTF-8 UText the iterator reports byte offsets. For "e", U+0301 and "x" (1 + 2 + 1
  // bytes) the boundaries are 0, 3 and 4, hence two characters.
  for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next())
    boundaries.push_back(static_cast<std::size_t>(b));
  // The iterator lives on in this thread after the call, so it must let go of the caller's bytes
  // before the UText is closed.
  iterator->setText(icu::UnicodeString());
  utext_close(utext);
  return boundaries;
}

// What the local time zone is detected from: TZ, and the file /etc/localtime is or leads to. A link pointed at
// another zone leads to another file.
struct HostZoneSources {
  std::optional<std::string> tz;
  std::optional<FileStamp> localtime;
  bool operator==(const HostZoneSources&) const = default;
};

HostZoneSources hostZoneSources() {
  const char* tz = std::getenv("TZ");
  // An unset TZ is kept apart from one set to an empty string, so going from one to the other
  // counts as a change.
  return {tz ? std::optional<std::string>(tz) : std::nullopt, fileStamp("/etc/localtime")};
}

// Returns an empty string when ICU cannot build a formatter for the pattern and locale.
std::string formatWithPattern(std::chrono::sys_seconds time, const icu::UnicodeString& pattern,
                              const icu::Locale& locale, std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  // adoptTimeZone takes ownership of the zone, hence the release() and the raw pointer from
  // createTimeZone; neither may be deleted here.
  format.adoptTimeZone(timeZone.empty() ? Text::hostTimeZone().release()
                                        : icu::TimeZone::createTimeZone(toUnicode(timeZone)));
  icu::UnicodeString out;
  // UDate counts milliseconds as a double, so one day, 86400 seconds, becomes 86400000. The cast
  // comes before the multiplication, so that is done in floating point and cannot overflow an
  // integer.
  format.format(static_cast<UDate>(time.time_since_epoch().count()) * U_MILLIS_PER_SECOND, out);
  return toUTF8(out);
}

// The locale's best pattern for a skeleton; generators are costly to build, so patterns are cached. The cache
// starts with the generator's answers for the short date the helper prints on every session start and status
// line, which would otherwise cost each of those short-lived processes a millisecond.
icu::UnicodeString bestPattern(std::string_view skeleton, const icu::Locale& locale) {
  static std::mutex mutex;
  static std::map<std::string, icu::UnicodeString> cache = {{"en_US\nddMMHHmm", u"MM/dd, HH:mm"},
                                                            {"de_DE\nddMMHHmm", u"dd.MM., HH:mm"}};
  // The key joins the ICU locale name and the skeleton with a line feed, and the seeded entries
  // must be spelled the same way to be found: en_US with ddMMHHmm gives "en_US\nddMMHHmm".
  std::string key = std::string(locale.getName()) + "\n" + std::string(skeleton);
  std::lock_guard lock(mutex);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  // On failure the skeleton itself serves as the pattern. It is not cached, so a later call tries
  // the generator again.
  if (U_FAILURE(status)) return toUnicode(skeleton);
  icu::UnicodeString pattern = generator->getBestPattern(toUnicode(skeleton), status);
  if (U_FAILURE(status)) return toUnicode(skeleton);
  return cache.emplace(key, pattern).first->second;
}

}  // namespace

namespace Text {

bool isValidUTF8(std::string_view text) {
  int32_t i = 0, size = static_cast<int32_t>(text.size());
  while (i < size) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c < 0) return false;
  }
  return true;
}

// Valid text skips the trip through UTF-16. Otherwise toUnicode substitutes the bad sequences and
// toUTF8 writes the result back, so byte offsets into the original may not fit the repaired text.
std::string repairUTF8(std::string_view text) {
  if (isValidUTF8(text)) return std::string(text);
  return toUTF8(toUnicode(text));
}

std::u32string toUTF32(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out += nextScalar(text, pos);
  return out;
}

std::string fromUTF32(std::u32string_view scalars) {
  std::string out;
  for (char32_t c : scalars) {
    // U8_APPEND_UNSAFE checks nothing and writes at most four bytes for a real scalar, so bad
    // values must be replaced first. U+D800, for example, becomes U+FFFD and is written as three
    // bytes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
    out.append(buffer, static_cast<std::size_t>(length));
  }
  return out;
}

std::size_t length(std::string_view text) {
  if (isSimpleASCII(text)) return text.size();
  return graphemeBoundaries(repairUTF8(text)).size() - 1;
}

// A count beyond the end gives the whole text. For "e", U+0301 and "x" the boundaries are 0, 3 and
// 4: a count of 1 cuts at byte 3 and keeps the accent with its letter, and a count of 9 is lowered
// to 2 and cuts at byte 4.
std::string prefix(std::string_view text, std::size_t count) {
  if (isSimpleASCII(text)) return std::string(text.substr(0, count));
  std::string valid = repairUTF8(text);
  auto boundaries = graphemeBoundaries(valid);
  return valid.substr(0, boundaries[std::min(count, boundaries.size() - 1)]);
}

std::vector<std::string> characters(std::string_view text) {
  std::string valid = repairUTF8(text);
  auto boundaries = graphemeBoundaries(valid);
  std::vector<std::string> out;
  out.reserve(boundaries.size() - 1);
  for (std::size_t i = 1; i < boundaries.size(); ++i)
    out.push_back(valid.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
  return out;
}

std::string suffix(std::string_view text, std::size_t count) {
  // The count is capped because substr throws when its start lies past the end, and an uncapped
  // subtraction would wrap around.
  if (isSimpleASCII(text)) return std::string(text.substr(text.size() - std::min(count, text.size())));
  std::string valid = repairUTF8(text);
  auto boundaries = graphemeBoundaries(valid);
  std::size_t characters = boundaries.size() - 1;
  return valid.substr(boundaries[characters - std::min(count, characters)]);
}

bool isWhitespace(char32_t c) { return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

std::string trimWhitespace(std::string_view text) { return trimIf(text, isWhitespace); }

std::string trimWhitespaceAndNewlines(std::string_view text) {
  return trimIf(text, [](char32_t c) { return isWhitespace(c) || isNewline(c); });
}

// Works on bytes without repair: space and tab never occur inside a multi-byte sequence, so
// invalid bytes pass through as they are. In " a\t\tb" the empty pieces at 0 and 3 are skipped,
// leaving "a" and "b".
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::string valid = repairUTF8(text);
  std::string_view view = valid;
  std::vector<std::string> lines;
  std::size_t lineStart = 0;
  for (std::size_t pos = 0; pos < view.size();) {
    std::size_t scalarStart = pos;
    // nextScalar moves `pos` past the break while `scalarStart` stays before it, so a break of
    // several bytes, such as U+2028, is dropped whole.
    if (isNewline(nextScalar(view, pos))) {
      lines.emplace_back(view.substr(lineStart, scalarStart - lineStart));
      lineStart = pos;
    }
  }
  // The rest is added even when empty, so empty text gives one empty line and "a\n" gives "a" and
  // "".
  lines.emplace_back(view.substr(lineStart));
  return lines;
}

std::string withoutControls(std::string_view text, KeptControls keep) {
  if (isPrintableASCII(text)) return std::string(text);
  std::string valid = repairUTF8(text);
  std::string_view view = valid;
  std::string kept;
  kept.reserve(view.size());
  for (std::size_t pos = 0; pos < view.size();) {
    std::size_t scalarStart = pos;
    char32_t c = nextScalar(view, pos);
    // Carriage return is not spared in either mode: "a\r\nb" becomes "a\nb" with tabAndLineFeed
    // and "ab" with none.
    bool spared = keep == KeptControls::tabAndLineFeed && (c == U'\t' || c == U'\n');
    if (spared || !isTerminalControl(c)) kept.append(view.substr(scalarStart, pos - scalarStart));
  }
  return kept;
}

// Tests isControl and not isTerminalControl, so text whose only special characters are
// bidirectional controls gives false here although withoutControls would change it.
bool hasControlCharacters(std::string_view text) {
  if (isPrintableASCII(text)) return false;
  std::string valid = repairUTF8(text);
  std::string_view view = valid;
  for (std::size_t pos = 0; pos < view.size();)
    if (isControl(nextScalar(view, pos))) return true;
  return false;
}

std::string lowercased(std::string_view text, std::string_view locale) {
  return toUTF8(toUnicode(text).toLower(caseLocaleFor(locale)));
}

// Bytes of multi-byte sequences lie outside A-Z, so the length stays the same and offsets found in
// the result also hold in `text`.
std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string uppercased(std::string_view text, std::string_view locale) {
  return toUTF8(toUnicode(text).toUpper(caseLocaleFor(locale)));
}

// Folding can change the length: "Straße" and "STRASSE" both fold to "strasse". Offsets in folded
// text therefore do not carry over to the original.
std::string caseFolded(std::string_view text) { return toUTF8(toUnicode(text).foldCase()); }

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
  // find would report an empty needle at offset 0, so the rule that it is never contained needs
  // its own test.
  if (needle.empty()) return false;
  return caseFolded(haystack).find(caseFolded(needle)) != std::string::npos;
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared normalizer, so it must not be deleted.
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return Text::repairUTF8(text);
  icu::UnicodeString out = normalizer->normalize(toUnicode(text), status);
  return U_FAILURE(status) ? Text::repairUTF8(text) : toUTF8(out);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(localeFor(locale), status));
  if (U_FAILURE(status)) return caseFolded(a).compare(caseFolded(b));
  // Secondary strength ignores case but still tells accents apart: "a" equals "A" and differs from
  // "ä".
  collator->setStrength(icu::Collator::SECONDARY);
  return collator->compare(toUnicode(a), toUnicode(b));
}

// Builds one collator for the whole sort, where calling localizedCaseInsensitiveCompare would
// build one per comparison. The sort is stable, so texts that differ only in case keep their given
// order.
void sortLocalizedCaseInsensitive(std::vector<std::string>& texts, std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(localeFor(locale), status));
  if (U_FAILURE(status)) {
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return caseFolded(a) < caseFolded(b); });
    return;
  }
  collator->setStrength(icu::Collator::SECONDARY);
  std::stable_sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
    return collator->compare(toUnicode(a), toUnicode(b)) < 0;
  });
}

// A null `collator` means that ICU had none to give, and compare then orders by bytes alone.
struct StandardOrder::Impl {
  std::unique_ptr<icu::Collator> collator;
};

StandardOrder::StandardOrder(std::string_view locale) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  impl_->collator.reset(icu::Collator::createInstance(localeFor(locale), status));
  if (U_FAILURE(status)) {
    impl_->collator.reset();
    return;
  }
  impl_->collator->setStrength(icu::Collator::SECONDARY);
  // Digit runs are compared as numbers, so 2 sorts before 10 although the character "1" sorts
  // before "2".
  impl_->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

// Defined here because unique_ptr can only delete Impl where the type is complete, and the header
// merely declares it.
StandardOrder::~StandardOrder() = default;

int StandardOrder::compare(std::string_view a, std::string_view b) const {
  if (impl_->collator) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result =
        impl_->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                     icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // A tie or a failed comparison falls through to the bytes. "A" and "a" tie in the collator,
    // then 0x41 sorts before 0x61, so distinct texts never count as the same key in an ordered
    // container.
    if (U_SUCCESS(status) && result != UCOL_EQUAL) return result;
  }
  return a.compare(b);
}

std::string formatDate(std::chrono::sys_seconds time, std::string_view pattern, std::string_view locale,
                       std::string_view timeZone) {
  return formatWithPattern(time, toUnicode(pattern), localeFor(locale), timeZone);
}

std::string formatDateTemplate(std::chrono::sys_seconds time, std::string_view skeleton, std::string_view locale,
                               std::string_view timeZone) {
  // The same locale picks the pattern and formats with it, so field order and month or day names
  // agree.
  icu::Locale loc = localeFor(locale);
  return formatWithPattern(time, bestPattern(skeleton, loc), loc, timeZone);
}

// ICU's formatters may not share a zone between threads: each thread keeps its own.
std::unique_ptr<icu::TimeZone> hostTimeZone() {
  thread_local HostZoneSources detectedFrom;
  thread_local std::unique_ptr<icu::TimeZone> detected;
  // The sources are read before detection. If the zone changes in between, the older stamp is what
  // gets stored, and the next call sees a difference and detects again.
  HostZoneSources sources = hostZoneSources();
  if (!detected || sources != detectedFrom) {
    detected.reset(icu::TimeZone::detectHostTimeZone());
    detectedFrom = std::move(sources);
  }
  // The caller receives a clone it may own, as formatWithPattern needs for adoptTimeZone, while
  // the detected zone stays with the thread.
  return std::unique_ptr<icu::TimeZone>(detected->clone());
}

}  // namespace Text

// Copies of a Regex share this compiled pattern through a pointer to const. The state of a search
// lives in a matcher that each call creates for itself.
struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// A matcher over valid UTF-8 text; its indices are byte offsets into that text.
struct UTF8Matcher {
  // `utext` reads these bytes in place and `matcher` reads through `utext`, so the string must
  // neither change nor move while they exist. That is why copying is deleted.
  std::string text;
  UText* utext = nullptr;
  std::unique_ptr<icu::RegexMatcher> matcher;

  UTF8Matcher(const icu::RegexPattern& pattern, std::string_view input) : text(Text::repairUTF8(input)) {
    UErrorCode status = U_ZERO_ERROR;
    matcher.reset(pattern.matcher(status));
    if (U_FAILURE(status) || !matcher) throw std::runtime_error("cannot create a regular expression matcher");
    utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    matcher->reset(utext);
  }
  ~UTF8Matcher() {
    // The matcher refers to the UText, so it goes first.
    matcher.reset();
    utext_close(utext);
  }
  UTF8Matcher(const UTF8Matcher&) = delete;
  UTF8Matcher& operator=(const UTF8Matcher&) = delete;

  std::optional<Regex::Group> group(int32_t index) {
    UErrorCode status = U_ZERO_ERROR;
    int64_t begin = matcher->start64(index, status), end = matcher->end64(index, status);
    // ICU reports -1 for a group that took no part in the match, which becomes nullopt and stays
    // distinct from a group that matched empty text.
    if (U_FAILURE(status) || begin < 0) return std::nullopt;
    auto b = static_cast<std::size_t>(begin), e = static_cast<std::size_t>(end);
    return Regex::Group{b, e, text.substr(b, e - b)};
  }

  // Call only after a successful find. For "(a)|(b)" on "xb" it gives the range 1 to 2, with group
  // 1 absent and group 2 holding "b".
  Regex::Match current() {
    auto whole = group(0).value_or(Regex::Group{});
    Regex::Match match{whole.begin, whole.end, std::move(whole.text), {}};
    for (int32_t g = 1; g <= matcher->groupCount(); ++g) match.groups.push_back(group(g));
    return match;
  }
};

// Maps the public flags one by one, so the header need not expose ICU's values; bits it does not
// know are ignored.
uint32_t icuFlags(unsigned flags) {
  uint32_t out = 0;
  if (flags & Regex::caseInsensitive) out |= UREGEX_CASE_INSENSITIVE;
  if (flags & Regex::anchorsMatchLines) out |= UREGEX_MULTILINE;
  if (flags & Regex::dotMatchesLineSeparators) out |= UREGEX_DOTALL;
  if (flags & Regex::allowCommentsAndWhitespace) out |= UREGEX_COMMENTS;
  return out;
}

}  // namespace

Regex::Regex(std::string_view pattern, unsigned flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  auto impl = std::make_shared<Impl>();
  impl->pattern.reset(icu::RegexPattern::compile(toUnicode(pattern), icuFlags(flags), parseError, status));
  if (U_FAILURE(status) || !impl->pattern)
    throw std::invalid_argument("invalid regular expression: " + std::string(pattern));
  impl_ = std::move(impl);
}

std::optional<Regex> Regex::compile(std::string_view pattern, unsigned flags) {
  try {
    return Regex(pattern, flags);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Each find resumes after the previous match: "\d+" on "a12b3" gives the byte ranges 1 to 3 and 4
// to 5.
std::vector<Regex::Match> Regex::matches(std::string_view text) const {
  UTF8Matcher m(*impl_->pattern, text);
  std::vector<Match> found;
  while (m.matcher->find()) found.push_back(m.current());
  return found;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
  UTF8Matcher m(*impl_->pattern, text);
  if (!m.matcher->find()) return std::nullopt;
  return m.current();
}

bool Regex::contains(std::string_view text) const {
  UTF8Matcher m(*impl_->pattern, text);
  return m.matcher->find();
}

bool Regex::matchesWhole(std::string_view text) const {
  UTF8Matcher m(*impl_->pattern, text);
  UErrorCode status = U_ZERO_ERROR;
  // A match that ICU aborts with an error counts as no match.
  return m.matcher->matches(status) && U_SUCCESS(status);
}

std::string Regex::replace(std::string_view text, std::string_view replacement) const {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher keeps a reference to this string, so it has to be a named variable that outlives
  // the matcher. UTF-16 will do here because no offsets are handed out.
  icu::UnicodeString input = toUnicode(text);
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return Text::repairUTF8(text);
  icu::UnicodeString out = matcher->replaceAll(toUnicode(replacement), status);
  // A replacement that ICU rejects, for instance one naming a group the pattern lacks, leaves the
  // text unreplaced.
  return U_FAILURE(status) ? Text::repairUTF8(text) : toUTF8(out);
}

// The count depends on the pattern alone, so a matcher without input is enough; it is 0 when none
// can be created.
std::size_t Regex::groupCount() const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(status));
  return matcher ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

}  // namespace murvo
