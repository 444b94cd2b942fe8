// The transcript index file as a run finds it: the whole index, perhaps followed by the sets of entries that the
// saves of a run appended. Any text is refused or decoded without a crash, and what decodes reads back the same
// from its own encoding.
#include "Fuzzing.hpp"
#include "TranscriptChecks.hpp"

using namespace murvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto index = fuzz::decodedFrom(fuzz::text(data, size));
  if (!index) return 0;
  fuzz::requireStableFileForm(*index);
  fuzz::require(fuzz::decodedFrom(TranscriptIndex::encode(*index)) == index, "the index reads back as it was read");
  return 0;
}
