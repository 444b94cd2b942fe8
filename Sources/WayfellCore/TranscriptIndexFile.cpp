#include "WayfellCore/TranscriptIndexFile.hpp"

#include <fmt/format.h>
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Base/Base64.hpp"
#include "Base/Dates.hpp"
#include "Base/Text.hpp"

namespace murvo {

namespace {

using std::chrono::sys_seconds;

// Appends the compact JSON of index values to a text: written directly, because a run saves the index
// every 15 transcripts and its encoding must stay cheap as the index grows.
class EntryWriter {
 public:
  explicit EntryWriter(std::string& out) : out_(out) {}

  // "key":value of a map entry.
  template <class T>
  void entry(const std::pair<const std::string, T>& element) {
    string(element.first);
    out_ += ':';
    value(element.second);
  }

  // A JSON string; text that is not UTF-8 is repaired first.
  void string(std::string_view text) {
    // One branch-free pass over the common case: ASCII text that needs no escape.
    unsigned high = 0, special = 0;
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      high |= c & 0x80u;
      special += (c < 0x20) | (c == '"') | (c == '\\');
    }
    if (high && !Text::isValidUTF8(text)) return string(Text::repairUTF8(text));
    out_ += '"';
    if (special == 0) {
      out_.append(text);
      out_ += '"';
      return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(text.data() + start, i - start);
      start = i + 1;
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          out_ += fmt::format("\\u{:04x}", c);
      }
    }
    out_.append(text.data() + start, text.size() - start);
    out_ += '"';
  }

 private:
  void value(const TranscriptFileState& state) {
    key("size", '{');
    number(state.size);
    key("offset");
    number(state.offset);
    if (state.lastEvent) {
      key("lastEvent");
      date(*state.lastEvent);
    }
    if (state.lastMessageId) {
      key("lastMessageId");
      string(*state.lastMessageId);
    }
    out_ += '}';
  }

  void value(const ProjectDayStat& stat) {
    key("path", '{');
    string(stat.path);
    key("name");
    string(stat.name);
    key("minuteBits");
    string(Base64::encode({reinterpret_cast<const char*>(stat.minuteBits.data()), stat.minuteBits.size()}));
    for (auto [name, value] : {std::pair{"prompts", stat.prompts},
                               {"inputTokens", stat.inputTokens},
                               {"outputTokens", stat.outputTokens},
                               {"cacheRead", stat.cacheRead},
                               {"cacheCreate", stat.cacheCreate}}) {
      key(name);
      number(value);
    }
    key("byModel");
    map(stat.byModel, [this](const std::string&, std::int64_t count) { number(count); });
    key("sessions");
    out_ += '[';
    for (std::size_t i = 0; i < stat.sessions.size(); ++i) {
      if (i > 0) out_ += ',';
      string(stat.sessions[i]);
    }
    out_ += "]}";
  }

  void value(const SessionStat& stat) {
    key("sessionId", '{');
    string(stat.sessionId);
    key("path");
    string(stat.path);
    key("name");
    string(stat.name);
    if (stat.title) {
      key("title");
      string(*stat.title);
    }
    key("first");
    date(stat.first);
    key("last");
    date(stat.last);
    key("tokens");
    number(stat.tokens);
    key("outputTokens");
    number(stat.outputTokens);
    key("models");
    map(stat.models, [this](const std::string&, std::int64_t count) { number(count); });
    if (stat.costUSD && std::isfinite(*stat.costUSD)) {
      key("costUSD");
      out_ += fmt::format("{}", *stat.costUSD);
    }
    out_ += '}';
  }

  template <class T, class F>
  void map(const std::map<std::string, T>& values, F&& value) {
    out_ += '{';
    bool first = true;
    for (const auto& [name, element] : values) {
      if (!first) out_ += ',';
      first = false;
      string(name);
      out_ += ':';
      value(name, element);
    }
    out_ += '}';
  }

  // `name` is plain ASCII; `before` opens the object or separates from the previous field.
  void key(std::string_view name, char before = ',') {
    out_ += before;
    out_ += '"';
    out_ += name;
    out_ += "\":";
  }

  template <class T>
  void number(T value) {
    out_ += fmt::format_int(value).str();
  }

  void date(IndexTime time) { date(std::chrono::floor<std::chrono::seconds>(time)); }
  void date(sys_seconds time) {
    out_ += '"';
    out_ += Dates::toISO8601(time);
    out_ += '"';
  }

  std::string& out_;
};

