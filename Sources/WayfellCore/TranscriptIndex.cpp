#include "WayfellCore/TranscriptIndex.hpp"

#include <bit>
#include <cstring>

#include "Base/AtomicFile.hpp"
#include "Base/Base64.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/TranscriptLines.hpp"

namespace murvo {

namespace {

using std::chrono::sys_seconds;
namespace fs = std::filesystem;

using Counts = std::map<std::string, std::int64_t>;

// Index times are written in whole seconds.
Json encodeTime(IndexTime time) { return JSONIO::encodeAs(std::chrono::floor<std::chrono::seconds>(time)); }

IndexTime decodeTime(const Json& value) { return IndexTime(JSONIO::decodeAs<sys_seconds>(value)); }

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

}  // namespace

// ---- TranscriptFileState ----

Json TranscriptFileState::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "size", size);
  JSONIO::put(out, "offset", offset);
  if (lastEvent) out["lastEvent"] = encodeTime(*lastEvent);
  JSONIO::put(out, "lastMessageId", lastMessageId);
  return out;
}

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

Json ProjectDayStat::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "path", path);
  JSONIO::put(out, "name", name);
  out["minuteBits"] = Base64::encode({reinterpret_cast<const char*>(minuteBits.data()), minuteBits.size()});
  JSONIO::put(out, "prompts", prompts);
  JSONIO::put(out, "inputTokens", inputTokens);
  JSONIO::put(out, "outputTokens", outputTokens);
  JSONIO::put(out, "cacheRead", cacheRead);
  JSONIO::put(out, "cacheCreate", cacheCreate);
  JSONIO::put(out, "byModel", byModel);
  JSONIO::put(out, "sessions", sessions);
  return out;
}

ProjectDayStat ProjectDayStat::fromJSON(const Json& value) {
  ProjectDayStat stat(JSONIO::requiredField<std::string>(value, "path"), JSONIO::requiredField<std::string>(value, "name"));
  stat.minuteBits = decodeMinuteBits(JSONIO::requiredField<Json>(value, "minuteBits"));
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

Json SessionStat::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "sessionId", sessionId);
  JSONIO::put(out, "path", path);
  JSONIO::put(out, "name", name);
  JSONIO::put(out, "title", title);
  out["first"] = encodeTime(first);
  out["last"] = encodeTime(last);
  JSONIO::put(out, "tokens", tokens);
  JSONIO::put(out, "outputTokens", outputTokens);
  JSONIO::put(out, "models", models);
  JSONIO::put(out, "costUSD", costUSD);
  return out;
}

SessionStat SessionStat::fromJSON(const Json& value) {
  SessionStat stat;
  stat.sessionId = JSONIO::requiredField<std::string>(value, "sessionId");
  stat.path = JSONIO::requiredField<std::string>(value, "path");
  stat.name = JSONIO::requiredField<std::string>(value, "name");
  stat.title = JSONIO::optionalField<std::string>(value, "title");
  stat.first = decodeTime(JSONIO::requiredField<Json>(value, "first"));
  stat.last = decodeTime(JSONIO::requiredField<Json>(value, "last"));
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

Json TranscriptIndexData::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "version", version);
  JSONIO::put(out, "files", files);
  JSONIO::put(out, "days", days);
  JSONIO::put(out, "sessions", sessions);
  JSONIO::put(out, "updatedAt", updatedAt);
  return out;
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
    if (path.extension() != ".jsonl") continue;
    std::error_code sizeError;
    const bool regular = it->is_regular_file(sizeError);
    const auto size = regular ? it->file_size(sizeError) : 0;
    list.push_back({path.string(), sizeError ? 0 : size});
  }
  return list;
}

void write(const TranscriptIndexData& index) {
  Paths::ensureDirs();
  try {
    AtomicFile::write(url(), index.toJSON().dump(-1, ' ', false, Json::error_handler_t::replace));
  } catch (const std::exception&) {
  }
}

}  // namespace

fs::path url() { return Paths::base() / "transcript-index.json"; }

std::optional<TranscriptIndexData> load() { return JSONIO::read<TranscriptIndexData>(url()); }

void save(const TranscriptIndexData& index) { write(index); }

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
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const auto& [transcript, start] = selected[i];
    TranscriptFileState state = index.files.count(transcript->path) ? index.files[transcript->path] : TranscriptFileState{};
    processor.process(transcript->path, state, index);
    state.size = transcript->size;
    done += state.offset - start;
    index.files[transcript->path] = std::move(state);
    if (progress) progress(static_cast<double>(done) / static_cast<double>(std::max<std::uint64_t>(total, 1)));
    if (i % 15 == 14) write(index);
  }
  index.updatedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  save(index);
  if (progress) progress(1.0);
  return index;
}

}  // namespace TranscriptIndex

}  // namespace murvo
