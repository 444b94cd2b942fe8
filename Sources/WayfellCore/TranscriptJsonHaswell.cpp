// The transcript reader for processors with AVX2: simdjson's haswell implementation, with the code
// that calls it compiled for that target only. Used after a run-time check of the processor.
#include <charconv>
#include <cmath>

#include "WayfellCore/Saturating.hpp"
#include "WayfellCore/TranscriptJson.hpp"

#if defined(__x86_64__)

#define SIMDJSON_BUILTIN_IMPLEMENTATION haswell
#include <simdjson.h>

static_assert(murvo::TranscriptJson::padding >= simdjson::SIMDJSON_PADDING);

SIMDJSON_TARGET_HASWELL
#define TRANSCRIPT_JSON_NAMESPACE haswell_json
#include "WayfellCore/TranscriptJson.inc"

namespace murvo {
std::unique_ptr<TranscriptJson> makeHaswellTranscriptJson() { return std::make_unique<haswell_json::Reader>(); }
}  // namespace murvo
SIMDJSON_UNTARGET_REGION

#endif
