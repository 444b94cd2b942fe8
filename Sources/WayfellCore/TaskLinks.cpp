/*
 * Turns status text into plain text, link and code segments, and turns links back into labels, ids
 * and URLs. A parse first asks the shared cache; on a miss, compute runs one compiled pattern over
 * the repaired text, segmentFor decides what each match becomes, and resolve checks a target
 * against the URL rules or the file system. SegmentBuilder collects the pieces in text order, and
 * a match that yields no segment stays in the surrounding plain text. The compiled pattern and the
 * cache are function-local statics, built on first use and kept for the whole process.
 */
#include "WayfellCore/TaskLinks.hpp"

#include <cctype>
#include <filesystem>
#include <set>

#include "Base/Text.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace TaskLinkParser {

std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text, so "%4" at the end is refused. This check also
    // guarantees that the stoi below gets two hex digits and cannot throw.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  // Checked on the whole result, since one character may be spread over several escapes: "%C3%BC"
  // is valid only once both bytes are joined.
  if (!Text::isValidUTF8(out)) return std::nullopt;
  return out;
}

// Works byte by byte, high half first: a space (0x20) becomes "%20". "%" is not in the kept set,
// so a literal one becomes "%25" and percentDecoded gives back the original path.
std::string percentEncodedPath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) ||
        std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace TaskLinkParser

namespace {

// Markdown link, code span, web address, absolute path (with the Linux roots), relative file name.
constexpr const char* linkPattern =
    "\\[([^\\]\\n]+)\\]\\(([^)\\n]+)\\)"
    "|`([^`\\n]+)`"
    "|((?:https?://|mailto:)[^\\s<>\\[\\]\"'`]+)"
    "|(?<![\\w/.~-])((?:~|/(?:Volumes|Users|Applications|private|opt|tmp|home|root|srv|mnt|media|var))"
    "/[^\\s,;\"'`()\\[\\]]+)"
    "|(?<![\\w/.~-])((?:[\\w.-]+/)*[\\w-][\\w.-]*\\.(?:md|txt|pdf|json|jsonl|csv|xlsx|docx|pptx|html|css|js|ts|php|"
    "py|swift|sh|png|jpe?g|svg|webp|zip|sql|log))(?![\\w/])";

// The static is initialized once even when several threads arrive together, so prepare and a first
// parse may overlap.
const Regex& compiledLinkPattern() {
  static const Regex pattern(linkPattern);
  return pattern;
}

// Replaces byte for byte and keeps the length, so a position found in the lowered copy is also
// valid in the original. resolve relies on this when it tests the copy but cuts the target.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool hasWebScheme(std::string_view target) {
  auto low = lowered(target.substr(0, 8));
  return startsWith(low, "http://") || startsWith(low, "https://") || startsWith(low, "mailto:");
}

