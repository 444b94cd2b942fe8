#include "WayfellCore/TranscriptIndex.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Base/AtomicFile.hpp"
#include "Base/Base64.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/TranscriptLines.hpp"

namespace murvo {

namespace {

using std::chrono::sys_seconds;
namespace fs = std::filesystem;

using Counts = std::map<std::string, std::int64_t>;

IndexTime decodeTime(const Json& value) { return IndexTime(JSONIO::decodeAs<sys_seconds>(value)); }

// A required field looked at in place: a copy of a value from the file would recurse as deep as the
// value is nested, so an edited file could exhaust the stack.
const Json& requiredValue(const Json& object, std::string_view key) {
  auto it = JSONIO::object(object).find(key);
  if (it == object.end() || it->is_null()) throw JSONIO::DecodeError("missing key " + std::string(key));
  return *it;
}

std::optional<IndexTime> optionalTime(const Json& value, std::string_view key) {
  auto date = JSONIO::optionalField<sys_seconds>(value, key);
  if (!date) return std::nullopt;
  return IndexTime(*date);
}

std::array<std::uint8_t, ProjectDayStat::minuteBytes> decodeMinuteBits(const Json& value) {
  auto bytes = Base64::decode(JSONIO::decodeAs<std::string>(value));
  if (!bytes || bytes->size() != ProjectDayStat::minuteBytes)
    throw JSONIO::DecodeError("minuteBits must hold 180 bytes");
  std::array<std::uint8_t, ProjectDayStat::minuteBytes> bits{};
  std::memcpy(bits.data(), bytes->data(), bits.size());
  return bits;
}

// The compact file form, written directly: the index is saved every 15 transcripts of a run, so its
// encoding must stay cheap as it grows. Keys come out sorted, as the maps hold them.
class IndexWriter {
 public:
  IndexWriter() = default;
  // Reuses the entries of `fragments` that `changes` does not name, and keeps the new ones there.
  IndexWriter(IndexFragments& fragments, const IndexChanges& changes) : fragments_(&fragments), changes_(&changes) {}

  std::string take() { return std::move(out_); }

  void index(const TranscriptIndexData& index) {
    if (fragments_) out_.reserve(fragments_->lastSize + 4096);
    out_ += "{\"version\":";
    number(index.version);
    out_ += ",\"files\":";
    entries(index.files, [this](const TranscriptFileState& state) { file(state); });
    out_ += ",\"days\":";
    map(index.days, [this](const std::string&, const auto& projects) {
      entries(projects, [this](const ProjectDayStat& stat) { day(stat); });
    });
    out_ += ",\"sessions\":";
    entries(index.sessions, [this](const SessionStat& stat) { session(stat); });
    out_ += ",\"updatedAt\":";
    date(index.updatedAt);
    out_ += '}';
    if (fragments_) fragments_->lastSize = out_.size();
  }

 private:
  std::string out_;
  IndexFragments* fragments_ = nullptr;
  const IndexChanges* changes_ = nullptr;

  // A map of index entries: each key with its value comes from the fragments when the run did not
  // change the entry since the last save, else it is encoded (and kept).
  template <class T, class F>
  void entries(const std::map<std::string, T>& values, F&& value) {
    out_ += '{';
    bool first = true;
    for (const auto& [name, element] : values) {
      if (!first) out_ += ',';
      first = false;
      if (fragments_ && !changes_->count(&element)) {
        if (auto it = fragments_->entries.find(&element); it != fragments_->entries.end()) {
          out_ += it->second;
          continue;
        }
      }
      const std::size_t start = out_.size();
      string(name);
      out_ += ':';
      value(element);
      if (fragments_) fragments_->entries.insert_or_assign(&element, out_.substr(start));
    }
    out_ += '}';
  }

