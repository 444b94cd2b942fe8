#pragma once
// The records of the transcript index: per transcript its read position, per day and project the active minutes,
// prompts and tokens, per session its statistics. The file form and the run that fills them build on these.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Dates.hpp"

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
  std::map<std::string, TranscriptFileState> files;                   // by absolute transcript path
  std::map<std::string, std::map<std::string, ProjectDayStat>> days;  // day key -> project path -> stat
  std::map<std::string, SessionStat> sessions;                        // by session id
  std::chrono::sys_seconds updatedAt = distantPast();

  // 0001-01-01T00:00:00Z, the time of an index that no run has completed.
  static std::chrono::sys_seconds distantPast();

  // Minutes of the day in which any project was active (each minute counted once).
  int activeMinutes(std::string_view day) const;

  bool operator==(const TranscriptIndexData&) const = default;
};

}  // namespace murvo
