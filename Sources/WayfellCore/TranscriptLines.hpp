#pragma once
// Interpretation of transcript lines for the transcript index: a byte search near the start of each line
// decides whether it matters, and only those lines are parsed as JSON (TranscriptJson, the hot path).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_set>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/TranscriptJson.hpp"
#include "WayfellCore/TranscriptIndex.hpp"

namespace murvo {

// The entries of the index (file states, day statistics, sessions, by address: a run never removes an
// entry) that a run changed since they were last saved.
using IndexChanges = std::unordered_set<const void*>;

// Encoded index entries kept between the saves of one run, by address, with the size of the last encoding.
struct IndexFragments {
  std::unordered_map<const void*, std::string> entries;
  std::size_t lastSize = 0;
};

// Local day and minute of times, with the time-zone offset cached per UTC hour.
class LocalClock {
 public:
  struct Local {
    std::int64_t day = 0;  // local days since 1970-01-01
    int minute = 0;        // local hour * 60 + minute
  };
  Local at(std::int64_t unixSeconds);
  // "yyyy-MM-dd" of a local day number.
  static std::string dayKey(std::int64_t day);

 private:
  std::int64_t hour_ = INT64_MIN;  // UTC hour whose offset is cached
  std::int64_t offset_ = 0;
  bool uniform_ = false;  // the offset is the same over the whole hour
};

class LineProcessor {
 public:
  static constexpr std::string_view markTitle = R"("type":"ai-title")";
  static constexpr std::string_view markCost = R"("type":"cost-state")";
  static constexpr std::string_view markMessage = R"("type":"message")";
  static constexpr std::string_view markUser = R"("type":"user")";
  static constexpr std::string_view markTimestamp = R"("timestamp":")";
  static constexpr std::string_view markCwd = R"("cwd":")";
  static constexpr std::size_t headBytes = 600;
  static constexpr std::size_t oversizeBytes = 300000;  // user lines above this are never parsed
  static constexpr std::size_t chunkBytes = 8 * 1024 * 1024;

  explicit LineProcessor(std::vector<std::string> roots);
  ~LineProcessor();
  LineProcessor(const LineProcessor&) = delete;
  LineProcessor& operator=(const LineProcessor&) = delete;

  // Reads a transcript from its state's offset to its last complete line; never fails.
  void process(const std::filesystem::path& file, TranscriptFileState& state, TranscriptIndexData& index);
  // What one line (without its line feed) contributes to the index.
  void consume(std::string_view line, TranscriptFileState& state, TranscriptIndexData& index);
  // Records one event: marks its minutes (filling gaps of up to 600 s), its session and its project.
  const ProjectRef& activity(IndexTime date, std::string_view cwd, std::optional<std::string_view> sessionId,
                             TranscriptFileState& state, TranscriptIndexData& index);

  // The entries changed since the last call (files through fileChanged); the caches start afresh so
  // that every later change is recorded again.
  IndexChanges takeChanges();
  void fileChanged(const TranscriptFileState& state) { changes_.insert(&state); }

  static std::optional<IndexTime> parseDate(std::string_view text);
  // "Opus", "Sonnet", "Haiku" or "Fable" when the id names the family (any case), else the id itself.
  static std::string shortModel(std::string_view model);

 private:
  enum class LineKind { ignored, title, event, oversizeUser };

  static LineKind classify(std::string_view line);
  // `padded`: the line is followed by readable bytes enough for the parser.
  void consumeLine(std::string_view line, bool padded, TranscriptFileState& state, TranscriptIndexData& index);
  std::string_view paddedCopy(std::string_view line);
  // Makes the read buffer hold at least `size` bytes, keeping its first `keep` bytes.
  void reserveBuffer(std::size_t size, std::size_t keep);
  void titleLine(std::string_view json, TranscriptIndexData& index);
  void eventLine(std::string_view json, TranscriptFileState& state, TranscriptIndexData& index);
  void oversizeUserLine(std::string_view line, TranscriptFileState& state, TranscriptIndexData& index);
  void countTokens(const TranscriptEvent& fields, ProjectDayStat* stat, TranscriptFileState& state,
                   TranscriptIndexData& index);
  const ProjectRef& project(std::string_view cwd);
  ProjectDayStat& dayStat(std::int64_t day, const ProjectRef& project, TranscriptIndexData& index);
  ProjectDayStat* findDayStat(std::int64_t day, const ProjectRef& project, TranscriptIndexData& index);
  void remember(std::int64_t day, const ProjectRef& project, TranscriptIndexData& index, ProjectDayStat* stat);
  SessionStat* session(std::string_view sessionId, TranscriptIndexData& index);

  std::vector<std::string> roots_;
  IndexChanges changes_;
  std::unordered_map<std::string, ProjectRef> projectByCwd_;
  std::unordered_map<std::string, std::string> pendingTitles_;
  std::unordered_map<std::string, double> pendingCosts_;
  std::unique_ptr<TranscriptJson> json_;
  std::string scratch_;
  std::unique_ptr<char[]> buffer_;  // read buffer, kept for the run
  std::size_t bufferSize_ = 0;
  LocalClock clock_;
  // Caches of the last lookups: consecutive lines mostly share their folder, day and session.
  std::string lastCwd_;
  const ProjectRef* lastProject_ = nullptr;
  std::int64_t lastDay_ = INT64_MIN;
  const ProjectRef* lastStatProject_ = nullptr;
  ProjectDayStat* lastStat_ = nullptr;
  const TranscriptIndexData* lastIndex_ = nullptr;
  std::string lastSessionId_;
  SessionStat* lastSession_ = nullptr;
};

}  // namespace murvo
