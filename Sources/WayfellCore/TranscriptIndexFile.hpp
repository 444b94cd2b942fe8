#pragma once
// The file form of the transcript index: the whole index, followed by the entries a run's saves changed;
// and the saves and progress calls of a run, in the order of the pass, with the file written by a thread
// of its own.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
// The entries named by `changes` as a text to append to the file: a line feed, then {"files":{...},"days":{...},
// "sessions":{...}} with only them. A file is the index followed by such changes, each replacing the entries it holds.
std::string encodeChanges(const IndexChanges& changes);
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

// The saves and progress calls of one run on the caller's thread, in the order of a pass on one thread
// (after each transcript its progress, after every 15th a save). A save is written by the saver's own
// thread while the run goes on; a progress call waits until the saves before it are written, and a save
// is started only after the progress calls before it, so that every call sees the file a pass on one
// thread would have left. An exception from the progress callback ends the run: later saves are dropped.
// The first save of a run and its last, durable one write the whole index; the saves between append the
// entries that changed to the file the run wrote, so that a save costs what changed, not the whole index.
class IndexSaves {
 public:
  // Replaces the file with `text` and returns it open for appending; -1 when it was not written.
  using Write = std::function<int(std::string_view text, AtomicFile::Sync)>;

  IndexSaves(std::function<void(double)> progress, std::filesystem::path file, Write write);
  ~IndexSaves();
  IndexSaves(const IndexSaves&) = delete;
  IndexSaves& operator=(const IndexSaves&) = delete;

  void progress(double fraction);
  // A save of the index as it is now, encoded here: the whole index, or the entries in `changes`.
  void save(const TranscriptIndexData& index, const IndexChanges& changes, AtomicFile::Sync sync);
  // Makes the calls and starts the saves that are due; waits only while too many saves are queued.
  void deliver();
  // Makes every call and writes every save.
  void finish();

 private:
  // A progress call, or a save: of the whole index, or of the entries that changed.
  struct Step {
    double fraction = 0;
    std::optional<std::string> text;
    bool append = false;
    AtomicFile::Sync sync = AtomicFile::Sync::none;

    bool isSave() const { return text.has_value(); }
  };

  // `wait`: waits for the saver rather than return when a step must wait for it.
  void deliver(bool wait);
  bool saverIdle(bool wait);
  void startSave(Step step);
  void saverLoop();
  // On the saver's thread: writes or appends to the file.
  void write(const Step& step);
  void closeFile();

  std::function<void(double)> progress_;
  std::filesystem::path file_;
  Write write_;
  std::deque<Step> steps_;  // not yet delivered, in order
  std::size_t queuedSaves_ = 0;
  bool saved_ = false;  // a save was queued

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Step> job_;  // the save the saver writes or is to write
  bool stopping_ = false;
  // A save was lost (not written, or the file was replaced by another): appends wait for the next whole save.
  std::atomic<bool> lost_{false};
  int fd_ = -1;  // the saver's: the file of the last whole save, open for appending
  std::thread saver_;
};

}  // namespace murvo