// The file's three maps of entries, "files":{...},"days":{...},"sessions":{...}, given to `out` piece by piece
// (`out += text`); `entry(element)` gives one entry, "key":value, and `day(element)` the quoted key of a day and
// returns the day's entries. The texts given stay valid until the file is written.
template <class Out, class Files, class Days, class Sessions, class Entry, class Day>
void writeEntries(Out& out, const Files& files, const Days& days, const Sessions& sessions, Entry&& entry, Day&& day) {
  auto entries = [&](const auto& map) {
    out += "{";
    bool first = true;
    for (const auto& element : map) {
      if (!first) out += ",";
      first = false;
      entry(element);
    }
    out += "}";
  };
  out += "\"files\":";
  entries(files);
  out += ",\"days\":{";
  bool first = true;
  for (const auto& element : days) {
    if (!first) out += ",";
    first = false;
    const auto& dayEntries = day(element);
    out += ":";
    entries(dayEntries);
  }
  out += "},\"sessions\":";
  entries(sessions);
}

// The whole file's text: the maps of entries between the version and the time of the last whole run.
template <class Out, class Files, class Days, class Sessions, class Entry, class Day>
void writeIndex(Out& out, std::string_view version, std::string_view updatedAt, const Files& files, const Days& days,
                const Sessions& sessions, Entry&& entry, Day&& day) {
  out += "{\"version\":";
  out += version;
  out += ",";
  writeEntries(out, files, days, sessions, entry, day);
  out += ",\"updatedAt\":\"";
  out += updatedAt;
  out += "\"}";
}

// Takes the pieces of an encoding and compares them with a text instead of keeping them.
class EncodingMatcher {
 public:
  explicit EncodingMatcher(std::string_view text) : rest_(text) {}

  void operator+=(std::string_view piece) {
    matches_ = matches_ && rest_.starts_with(piece);
    if (matches_) rest_.remove_prefix(piece.size());
  }
  bool matches() const { return matches_; }
  bool matchedWhole() const { return matches_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool matches_ = true;
};

// Generous estimates of encodings' sizes: an encoding's text is reserved once, so that it is not copied again and
// again as it grows; room that is not written to costs no memory.
std::size_t estimatedBytes(std::size_t fileOrSessionEntries) { return 512 * fileOrSessionEntries; }
std::size_t estimatedBytes(const ProjectDayStat& stat) { return 1024 + 64 * stat.sessions.size(); }

// Reads the file form back with simdjson's DOM parser: the index is read at the start of every run, and
// a run that finds nothing to do is done in the time this takes. The rules are those of the program's
// other files: a missing key and null are the same, integers must be integral and fit, dates are whole
// seconds, unknown keys are passed over, of a key given twice the last counts.
class IndexReader {
 public:
  // `padded`: the text is followed by simdjson::SIMDJSON_PADDING readable bytes, so it need not be copied.
  static std::optional<TranscriptIndexData> read(std::string_view text, bool padded) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // Mostly the index alone, as the last save of a run leaves it.
    if (!parser.parse(text.data(), text.size(), !padded).get(root)) {
      try {
        return decodeIndex(object(root));
      } catch (const Undecodable&) {
        return std::nullopt;
      }
    }
    if (padded) return withChanges(parser, text);
    const simdjson::padded_string copy(text);
    return withChanges(parser, copy);
  }

 private:
  // The index, then the changes the saves of a run appended, each a document of its own.
  static std::optional<TranscriptIndexData> withChanges(simdjson::dom::parser& parser, std::string_view padded) {
    simdjson::dom::document_stream documents;
    const std::size_t batch = std::max(padded.size(), simdjson::dom::MINIMAL_BATCH_SIZE);
    if (parser.parse_many(padded.data(), padded.size(), batch).get(documents)) return std::nullopt;
    std::optional<TranscriptIndexData> index;
    for (auto document : documents) {
      simdjson::dom::element root;
      try {
        if (document.get(root)) throw Undecodable{};
        if (!index) index = decodeIndex(object(root));
        else merge(*index, changes(object(root)));
      } catch (const Undecodable&) {
        // The last of a run's changes may be cut short; the saves before it stand.
        break;
      }
    }
    return index;
  }

  // Appended changes replace the entries they hold.
  static void merge(TranscriptIndexData& index, TranscriptIndexData&& changes) {
    for (auto& [path, state] : changes.files) index.files.insert_or_assign(path, std::move(state));
    for (auto& [day, projects] : changes.days) {
      auto& stats = index.days[day];
      for (auto& [path, stat] : projects) stats.insert_or_assign(path, std::move(stat));
    }
    for (auto& [id, stat] : changes.sessions) index.sessions.insert_or_assign(id, std::move(stat));
  }