  void file(const TranscriptFileState& state) {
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

  void day(const ProjectDayStat& stat) {
    key("path", '{');
    string(stat.path);
    key("name");
    string(stat.name);
    key("minuteBits");
    string(Base64::encode({reinterpret_cast<const char*>(stat.minuteBits.data()), stat.minuteBits.size()}));
    for (auto [name, value] : {std::pair{"prompts", stat.prompts}, {"inputTokens", stat.inputTokens},
                               {"outputTokens", stat.outputTokens}, {"cacheRead", stat.cacheRead},
                               {"cacheCreate", stat.cacheCreate}})
    {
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

  void session(const SessionStat& stat) {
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
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: out_ += fmt::format("\\u{:04x}", c);
      }
    }
    out_.append(text.data() + start, text.size() - start);
    out_ += '"';
  }
};

}  // namespace

// ---- TranscriptFileState ----

TranscriptFileState TranscriptFileState::fromJSON(const Json& value) {
  return TranscriptFileState{JSONIO::requiredField<std::uint64_t>(value, "size"),
                             JSONIO::requiredField<std::uint64_t>(value, "offset"), optionalTime(value, "lastEvent"),
                             JSONIO::optionalField<std::string>(value, "lastMessageId")};
}

// ---- ProjectDayStat ----

void ProjectDayStat::setMinute(int minute) {
  if (minute >= 0 && minute < 1440) minuteBits[minute / 8] |= static_cast<std::uint8_t>(1u << (minute % 8));
}

bool ProjectDayStat::isMinuteSet(int minute) const {
  return minute >= 0 && minute < 1440 && (minuteBits[minute / 8] >> (minute % 8)) & 1u;
}

int ProjectDayStat::activeMinutes() const {
  int count = 0;
  for (auto byte : minuteBits) count += std::popcount(byte);
  return count;
}

std::int64_t ProjectDayStat::totalTokens() const {
  std::int64_t total = 0;
  for (auto count : {inputTokens, outputTokens, cacheRead, cacheCreate}) addSaturating(total, count);
  return total;
}

ProjectDayStat ProjectDayStat::fromJSON(const Json& value) {
  ProjectDayStat stat(JSONIO::requiredField<std::string>(value, "path"), JSONIO::requiredField<std::string>(value, "name"));
  stat.minuteBits = decodeMinuteBits(requiredValue(value, "minuteBits"));
  stat.prompts = JSONIO::requiredField<std::int64_t>(value, "prompts");
  stat.inputTokens = JSONIO::requiredField<std::int64_t>(value, "inputTokens");
  stat.outputTokens = JSONIO::requiredField<std::int64_t>(value, "outputTokens");
  stat.cacheRead = JSONIO::requiredField<std::int64_t>(value, "cacheRead");
  stat.cacheCreate = JSONIO::requiredField<std::int64_t>(value, "cacheCreate");
  stat.byModel = JSONIO::requiredField<Counts>(value, "byModel");
  stat.sessions = JSONIO::requiredField<std::vector<std::string>>(value, "sessions");
  return stat;
}

// ---- SessionStat ----

SessionStat SessionStat::fromJSON(const Json& value) {
  SessionStat stat;
  stat.sessionId = JSONIO::requiredField<std::string>(value, "sessionId");
  stat.path = JSONIO::requiredField<std::string>(value, "path");
  stat.name = JSONIO::requiredField<std::string>(value, "name");
  stat.title = JSONIO::optionalField<std::string>(value, "title");
  stat.first = decodeTime(requiredValue(value, "first"));
  stat.last = decodeTime(requiredValue(value, "last"));
  stat.tokens = JSONIO::requiredField<std::int64_t>(value, "tokens");
  stat.outputTokens = JSONIO::requiredField<std::int64_t>(value, "outputTokens");
  stat.models = JSONIO::requiredField<Counts>(value, "models");
  stat.costUSD = JSONIO::optionalField<double>(value, "costUSD");
  return stat;
}

// ---- TranscriptIndexData ----

sys_seconds TranscriptIndexData::distantPast() {
  return std::chrono::sys_days(std::chrono::year(1) / 1 / 1);
}

int TranscriptIndexData::activeMinutes(std::string_view day) const {
  auto it = days.find(std::string(day));
  if (it == days.end()) return 0;
  std::array<std::uint8_t, ProjectDayStat::minuteBytes> all{};
  for (const auto& [path, stat] : it->second)
    for (std::size_t i = 0; i < all.size(); ++i) all[i] |= stat.minuteBits[i];
  int count = 0;
  for (auto byte : all) count += std::popcount(byte);
  return count;
}

TranscriptIndexData TranscriptIndexData::fromJSON(const Json& value) {
  TranscriptIndexData index;
  index.version = JSONIO::requiredField<int>(value, "version");
  index.files = JSONIO::requiredField<std::map<std::string, TranscriptFileState>>(value, "files");
  index.days = JSONIO::requiredField<std::map<std::string, std::map<std::string, ProjectDayStat>>>(value, "days");
  index.sessions = JSONIO::requiredField<std::map<std::string, SessionStat>>(value, "sessions");
  index.updatedAt = JSONIO::requiredField<sys_seconds>(value, "updatedAt");
  return index;
}

// ---- TranscriptIndex ----

namespace TranscriptIndex {

namespace {

struct Transcript {
  std::string path;
  std::uint64_t size = 0;
};

// Every "*.jsonl" below Claude Code's projects folder, in the order of the walk.
std::vector<Transcript> listTranscripts() {
  std::vector<Transcript> list;
  std::error_code ec;
  fs::recursive_directory_iterator it(Paths::claudeProjects(), fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    // A path that is not UTF-8 cannot be stored as a key of the index file: its read state would be
    // lost at every save and the transcript counted again at every run.
    if (path.extension() != ".jsonl" || !Text::isValidUTF8(path.native())) continue;
    std::error_code sizeError;
    const bool regular = it->is_regular_file(sizeError);
    const auto size = regular ? it->file_size(sizeError) : 0;
    list.push_back({path.string(), sizeError ? 0 : size});
  }
  return list;
}

void write(const std::string& encoded, AtomicFile::Sync sync = AtomicFile::Sync::durable) {
  Paths::ensureDirs();
  try {
    AtomicFile::write(url(), encoded, AtomicFile::privateMode, sync);
  } catch (const std::exception&) {
  }
}

}  // namespace

fs::path url() { return Paths::base() / "transcript-index.json"; }

std::string encode(const TranscriptIndexData& index) {
  IndexWriter writer;
  writer.index(index);
  return writer.take();
}

std::optional<TranscriptIndexData> load() { return JSONIO::read<TranscriptIndexData>(url()); }

void save(const TranscriptIndexData& index) { write(encode(index)); }

std::string dayKey(sys_seconds date) {
  LocalClock clock;
  return LocalClock::dayKey(clock.at(date.time_since_epoch().count()).day);
}

std::optional<sys_seconds> dayStart(std::string_view key) {
  int year = 0, month = 0, day = 0;
  char tail = 0;
  const std::string text(key);
  if (key.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!date.ok() || LocalClock::dayKey(std::chrono::sys_days(date).time_since_epoch().count()) != key)
    return std::nullopt;
  return Dates::fromLocalTime(year, month, day);
}

TranscriptIndexData update(const std::vector<std::string>& roots, const std::function<void(double)>& progress) {
  TranscriptIndexData index = load().value_or(TranscriptIndexData{});
  struct Selected {
    const Transcript* transcript;
    std::uint64_t start;  // offset the reading starts from
  };
  const auto transcripts = listTranscripts();
  std::vector<Selected> selected;
  std::uint64_t total = 0;
  for (const auto& transcript : transcripts) {
    auto it = index.files.find(transcript.path);
    if (it == index.files.end()) {
      if (transcript.size == 0) continue;
    } else if (it->second.offset > transcript.size) {
      // Rewritten or truncated since the last run: read again from the start.
      it->second = TranscriptFileState{};
    } else if (it->second.offset == transcript.size) {
      continue;
    }
    const std::uint64_t start = it == index.files.end() ? 0 : it->second.offset;
    selected.push_back({&transcript, start});
    total += transcript.size - start;
  }

  LineProcessor processor(roots);
  // The saves of a run encode again only what changed since the previous save.
  IndexFragments fragments;
  auto encodeChanges = [&] {
    const IndexChanges changes = processor.takeChanges();
    IndexWriter writer(fragments, changes);
    writer.index(index);
    return writer.take();
  };
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const auto& [transcript, start] = selected[i];
    TranscriptFileState state = index.files.count(transcript->path) ? index.files[transcript->path] : TranscriptFileState{};
    processor.process(transcript->path, state, index);
    state.size = transcript->size;
    done += state.offset - start;
    auto& stored = index.files[transcript->path];
    stored = std::move(state);
    processor.fileChanged(stored);
    if (progress) progress(static_cast<double>(done) / static_cast<double>(std::max<std::uint64_t>(total, 1)));
    // Intermediate saves only bound the work an interruption loses; the final save is the durable one.
    if (i % 15 == 14) write(encodeChanges(), AtomicFile::Sync::none);
  }
  index.updatedAt = currentTime();
  write(encodeChanges());
  if (progress) progress(1.0);
  return index;
}

}  // namespace TranscriptIndex

}  // namespace murvo
