#pragma once
// The transcript index: Claude Code's transcripts condensed into active minutes, prompts and tokens per
// day and project and into per-session statistics, kept in transcript-index.json together with the read
// position of every transcript so that each run reads only what was added.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Dates.hpp"
#include "WayfellCore/Saturating.hpp"

namespace murvo {

// Event times keep the milliseconds of the transcript within a run; the file stores whole seconds.
using IndexTime = Dates::Milliseconds;

struct TranscriptFileState {
  std::uint64_t size = 0;    // size when the last run that selected the file listed it
  std::uint64_t offset = 0;  // bytes consumed: just after the line feed of the last complete line
  std::optional<IndexTime> lastEvent;
  std::optional<std::string> lastMessageId;

  bool operator==(const TranscriptFileState&) const = default;
};

struct ProjectDayStat {
  static constexpr std::size_t minuteBytes = 180;  // one bit per minute of the local day

  std::string path;
  std::string name;
  std::array<std::uint8_t, minuteBytes> minuteBits{};
  std::int64_t prompts = 0;
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  std::int64_t cacheRead = 0;
  std::int64_t cacheCreate = 0;
  std::map<std::string, std::int64_t> byModel;
  std::vector<std::string> sessions;

  ProjectDayStat() = default;
  ProjectDayStat(std::string path, std::string name) : path(std::move(path)), name(std::move(name)) {}

  // Minute m of the day (0...1439) lives in byte m / 8 at bit m % 8, least significant bit first.
  void setMinute(int minute);
  bool isMinuteSet(int minute) const;
  int activeMinutes() const;
  std::int64_t totalTokens() const;

  bool operator==(const ProjectDayStat&) const = default;
};

struct SessionStat {
  std::string sessionId;
  std::string path;  // project of the session's first indexed event
  std::string name;
  std::optional<std::string> title;
  IndexTime first{};
  IndexTime last{};
  std::int64_t tokens = 0;
  std::int64_t outputTokens = 0;
  std::map<std::string, std::int64_t> models;
  std::optional<double> costUSD;

  bool operator==(const SessionStat&) const = default;
};

struct TranscriptIndexData {
  int version = 1;
  std::map<std::string, TranscriptFileState> files;                     // by absolute transcript path
  std::map<std::string, std::map<std::string, ProjectDayStat>> days;    // day key -> project path -> stat
  std::map<std::string, SessionStat> sessions;                          // by session id
  std::chrono::sys_seconds updatedAt = distantPast();

  // 0001-01-01T00:00:00Z, the time of an index that no run has completed.
  static std::chrono::sys_seconds distantPast();

  // Minutes of the day in which any project was active (each minute counted once).
  int activeMinutes(std::string_view day) const;

  bool operator==(const TranscriptIndexData&) const = default;
};

namespace TranscriptIndex {

std::filesystem::path url();
// The decoded index file; nothing when it is missing or does not decode as a whole.
std::optional<TranscriptIndexData> load();
// Writes the index compactly and atomically (data directories created first); failures are dropped.
void save(const TranscriptIndexData& index);
// The file form: compact JSON, dates in whole seconds, minute maps in Base64, absent optionals left out.
std::string encode(const TranscriptIndexData& index);
// The index a file's text holds; nothing when it does not decode as a whole.
std::optional<TranscriptIndexData> decode(std::string_view text);
// The local calendar day of a time as "yyyy-MM-dd".
std::string dayKey(std::chrono::sys_seconds date);
// Local midnight of a day key; nothing when the text is not a day key.
std::optional<std::chrono::sys_seconds> dayStart(std::string_view dayKey);
// Threads that read transcripts at once by default: one per processor the process may run on.
unsigned defaultWorkers();
// Brings the index up to date with every transcript below Claude Code's projects folder and saves it.
// `progress` gets the fraction of selected bytes done after each transcript and 1.0 at the end. Up to
// `workers` threads read transcripts side by side; the index and its saves are those of one reader.
// An exception from `progress` ends the run: the file keeps its last save, and the next run goes on from it.
TranscriptIndexData update(const std::vector<std::string>& roots,
                           const std::function<void(double)>& progress = nullptr, unsigned workers = defaultWorkers());

}  // namespace TranscriptIndex

}  // namespace murvo