  using Element = simdjson::dom::element;
  using Object = simdjson::dom::object;
  using Type = simdjson::dom::element_type;

  struct Undecodable {};

  static TranscriptIndexData decodeIndex(Object value) {
    TranscriptIndexData index = changes(value);
    index.version = integer<int>(required(value, "version"));
    index.updatedAt = date(required(value, "updatedAt"));
    return index;
  }

  // The three maps of entries.
  static TranscriptIndexData changes(Object value) {
    TranscriptIndexData index;
    entries(required(value, "files"), index.files, fileState);
    for (auto [day, projects] : object(required(value, "days"))) {
      std::map<std::string, ProjectDayStat> stats;
      entries(projects, stats, dayStat);
      index.days.insert_or_assign(std::string(day), std::move(stats));
    }
    entries(required(value, "sessions"), index.sessions, sessionStat);
    return index;
  }

  static TranscriptFileState fileState(Object value) {
    TranscriptFileState state{integer<std::uint64_t>(required(value, "size")),
                              integer<std::uint64_t>(required(value, "offset"))};
    if (auto lastEvent = optional(value, "lastEvent")) state.lastEvent = IndexTime(date(*lastEvent));
    if (auto lastMessageId = optional(value, "lastMessageId")) state.lastMessageId = std::string(text(*lastMessageId));
    return state;
  }

  static ProjectDayStat dayStat(Object value) {
    ProjectDayStat stat(std::string(text(required(value, "path"))), std::string(text(required(value, "name"))));
    const auto bits = Base64::decode(text(required(value, "minuteBits")));
    if (!bits || bits->size() != ProjectDayStat::minuteBytes) throw Undecodable{};
    std::memcpy(stat.minuteBits.data(), bits->data(), stat.minuteBits.size());
    stat.prompts = integer<std::int64_t>(required(value, "prompts"));
    stat.inputTokens = integer<std::int64_t>(required(value, "inputTokens"));
    stat.outputTokens = integer<std::int64_t>(required(value, "outputTokens"));
    stat.cacheRead = integer<std::int64_t>(required(value, "cacheRead"));
    stat.cacheCreate = integer<std::int64_t>(required(value, "cacheCreate"));
    stat.byModel = counts(required(value, "byModel"));
    simdjson::dom::array sessions;
    if (required(value, "sessions").get(sessions)) throw Undecodable{};
    for (Element session : sessions) stat.sessions.emplace_back(text(session));
    return stat;
  }

  static SessionStat sessionStat(Object value) {
    SessionStat stat;
    stat.sessionId = text(required(value, "sessionId"));
    stat.path = text(required(value, "path"));
    stat.name = text(required(value, "name"));
    if (auto title = optional(value, "title")) stat.title = std::string(text(*title));
    stat.first = IndexTime(date(required(value, "first")));
    stat.last = IndexTime(date(required(value, "last")));
    stat.tokens = integer<std::int64_t>(required(value, "tokens"));
    stat.outputTokens = integer<std::int64_t>(required(value, "outputTokens"));
    stat.models = counts(required(value, "models"));
    if (auto cost = optional(value, "costUSD")) {
      double number = 0;
      if (cost->get(number) || !std::isfinite(number)) throw Undecodable{};
      stat.costUSD = number;
    }
    return stat;
  }

  template <class T, class Decode>
  static void entries(Element value, std::map<std::string, T>& out, Decode&& decode) {
    for (auto [key, element] : object(value)) out.insert_or_assign(std::string(key), decode(object(element)));
  }

  static std::map<std::string, std::int64_t> counts(Element value) {
    std::map<std::string, std::int64_t> out;
    for (auto [key, count] : object(value)) out.insert_or_assign(std::string(key), integer<std::int64_t>(count));
    return out;
  }

  static Object object(Element value) {
    Object out;
    if (value.get(out)) throw Undecodable{};
    return out;
  }

  static std::optional<Element> optional(Object object, std::string_view key) {
    std::optional<Element> value;
    for (auto field : object)
      if (field.key == key) value = field.value;
    if (value && value->is_null()) return std::nullopt;
    return value;
  }

  static Element required(Object object, std::string_view key) {
    auto value = optional(object, key);
    if (!value) throw Undecodable{};
    return *value;
  }

  static std::string_view text(Element value) {
    std::string_view out;
    if (value.get(out)) throw Undecodable{};
    return out;
  }

  static sys_seconds date(Element value) {
    auto date = Dates::parseISO8601(text(value));
    if (!date) throw Undecodable{};
    return *date;
  }

