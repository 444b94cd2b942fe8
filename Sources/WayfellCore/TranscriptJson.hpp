#pragma once
// Reading the fields of transcript lines that the index needs, with simdjson's On-Demand parser: large
// values that do not matter (tool output, message text) are skipped rather than decoded. The best
// reader for the processor is picked at run time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace murvo {

// What an event line says. The texts point into the reader and stay valid until its next read.
struct TranscriptEvent {
  std::optional<std::string_view> type, timestamp, cwd, sessionId;
  bool isMeta = false;
  bool messageIsObject = false;
  bool contentIsPrompt = false;  // the content rule of a prompt holds
  bool hasUsage = false;
  std::optional<std::string_view> messageId, model;
  std::int64_t input = 0, output = 0, cacheRead = 0, cacheCreate = 0;
};

// What a title or cost line says.
struct TranscriptTitle {
  std::optional<std::string_view> sessionId, title;
  std::optional<double> cost;
};

class TranscriptJson {
 public:
  // Bytes the parser may read past the end of a line; they must be readable, their value is ignored.
  static constexpr std::size_t padding = 64;

  virtual ~TranscriptJson() = default;
  // False when the line is not one JSON object. `json` must be followed by `padding` readable bytes.
  virtual bool readEvent(std::string_view json, TranscriptEvent& event) = 0;
  virtual bool readTitle(std::string_view json, TranscriptTitle& title) = 0;
};

// The fastest reader this processor can run.
std::unique_ptr<TranscriptJson> makeTranscriptJson();
// The reader built for the compiler's target, which every processor runs.
std::unique_ptr<TranscriptJson> makePortableTranscriptJson();

}  // namespace murvo
