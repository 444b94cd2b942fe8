#pragma once
// The file form of the transcript index: the whole index, followed by the entries a run's saves changed;
// and the saves of a run.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Base/AtomicFile.hpp"
#include "WayfellCore/TranscriptRecords.hpp"

namespace murvo {

using TranscriptFileEntry = std::map<std::string, TranscriptFileState>::value_type;
using DayEntry = std::map<std::string, ProjectDayStat>::value_type;
using SessionEntry = std::map<std::string, SessionStat>::value_type;

// The entries of the index that a run changed since its last save. Map entries never move, and a run
// removes none, so their addresses name them for the whole run.
struct IndexChanges {
  std::unordered_set<const TranscriptFileEntry*> files;
  std::unordered_map<const DayEntry*, const std::string*> days;  // with the key of their day
  std::unordered_set<const SessionEntry*> sessions;
};

namespace TranscriptIndex {

// The file form: compact JSON, dates in whole seconds, minute maps in Base64, absent optionals left out.
std::string encode(const TranscriptIndexData& index);
// The entries named by `changes` as a text to append to the file, in place of what `out` held: a line feed, then
// {"files":{...},"days":{...},"sessions":{...}} with only them. A file is the index followed by such changes, each
// replacing the entries it holds. One `out` for a run's saves keeps its memory from one save to the next.
void encodeChanges(const IndexChanges& changes, std::string& out);
// The index a file's text holds; nothing when the index does not decode as a whole. Appended changes are taken
// up to the first that does not decode: the last ones of a run that ended while appending may be cut short.
std::optional<TranscriptIndexData> decode(std::string_view text);

}  // namespace TranscriptIndex

// TranscriptIndex::decode of a text followed by readable bytes enough for the parser's reading ahead
// (simdjson::SIMDJSON_PADDING), without a copy.
std::optional<TranscriptIndexData> decodePadded(std::string_view text);

// The head of the file's text up to the value of "updatedAt", when `text` is exactly the encoding of `index`
// (written by this version, not edited); the file with another time is then the head, the time, and "\"}".
// Nothing when the text is any other form of the index, which is then encoded anew.
std::optional<std::string_view> encodedHead(std::string_view text, const TranscriptIndexData& index);

// The saves of one run, written on the caller's thread as they come (an append costs less than handing it to another
// thread). The first save of a run and its last, durable one write the whole index; the saves between append the
// entries that changed to the file the run wrote, so that a save costs what changed, not the whole index.
class IndexSaves {
 public:
  // Replaces the file with `text` and returns it open for appending; -1 when it was not written.
  using Write = std::function<int(std::string_view text, AtomicFile::Sync)>;

  IndexSaves(std::filesystem::path file, Write write);
  ~IndexSaves();
  IndexSaves(const IndexSaves&) = delete;
  IndexSaves& operator=(const IndexSaves&) = delete;

  // A save of the index as it is now: the whole index, or the entries in `changes`.
  void save(const TranscriptIndexData& index, const IndexChanges& changes, AtomicFile::Sync sync);

 private:
  void closeFile();

  std::filesystem::path file_;
  Write write_;
  // The file of the last whole save, open for appending; -1 when that save or an append since failed, or the file
  // was replaced by another: the next save is a whole one.
  int fd_ = -1;
  std::string changesText_;  // the last appended changes; its memory serves the next
};

}  // namespace murvo
