// The transcript reader on simdjson's implementation for the compiler's target, and the choice of the
// reader for this processor.
#include <simdjson.h>

#include <charconv>
#include <cmath>

#include "WayfellCore/Saturating.hpp"
#include "WayfellCore/TranscriptJson.hpp"

static_assert(murvo::TranscriptJson::padding >= simdjson::SIMDJSON_PADDING);

#define TRANSCRIPT_JSON_NAMESPACE portable_json
#include "WayfellCore/TranscriptJson.inc"

namespace murvo {

#if defined(__x86_64__)
std::unique_ptr<TranscriptJson> makeHaswellTranscriptJson();
#endif

std::unique_ptr<TranscriptJson> makePortableTranscriptJson() { return std::make_unique<portable_json::Reader>(); }

std::unique_ptr<TranscriptJson> makeTranscriptJson() {
#if defined(__x86_64__)
  const auto* haswell = simdjson::get_available_implementations()["haswell"];
  if (haswell && haswell->supported_by_runtime_system()) return makeHaswellTranscriptJson();
#endif
  return makePortableTranscriptJson();
}

}  // namespace murvo
