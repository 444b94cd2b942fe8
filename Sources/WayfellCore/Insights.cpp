/*
 * Keeps two stores in the data directory: one JSON record per session with the status line's
 * figures, and one event log with a JSON object per line. For metrics, parse builds a record from
 * the status line's input, save writes it unless a recent equal one exists, and loadAll and prune
 * go over the folder. Log reads and the log's prune share one window of the last 3000 lines,
 * decode what they can and filter by time. Lines before that window are not seen by readers and do
 * not survive a rewrite.
 */
#include "WayfellCore/Insights.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "WayfellCore/FolderCache.hpp"
#include "WayfellCore/LineFile.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Saturating.hpp"

namespace murvo {

namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;
namespace fs = std::filesystem;

// The pointer leads into `object` and is good only while that lives unchanged. A key holding JSON
// null is found, so callers still check the type.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<double> numberMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> stringMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A ready-made percentage wins. Otherwise it is worked out from the token counts, a missing one
// counting as 0: 20000 input, 60000 cache read and 10000 cache creation tokens in a window of
// 200000 give 45.
std::optional<double> contextPercent(const Json& window) {
  if (auto used = numberMember(window, "used_percentage")) return used;
  const Json* usage = member(window, "current_usage");
  auto size = numberMember(window, "context_window_size");
  // Written as a negated comparison so that zero, negative and NaN sizes all stop before the
  // division.
  if (!usage || !usage->is_object() || !size || !(*size > 0)) return std::nullopt;
  double tokens = 0;
  for (auto key : {"input_tokens", "cache_read_input_tokens", "cache_creation_input_tokens"})
    tokens += numberMember(*usage, key).value_or(0);
  return tokens / *size * 100;
}

// Leaves out updatedAt, which differs with nearly every status line and would make save's check
// for an unchanged record useless.
bool sameValues(const SessionMetrics& a, const SessionMetrics& b) {
  return a.model == b.model && a.contextPercent == b.contextPercent && a.totalTokens == b.totalTokens;
}

}  // namespace

// ---- Session metrics ----

Json SessionMetrics::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "sessionId", sessionId);
  JSONIO::put(out, "model", model);
  JSONIO::put(out, "contextPercent", contextPercent);
  JSONIO::put(out, "totalTokens", totalTokens);
  JSONIO::put(out, "updatedAt", updatedAt);
  return out;
}

SessionMetrics SessionMetrics::fromJSON(const Json& value) {
  return SessionMetrics{
      JSONIO::requiredField<std::string>(value, "sessionId"), JSONIO::optionalField<std::string>(value, "model"),
      JSONIO::optionalField<double>(value, "contextPercent"), JSONIO::optionalField<std::int64_t>(value, "totalTokens"),
      JSONIO::requiredField<sys_seconds>(value, "updatedAt")};
}