// Characters a URL may hold as written: RFC 3986's unreserved and reserved sets, "%" escapes and any
// non-ASCII byte (taken as an IRI character).
bool isURLCharacter(unsigned char c) {
  if (c >= 0x80 || std::isalnum(c)) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

struct ParsedURL {
  std::string host;  // empty when the URL has no authority
  std::string path;  // as written, still percent-encoded
};

std::optional<ParsedURL> parseURL(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = text[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (!isURLCharacter(c)) return std::nullopt;
    if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                     !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
      return std::nullopt;
  }
  ParsedURL url;
  auto rest = text.substr(colon + 1);
  if (startsWith(rest, "//")) {
    rest.remove_prefix(2);
    auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    auto authority = rest.substr(0, authorityEnd);
    // The user part goes first, because it may itself contain a colon that the port search below
    // would otherwise stop at.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host contains colons of its own, so it is cut at "]" and not at the first
    // colon.
    if (startsWith(authority, "[")) {
      authority = authority.substr(0, authority.find(']') + 1);
    } else if (auto port = authority.find(':'); port != std::string_view::npos) {
      authority = authority.substr(0, port);
    }
    url.host = authority;
    rest.remove_prefix(authorityEnd);
  }
  url.path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  return url;
}

using TaskLinkParser::percentDecoded;
using TaskLinkParser::percentEncodedPath;

// "." and ".." components and redundant separators resolved, no trailing "/".
std::string standardized(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // "<=" lets the last component through: its end is the text's size, which moves start one past
  // it and ends the loop.
  while (start <= path.size()) {
    auto end = std::min(path.find('/', start), path.size());
    auto part = path.substr(start, end - start);
    // At the root there is nothing to drop, so "/../a" becomes "/a". The work is on the text
    // alone; symbolic links are not followed.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Web targets only have to parse; everything else is treated as a path and looked up. With
// `strict`, a path that is not found gives no link, while without it the link is kept with the
// kind missing. None is also returned for other schemes and for a relative path without a base.
std::optional<TaskLink> resolve(const std::string& target, const std::optional<std::string>& label,
                                const std::optional<std::string>& base, bool strict) {
  if (hasWebScheme(target)) {
    if (!parseURL(target)) return std::nullopt;
    return TaskLink{label ? *label : TaskLinkParser::webLabel(target), target, TaskLink::Kind::web};
  }
  auto low = lowered(target);
  auto schemeEnd = low.find(':');
  // A colon counts as the end of a scheme only when a letter starts the text and nothing but
  // scheme characters precede it. "/a:b" is therefore still a path.
  bool hasScheme = schemeEnd != std::string::npos && std::isalpha(static_cast<unsigned char>(low[0])) &&
                   low.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") == schemeEnd;
  if (hasScheme && !startsWith(low, "file:")) return std::nullopt;

  std::string path = target;
  if (startsWith(low, "file://")) {
    auto url = parseURL(target);
    path = url ? url->path : target.substr(7);
  }
  // A path with a malformed escape keeps its written form, so a file named "50%.md" can still be
  // found.
  if (auto decoded = percentDecoded(path)) path = *decoded;
  path = ProjectResolver::normalize(path);  // expands "~" and "~user" to the real home folders
  // Tested after normalize, since a path starting with "~" is absolute only once expanded.
  if (!startsWith(path, "/")) {
    if (!base) return std::nullopt;
    path = *base + "/" + path;
  }
  path = standardized(path);

  std::error_code error;
  auto status = std::filesystem::status(path, error);
  TaskLink::Kind kind = TaskLink::Kind::missing;
  if (!error && std::filesystem::exists(status))
    kind = std::filesystem::is_directory(status) ? TaskLink::Kind::folder : TaskLink::Kind::file;
  else if (strict) return std::nullopt;
  return TaskLink{label ? *label : Paths::lastComponent(path), path, kind};
}

// Neighbouring text pieces are merged into one segment and empty ones dropped. finish moves the
// segments out, so it is the last call on a builder.
class SegmentBuilder {
 public:
  void addText(std::string text) {
    if (text.empty()) return;
    if (!segments_.empty() && segments_.back().kind == LinkedText::Segment::Kind::text) segments_.back().text += text;
    else segments_.push_back(LinkedText::Segment::plainText(std::move(text)));
  }
  void add(LinkedText::Segment segment) {
    if (segment.kind == LinkedText::Segment::Kind::text) addText(std::move(segment.text));
    else segments_.push_back(std::move(segment));
  }
  LinkedText finish() { return LinkedText{std::move(segments_)}; }

 private:
  std::vector<LinkedText::Segment> segments_;
};

// The segment for one match; none when the match is ignored. `length` may shrink by trailing punctuation.
std::optional<LinkedText::Segment> segmentFor(const Regex::Match& match, size_t& length,
                                              const std::optional<std::string>& base) {
  // Pattern groups count from 1, while the vector holds the first one at index 0.
  auto group = [&](size_t n) -> const std::optional<Regex::Group>& { return match.groups[n - 1]; };
  // The bracketed label was chosen by the writer, so a target that is not found still gives a
  // missing link; if no link can be made, only the label remains as text.
  if (auto& label = group(1)) {
    if (auto link = resolve(Text::trimWhitespace(group(2)->text), label->text, base, false))
      return LinkedText::Segment::linkTo(*link);
    return LinkedText::Segment::plainText(label->text);
  }
  // A code span becomes a link only if it names an existing path or a web address. One with a
  // space is taken as a command without a look at the file system.
  if (auto& code = group(3)) {
    if (code->text.find(' ') == std::string::npos)
      if (auto link = resolve(code->text, code->text, base, true)) return LinkedText::Segment::linkTo(*link);
    return LinkedText::Segment::code(code->text);
  }
  for (size_t n : {4, 5, 6}) {
    if (!group(n)) continue;
    std::string candidate = group(n)->text;
    while (!candidate.empty() && std::string_view(".,;:!?)").find(candidate.back()) != std::string_view::npos) {
      candidate.pop_back();
      --length;
    }
    if (auto link = resolve(candidate, std::nullopt, base, n != 4)) return LinkedText::Segment::linkTo(*link);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// These names are part of TaskLink::id, so changing one changes the ids and the hashes built from
// them.
std::string_view toString(TaskLink::Kind kind) {
  switch (kind) {
    case TaskLink::Kind::web:
      return "web";
    case TaskLink::Kind::file:
      return "file";
    case TaskLink::Kind::folder:
      return "folder";
    case TaskLink::Kind::missing:
      return "missing";
    case TaskLink::Kind::command:
      return "command";
  }
  return "web";
}

std::string TaskLink::id() const { return std::string(toString(kind)) + "|" + target; }

std::optional<std::string> TaskLink::url() const {
  switch (kind) {
    case Kind::web:
      return parseURL(target) ? std::optional(target) : std::nullopt;
    case Kind::command:
      return std::nullopt;
    default:
      return "file://" + percentEncodedPath(target);
  }
}

std::string LinkedText::plain() const {
  std::string out;
  for (auto& segment : segments) out += segment.kind == Segment::Kind::link ? segment.link.label : segment.text;
  return out;
}

std::vector<TaskLink> LinkedText::links() const {
  std::vector<TaskLink> out;
  std::set<std::string> seen;
  for (auto& segment : segments) {
    if (segment.kind == Segment::Kind::text) continue;
    TaskLink link = segment.kind == Segment::Kind::link ? segment.link
                                                        : TaskLink{segment.text, segment.text, TaskLink::Kind::command};
    // For repeated ids the first link wins, along with its label.
    if (seen.insert(link.id()).second) out.push_back(std::move(link));
  }
  return out;
}

LinkedText ParseCache::value(std::string_view text, const std::optional<std::string>& base,
                             const std::function<LinkedText()>& make, Clock::time_point now) {
  // The base belongs to the key because the same relative name can resolve differently in another
  // folder.
  std::string key = base.value_or("") + '\x01' + std::string(text);
  {
    std::lock_guard guard(lock_);
    if (auto found = entries_.find(key); found != entries_.end() && now - found->second.first < lifetime)
      return found->second.second;
  }
  // Runs without the lock, so two threads may compute the same text at once; the later store
  // replaces the earlier. The entry's age counts from `now`, taken before the computation.
  LinkedText value = make();
  std::lock_guard guard(lock_);
  // Tested before the insert, so the map can reach 401 entries; the next store then empties it and
  // begins again with one.
  if (entries_.size() > maxEntries) entries_.clear();
  entries_.insert_or_assign(std::move(key), std::pair(now, value));
  return value;
}

namespace TaskLinkParser {

LinkedText compute(std::string_view text, const std::optional<std::string>& base) {
  SegmentBuilder builder;
  size_t cursor = 0;
  // Offsets refer to the text as searched; invalid UTF-8 is repaired first.
  std::string searched = Text::repairUTF8(text);
  for (auto& match : compiledLinkPattern().matches(searched)) {
    size_t length = match.end - match.begin;
    auto segment = segmentFor(match, length, base);
    // The cursor stays put for an ignored match, so its characters go into the next plain text
    // piece.
    if (!segment) continue;
    if (cursor < match.begin) builder.addText(searched.substr(cursor, match.begin - cursor));
    builder.add(std::move(*segment));
    cursor = match.begin + length;
  }
  builder.addText(searched.substr(cursor));
  return builder.finish();
}

void prepare() { compiledLinkPattern(); }

LinkedText parse(std::string_view text, const std::optional<std::string>& base) {
  static ParseCache cache;
  return cache.value(text, base, [&] { return compute(text, base); });
}

std::string plain(std::string_view text, const std::optional<std::string>& base) {
  // Skips the pattern and the file system for texts without markup. Any other text is parsed in
  // full, so a bare address in it also shows as its short label.
  if (text.find_first_of("[`") == std::string_view::npos) return std::string(text);
  return parse(text, base).plain();
}

std::string webLabel(std::string_view address) {
  auto url = parseURL(address);
  if (!url || url->host.empty()) return std::string(address);
  std::string label = startsWith(url->host, "www.") ? url->host.substr(4) : url->host;
  auto path = percentDecoded(url->path).value_or(url->path);
  if (startsWith(path, "/")) {
    // Without a second slash the count is huge and substr stops at the end, taking the whole rest.
    auto first = path.substr(1, path.find('/', 1) - 1);
    if (!first.empty()) label += "/" + first;
  }
  // Labels of up to 34 characters stay whole; longer ones are cut to 33 plus the ellipsis, which
  // again makes 34.
  if (Text::length(label) < 35) return label;
  return Text::prefix(label, 33) + "…";
}

}  // namespace TaskLinkParser
}  // namespace murvo
