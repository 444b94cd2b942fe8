#pragma once
// Invariants of a transcript index that the transcript fuzz targets share: no count below zero, and a file form
// that reads back as it was written.
#include <string>

#include <simdjson.h>

#include "Fuzzing.hpp"
#include "WayfellCore/TranscriptIndexFile.hpp"

namespace murvo::fuzz {

inline void requireCountsNotNegative(const TranscriptIndexData& index) {
  for (const auto& [day, projects] : index.days)
    for (const auto& [path, stat] : projects) {
      require(stat.prompts >= 0 && stat.inputTokens >= 0 && stat.outputTokens >= 0 && stat.cacheRead >= 0 &&
                  stat.cacheCreate >= 0 && stat.totalTokens() >= 0,
              "a day's counts are never negative");
      for (const auto& [model, tokens] : stat.byModel) require(tokens >= 0, "a day's tokens by model are not negative");
    }
  for (const auto& [id, session] : index.sessions) {
    require(session.tokens >= 0 && session.outputTokens >= 0, "a session's tokens are never negative");
    for (const auto& [model, tokens] : session.models) require(tokens >= 0, "a session's tokens by model too");
  }
}

// The index decoded from a text, as the file reader hands it to the decoder: followed by the parser's padding.
inline std::optional<TranscriptIndexData> decodedFrom(std::string_view text) {
  std::string padded(text);
  padded.append(simdjson::SIMDJSON_PADDING, ' ');
  return decodePadded(std::string_view(padded).substr(0, text.size()));
}

// The file form keeps whole seconds: its text, read back and written again, is the same text.
inline void requireStableFileForm(const TranscriptIndexData& index) {
  const std::string text = TranscriptIndex::encode(index);
  const auto back = decodedFrom(text);
  require(back && TranscriptIndex::encode(*back) == text, "the index's file form reads back as written");
}

}  // namespace murvo::fuzz