  template <class T>
  static T integer(Element value) {
    using Limits = std::numeric_limits<T>;
    if (value.type() == Type::INT64) {
      const std::int64_t number = value.get_int64().value_unsafe();
      if (std::cmp_greater_equal(number, Limits::min()) && std::cmp_less_equal(number, Limits::max()))
        return static_cast<T>(number);
    } else if (value.type() == Type::UINT64) {
      const std::uint64_t number = value.get_uint64().value_unsafe();
      if (std::cmp_less_equal(number, Limits::max())) return static_cast<T>(number);
    }
    throw Undecodable{};
  }
};

}  // namespace

std::string TranscriptIndex::encode(const TranscriptIndexData& index) {
  std::size_t estimate = 4096 + estimatedBytes(index.files.size() + index.sessions.size());
  for (const auto& [day, projects] : index.days)
    for (const auto& [path, stat] : projects) estimate += estimatedBytes(stat);
  std::string out;
  out.reserve(estimate);
  EntryWriter writer(out);
  writeIndex(
      out, fmt::format_int(index.version).str(), Dates::toISO8601(index.updatedAt), index.files, index.days,
      index.sessions, [&](const auto& entry) { writer.entry(entry); },
      [&](const auto& day) -> const auto& {
        writer.string(day.first);
        return day.second;
      });
  return out;
}

void TranscriptIndex::encodeChanges(const IndexChanges& changes, std::string& out) {
  // Keys in order, as in the whole index: runs that make the same changes append the same text.
  auto byKey = [](const auto* a, const auto* b) { return a->first < b->first; };
  std::vector<const TranscriptFileEntry*> files(changes.files.begin(), changes.files.end());
  std::ranges::sort(files, byKey);
  std::map<std::string_view, std::vector<const DayEntry*>> days;
  for (const auto& [entry, day] : changes.days) days[*day].push_back(entry);
  for (auto& [day, entries] : days) std::ranges::sort(entries, byKey);
  std::vector<const SessionEntry*> sessions(changes.sessions.begin(), changes.sessions.end());
  std::ranges::sort(sessions, byKey);
  std::size_t estimate = 256 + estimatedBytes(files.size() + sessions.size());
  for (const auto& [entry, day] : changes.days) estimate += estimatedBytes(entry->second);
  out.clear();
  out.reserve(estimate);
  out += "\n{";
  EntryWriter writer(out);
  writeEntries(
      out, files, days, sessions, [&](const auto* entry) { writer.entry(*entry); },
      [&](const auto& day) -> const auto& {
        writer.string(day.first);
        return day.second;
      });
  out += "}";
}

std::optional<std::string_view> encodedHead(std::string_view text, const TranscriptIndexData& index) {
  // Entry by entry through one reused buffer: the whole encoding is never held.
  EncodingMatcher matcher(text);
  std::string scratch;
  auto compare = [&](auto&& encode) {
    if (!matcher.matches()) return;
    scratch.clear();
    EntryWriter writer(scratch);
    encode(writer);
    matcher += scratch;
  };
  const std::string updatedAt = Dates::toISO8601(index.updatedAt);
  writeIndex(
      matcher, fmt::format_int(index.version).str(), updatedAt, index.files, index.days, index.sessions,
      [&](const auto& entry) { compare([&](EntryWriter& writer) { writer.entry(entry); }); },
      [&](const auto& day) -> const auto& {
        compare([&](EntryWriter& writer) { writer.string(day.first); });
        return day.second;
      });
  if (!matcher.matchedWhole()) return std::nullopt;
  return text.substr(0, text.size() - updatedAt.size() - std::string_view("\"}").size());
}

std::optional<TranscriptIndexData> TranscriptIndex::decode(std::string_view text) {
  return IndexReader::read(text, false);
}

std::optional<TranscriptIndexData> decodePadded(std::string_view text) { return IndexReader::read(text, true); }

// ---- IndexSaves ----

IndexSaves::IndexSaves(std::filesystem::path file, Write write) : file_(std::move(file)), write_(std::move(write)) {}

IndexSaves::~IndexSaves() { closeFile(); }

void IndexSaves::save(const TranscriptIndexData& index, const IndexChanges& changes, AtomicFile::Sync sync) {
  // Appended only to the file this run wrote last, and only while it is the index file: after a save that
  // failed, or once another run has replaced the file, the next save writes the whole index again.
  if (fd_ < 0 || sync == AtomicFile::Sync::durable) {
    closeFile();
    fd_ = write_(TranscriptIndex::encode(index), sync);
  } else {
    TranscriptIndex::encodeChanges(changes, changesText_);
    if (!AtomicFile::appendIfStillAt(fd_, file_, changesText_)) closeFile();
  }
}

void IndexSaves::closeFile() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace murvo
