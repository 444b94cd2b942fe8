// A transcript of Claude Code's, read as an indexing run reads it from the file: any bytes are indexed without a
// crash; the read position stops just after a line feed within the file, no count goes below zero, and the index's
// file form reads back as it was written.
#include <fstream>

#include "Fuzzing.hpp"
#include "TranscriptChecks.hpp"
#include "WayfellCore/TranscriptLines.hpp"

using namespace murvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto file = fuzz::emptyHome() / "session.jsonl";
  std::ofstream(file, std::ios::binary) << input;

  // As an indexing run reads: its workers' readers, each kept for every transcript, hand what they read to the
  // processor. A reader of its own per input would cost its read buffer's allocation each time.
  static LineReader reader;
  TranscriptIndexData index;
  TranscriptFileState state;
  LineProcessor({"/w"}).apply(reader.read(file, state.offset), state, index);
  fuzz::require(state.offset <= size, "the read position lies within the file");
  fuzz::require(state.offset == 0 || input[state.offset - 1] == '\n', "the read position follows a line feed");
  fuzz::requireCountsNotNegative(index);
  fuzz::requireStableFileForm(index);
  return 0;
}
