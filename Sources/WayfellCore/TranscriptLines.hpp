#pragma once
// Interpretation of transcript lines for the transcript index, in two steps: reading a transcript (a byte
// search near the start of each line decides whether it matters, and only those lines are parsed as JSON)
// needs nothing of the index and can run on any thread; applying what was read changes the index.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Base/HugePages.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/TranscriptIndexFile.hpp"
#include "WayfellCore/TranscriptJson.hpp"
#include "WayfellCore/TranscriptRecords.hpp"

namespace murvo {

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

// A text of a read transcript, kept in its `texts`.
struct TextRef {
  std::size_t at = 0;
  std::size_t size = 0;
};

// A line of a transcript that can change the index, as it was read: what the interpreter needs of it.
struct ReadLine {
  enum class Kind : std::uint8_t { title, event, oversizeUser };
  enum class Type : std::uint8_t { other, user, assistant };  // an event line's "type"

  Kind kind = Kind::event;
  Type type = Type::other;
  bool prompt = false;  // a user line that counts as a prompt
  bool usage = false;   // the message is an object with a usage object
  IndexTime time{};
  TextRef cwd;
  std::optional<TextRef> sessionId, messageId, model, title;
  std::int64_t input = 0, output = 0, cacheRead = 0, cacheCreate = 0;
  std::optional<double> cost;
};

// What a transcript holds from a read offset on: its lines that can change the index and the bytes of
// its complete lines. Reading needs nothing of the index, so transcripts can be read side by side.
struct ReadTranscript {
  bool opened = false;         // false: not read at all (not opened, or failed); nothing changes
  std::uint64_t consumed = 0;  // bytes of the complete lines read, their line feeds included
  std::vector<ReadLine> lines;
  std::string texts;  // the texts of `lines`; repeated ones are kept once

  std::string_view text(TextRef ref) const { return std::string_view(texts).substr(ref.at, ref.size); }
};

class LineReader;

// Hashes strings and string views alike, so that a map keyed by strings is searched without a copy of the key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Applies read transcripts to the index, in the order the pass meets them. One processor serves one run.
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
  // Small enough that a chunk read stays in the processor's cache while its lines are scanned.
  static constexpr std::size_t chunkBytes = 256 * 1024;

  explicit LineProcessor(std::vector<std::string> roots);
  ~LineProcessor();
  LineProcessor(const LineProcessor&) = delete;
  LineProcessor& operator=(const LineProcessor&) = delete;

  // What a transcript read from the state's offset contributes: its lines, then the offset moves past them.
  void apply(const ReadTranscript& read, TranscriptFileState& state, TranscriptIndexData& index);
  // Reads a transcript from its state's offset to its last complete line and applies it; never fails.
  void process(const std::filesystem::path& file, TranscriptFileState& state, TranscriptIndexData& index);
  // What one line (without its line feed) contributes to the index.
  void consume(std::string_view line, TranscriptFileState& state, TranscriptIndexData& index);
  // Records one event: marks its minutes (filling gaps of up to 600 s), its session and its project.
  const ProjectRef& activity(IndexTime date, std::string_view cwd, std::optional<std::string_view> sessionId,
                             TranscriptFileState& state, TranscriptIndexData& index);

  // The entries changed since the last call (files through fileChanged); the caches start afresh so
  // that every later change is recorded again.
  IndexChanges takeChanges();
  void fileChanged(const TranscriptFileEntry& entry) { changes_.files.insert(&entry); }

  static std::optional<IndexTime> parseDate(std::string_view text);
  // "Opus", "Sonnet", "Haiku" or "Fable" when the id names the family (any case), else the id itself.
  static std::string shortModel(std::string_view model);

 private:
  void applyLine(const ReadLine& line, const ReadTranscript& read, TranscriptFileState& state,
                 TranscriptIndexData& index);
  void titleLine(const ReadLine& line, const ReadTranscript& read, TranscriptIndexData& index);
  void eventLine(const ReadLine& line, const ReadTranscript& read, TranscriptFileState& state,
                 TranscriptIndexData& index);
  void countTokens(const ReadLine& line, const ReadTranscript& read, const ProjectRef& project,
                   TranscriptFileState& state, TranscriptIndexData& index);
  ProjectDayStat& ownDayStat(const ReadLine& line, const ProjectRef& project, TranscriptIndexData& index);
  const std::string& modelLabel(std::string_view model);
  const ProjectRef& project(std::string_view cwd);
  ProjectDayStat& dayStat(std::int64_t day, const ProjectRef& project, TranscriptIndexData& index);
  ProjectDayStat* findDayStat(std::int64_t day, const ProjectRef& project, TranscriptIndexData& index);
  void remember(std::int64_t day, const ProjectRef& project, TranscriptIndexData& index, DayEntry& entry,
                const std::string& dayKey);
  SessionStat* session(std::string_view sessionId, TranscriptIndexData& index);
  LineReader& reader();

  std::vector<std::string> roots_;
  IndexChanges changes_;
  std::unordered_map<std::string, ProjectRef> projectByCwd_;
  std::unordered_map<std::string, std::string> pendingTitles_;
  std::unordered_map<std::string, double> pendingCosts_;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> labelByModel_;
  std::unique_ptr<LineReader> reader_;  // for process and consume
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

// Reads transcripts into ReadTranscript: cuts the lines, picks by a byte search in each line's head
// those that matter and parses only them. One reader per thread; it keeps its buffers between reads.
class LineReader {
 public:
  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The transcript from `offset` to its last complete line, in reads of LineProcessor::chunkBytes.
  ReadTranscript read(const std::filesystem::path& file, std::uint64_t offset);
  // What one line (without its line feed) holds.
  ReadTranscript readLine(std::string_view line);

 private:
  enum class LineKind { ignored, title, event, oversizeUser };

  static LineKind classify(std::string_view line);
  // `padded`: the line is followed by readable bytes enough for the parser.
  void readLine(std::string_view line, bool padded, ReadTranscript& out);
  std::string_view paddedCopy(std::string_view line);
  // Makes the read buffer hold at least `size` bytes, keeping its first `keep` bytes; it at least doubles, so a
  // long line costs few copies.
  void reserveBuffer(std::size_t size, std::size_t keep);
  void titleLine(std::string_view json, ReadTranscript& out);
  void eventLine(std::string_view json, ReadTranscript& out);
  void oversizeUserLine(std::string_view line, ReadTranscript& out);
  // Starts a new transcript: the texts last kept belong to the previous one.
  void forgetTexts();
  // Keeps a text in `out`, once when it repeats the text `last` refers to.
  TextRef keep(std::string_view text, std::optional<TextRef>& last, ReadTranscript& out);

  std::unique_ptr<TranscriptJson> json_;
  std::string scratch_;
  HugeBuffer buffer_;  // read buffer, kept between reads
  std::size_t bufferSize_ = 0;
  // The texts last kept per field of the transcript being read: consecutive lines mostly repeat them.
  std::optional<TextRef> lastCwd_, lastSessionId_, lastMessageId_, lastModel_;
};

// How the indexing pass reads one transcript on a worker thread: LineReader::read, unless a test puts
// another reading in place (one that fails, for instance).
using TranscriptRead =
    std::function<ReadTranscript(LineReader& reader, const std::filesystem::path& file, std::uint64_t offset)>;

namespace TranscriptIndex {
TranscriptIndexData update(const std::vector<std::string>& roots, const std::function<void(double)>& progress,
                           unsigned workers, const TranscriptRead& read);
}  // namespace TranscriptIndex

}  // namespace murvo