namespace MetricsStore {

fs::path dir() { return Paths::base() / "metrics"; }

fs::path url(std::string_view sessionId) { return dir() / (Paths::safeFileName(sessionId) + ".json"); }

std::optional<SessionMetrics> parse(const Json& statusLine, sys_seconds now) {
  auto sessionId = stringMember(statusLine, "session_id");
  if (!sessionId) return std::nullopt;
  SessionMetrics metrics{*sessionId, std::nullopt, std::nullopt, std::nullopt, now};
  if (const Json* model = member(statusLine, "model")) metrics.model = stringMember(*model, "display_name");
  static const Json emptyWindow = Json::object();
  const Json* window = member(statusLine, "context_window");
  // Stands in for an absent or mistyped window, so the lookups below need no null checks and
  // simply find nothing.
  if (!window || !window->is_object()) window = &emptyWindow;
  metrics.contextPercent = contextPercent(*window);
  std::int64_t total = clampedInteger(numberMember(*window, "total_input_tokens").value_or(0));
  addSaturating(total, clampedInteger(numberMember(*window, "total_output_tokens").value_or(0)));
  // Input 1200 and output 300 give 1500. Absent counts and counts of 0 both leave the field empty.
  if (total > 0) metrics.totalTokens = total;
  return metrics;
}

void save(const SessionMetrics& metrics, sys_seconds now) {
  auto stored = JSONIO::read<SessionMetrics>(url(metrics.sessionId));
  // Equal figures are skipped at 59 seconds and written at 60. The stored updatedAt can therefore
  // lag by about a minute, yet an active session's record still gets fresh times and is not pruned
  // as old.
  if (stored && sameValues(*stored, metrics) && now - stored->updatedAt < seconds(60)) return;
  std::error_code ec;
  Paths::ensureDirs();
  fs::create_directories(dir(), ec);
  try {
    // Not synced: the record only repeats the status line's figures, and the next status line rewrites it.
    JSONIO::write(metrics, url(metrics.sessionId), AtomicFile::Sync::none);
  } catch (const std::exception&) {
  }
}

std::map<std::string, SessionMetrics> loadAll() {
  std::map<std::string, SessionMetrics> all;
  for (auto& [path, metrics] : FolderCache<SessionMetrics>::shared().read(dir()))
    all.insert_or_assign(metrics.sessionId, metrics);
  return all;
}

void prune(int olderThanDays, sys_seconds now) {
  // Widened before multiplying, as 24856 days or more in seconds would overflow a 32-bit int.
  const sys_seconds cutoff = now - seconds(static_cast<std::int64_t>(olderThanDays) * 86400);
  // Deletes exactly the file that was read, never another session's file.
  for (const auto& [path, metrics] : JSONIO::readFolder<SessionMetrics>(dir())) {
    std::error_code ec;
    if (metrics.updatedAt < cutoff) fs::remove(path, ec);
  }
}

}  // namespace MetricsStore

// ---- Event log ----

namespace {

// Indexed by the value of WayfellEvent::Kind, so the order must match the enum. The words are also
// what the log stores: after renaming one, older lines with it no longer decode.
constexpr std::string_view kindNames[] = {"started", "permission", "waiting", "working", "others", "ended"};

constexpr std::size_t windowLines = 3000;

// The last 3000 lines of the file (fewer when it has fewer), in file order; nothing when it cannot be read.
std::optional<std::vector<std::string>> windowLinesOfFile() {
  std::vector<std::string> lines;
  bool read = LineFile::forEachLineFromEnd(EventLog::url(), [&](std::string_view line) {
    lines.emplace_back(line);
    // The line that makes 3000 is kept, then false ends the reading, so a long log is not
    // collected whole. The lines arrive newest first, hence the reversal below.
    return lines.size() < windowLines;
  });
  if (!read) return std::nullopt;
  std::reverse(lines.begin(), lines.end());
  return lines;
}

// The decodable events of the lines, in file order.
std::vector<WayfellEvent> decodeAll(const std::vector<std::string>& lines) {
  std::vector<WayfellEvent> events;
  for (const auto& line : lines) {
    auto value = JSONIO::decode(line);
    if (!value) continue;
    try {
      // An unknown kind or a missing field throws, which costs only this line.
      events.push_back(WayfellEvent::fromJSON(*value));
    } catch (const std::exception&) {
    }
  }
  return events;
}

std::vector<WayfellEvent> since(std::vector<WayfellEvent> events, sys_seconds cutoff) {
  // An event exactly at the cutoff stays.
  std::erase_if(events, [&](const WayfellEvent& e) { return e.time < cutoff; });
  return events;
}

std::vector<WayfellEvent> newestFirst(std::vector<WayfellEvent> events, sys_seconds cutoff) {
  events = since(std::move(events), cutoff);
  std::stable_sort(events.begin(), events.end(),
                   [](const WayfellEvent& a, const WayfellEvent& b) { return a.time > b.time; });
  return events;
}

}  // namespace

// Copies name and path out of the ProjectRef, so the event needs no project object later. Within
// the parentheses, names such as `project` mean the parameters, not the members.
WayfellEvent::WayfellEvent(Kind kind, const ProjectRef& project, std::string text, std::optional<std::string> sessionId,
                           sys_seconds time)
    : time(time),
      kind(kind),
      project(project.name),
      projectPath(project.path),
      text(std::move(text)),
      sessionId(std::move(sessionId)) {}

// Times are whole seconds, so the fraction is a fixed ".0". Events of the same project, kind and
// second share an id.
std::string WayfellEvent::id() const {
  return fmt::format("{}.0-{}-{}", time.time_since_epoch().count(), project, rawValue(kind));
}

std::string_view WayfellEvent::rawValue(Kind kind) { return kindNames[static_cast<int>(kind)]; }

std::optional<WayfellEvent::Kind> WayfellEvent::kindFromRaw(std::string_view raw) {
  // "waiting" is found at index 2 and becomes Kind::waiting; the match is exact, including case.
  for (std::size_t i = 0; i < std::size(kindNames); ++i)
    if (kindNames[i] == raw) return static_cast<Kind>(i);
  return std::nullopt;
}

Json WayfellEvent::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "time", time);
  out["kind"] = std::string(rawValue(kind));
  JSONIO::put(out, "project", project);
  JSONIO::put(out, "projectPath", projectPath);
  JSONIO::put(out, "text", text);
  JSONIO::put(out, "sessionId", sessionId);
  return out;
}

WayfellEvent WayfellEvent::fromJSON(const Json& value) {
  WayfellEvent event;
  event.time = JSONIO::requiredField<sys_seconds>(value, "time");
  auto kind = kindFromRaw(JSONIO::requiredField<std::string>(value, "kind"));
  if (!kind) throw JSONIO::DecodeError("unknown event kind");
  event.kind = *kind;
  event.project = JSONIO::requiredField<std::string>(value, "project");
  event.projectPath = JSONIO::requiredField<std::string>(value, "projectPath");
  event.text = JSONIO::requiredField<std::string>(value, "text");
  event.sessionId = JSONIO::optionalField<std::string>(value, "sessionId");
  return event;
}

namespace EventLog {

fs::path url() { return Paths::base() / "events.jsonl"; }

void append(const WayfellEvent& event) {
  Paths::ensureDirs();
  std::string line;
  // Encoded before the log is touched, so an event that cannot be encoded adds nothing, not even a
  // partial line.
  try {
    line = LineFile::encode(event.toJSON());
  } catch (const std::exception&) {
    return;
  }
  LineFile::append(url(), {line});
}

std::vector<WayfellEvent> load(sys_seconds cutoff) {
  auto lines = windowLinesOfFile();
  if (!lines) return {};
  return newestFirst(decodeAll(*lines), cutoff);
}

std::vector<WayfellEvent> loadAsWritten(sys_seconds cutoff) {
  auto lines = windowLinesOfFile();
  if (!lines) return {};
  return since(decodeAll(*lines), cutoff);
}

void prune(sys_seconds now) {
  auto bytes = LineFile::size(url());
  // A log of exactly 400000 bytes is still left alone.
  if (!bytes || *bytes <= 400000) return;
  LineFile::replace(url(), [&]() -> std::optional<std::vector<std::string>> {
    // Read inside the callback rather than before the call, so that the lines belong to the same
    // locked step as the replacement. Of 5000 recent lines only the last 3000 can be kept.
    auto lines = windowLinesOfFile();
    if (!lines) return std::nullopt;
    auto decoded = decodeAll(*lines);
    // Tested before the age filter: a log without one decodable event stays as it is, while one
    // whose events are all too old is replaced by an empty list.
    if (decoded.empty()) return std::nullopt;
    // 1209600 seconds are 14 days of 86400.
    auto kept = newestFirst(std::move(decoded), now - seconds(1209600));
    std::vector<std::string> oldestFirst;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
      try {
        oldestFirst.push_back(LineFile::encode(it->toJSON()));
      } catch (const std::exception&) {
      }
    }
    return oldestFirst;
  });
}

}  // namespace EventLog

}  // namespace murvo
