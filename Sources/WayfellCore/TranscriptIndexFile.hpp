#pragma once
// The file form of the transcript index, kept between the saves of a run as the encoded text of each
// entry, so that a save encodes again only the entries that changed; and the saves and progress calls
// of a run, in the order of the pass, with the file written by a thread of its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
// The index a file's text holds; nothing when it does not decode as a whole.
std::optional<TranscriptIndexData> decode(std::string_view text);

}  // namespace TranscriptIndex

// TranscriptIndex::decode of a text followed by readable bytes enough for the parser's reading ahead
// (simdjson::SIMDJSON_PADDING), without a copy.
std::optional<TranscriptIndexData> decodePadded(std::string_view text);

// The head of the file's text up to the value of "updatedAt", when `text` is exactly the encoding of `index`
// (written by this version, not edited); the file with another time is then the head, the time, and "\"}".
// Nothing when the text is any other form of the index, which is then encoded anew.
std::optional<std::string_view> encodedHead(std::string_view text, const TranscriptIndexData& index);

// Encoded entries of the index, each as its key and value ("key":{...}), with where they belong. Their texts
// are kept one after the other in one buffer: the update is made on the run's thread and taken apart on the
// saver's, and one allocation per entry would have the two threads take turns at the allocator's lock.
struct IndexUpdate {
  struct Text {
    std::size_t at = 0, size = 0;
  };
  struct Entry {
    Text key, text;
  };
  struct DayText {
    Text day, path, text;
  };
  bool everything = false;  // every entry of the index, not only changed ones
  int version = 1;
  std::chrono::sys_seconds updatedAt{};
  std::string texts;
  std::vector<Entry> files;  // by transcript path
  std::vector<DayText> days;
  std::vector<Entry> sessions;  // by session id

  std::string_view text(Text ref) const { return std::string_view(texts).substr(ref.at, ref.size); }

  // Every entry of the index.
  static IndexUpdate of(const TranscriptIndexData& index);
  // The entries named by `changes`, and the header fields.
  static IndexUpdate of(const TranscriptIndexData& index, const IndexChanges& changes);
};

// The whole index as encoded entries in the order of the file: keys sorted, as the index's maps hold them.
class IndexImage {
 public:
  void apply(const IndexUpdate& update);
  // Replaces `out` with the file's text as pieces in order, pointing into the image: valid until the next
  // apply. Written as they are, the text is never joined into one copy.
  void pieces(std::vector<std::string_view>& out) const;

 private:
  // Entries by key, looked up by the update's texts without a copy of the key.
  using Entries = std::map<std::string, std::string, std::less<>>;
  struct Day {
    std::string key;  // the day's key as the file has it, quoted
    Entries entries;
  };
  std::string version_ = "1";
  std::string updatedAt_;
  Entries files_;
  std::map<std::string, Day, std::less<>> days_;
  Entries sessions_;
};

// The saves and progress calls of one run on the caller's thread, in the order of a pass on one thread
// (after each transcript its progress, after every 15th a save). A save is written by the saver's own
// thread while the run goes on; a progress call waits until the saves before it are written, and a save
// is started only after the progress calls before it, so that every call sees the file a pass on one
// thread would have left. An exception from the progress callback ends the run: later saves are dropped.
class IndexSaves {
 public:
  using Write = std::function<void(std::span<const std::string_view>, AtomicFile::Sync)>;

  explicit IndexSaves(std::function<void(double)> progress, Write write);
  ~IndexSaves();
  IndexSaves(const IndexSaves&) = delete;
  IndexSaves& operator=(const IndexSaves&) = delete;

  void progress(double fraction);
  // A save of the index as it is now, encoded here: the whole file the first time (a run with one save
  // keeps no image), then the entries in `changes` (every entry the second time), which the saver merges
  // into its image of the file before it writes it.
  void save(const TranscriptIndexData& index, const IndexChanges& changes, AtomicFile::Sync sync);
  // Makes the calls and starts the saves that are due; waits only while too many saves are queued.
  void deliver();
  // Makes every call and writes every save.
  void finish();

 private:
  // A progress call, or a save: of the whole file's text, or of the entries that changed.
  struct Step {
    double fraction = 0;
    std::optional<std::string> text;
    std::optional<IndexUpdate> update;
    AtomicFile::Sync sync = AtomicFile::Sync::none;

    bool isSave() const { return text || update; }
  };

  // `wait`: waits for the saver rather than return when a step must wait for it.
  void deliver(bool wait);
  bool saverIdle(bool wait);
  void startSave(Step step);
  void saverLoop();
  // On the saver's thread: brings the image up to date and writes the file.
  void write(Step step);

  std::function<void(double)> progress_;
  Write write_;
  std::deque<Step> steps_;  // not yet delivered, in order
  std::size_t queuedSaves_ = 0;
  bool saved_ = false;                   // a save was queued
  std::optional<unsigned> wholeSentAt_;  // the losses of the saver's image when every entry was last sent

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Step> job_;  // the save the saver writes or is to write
  bool stopping_ = false;
  std::atomic<unsigned> losses_{0};       // times the saver's image was lost (a save failed half-way)
  IndexImage image_;                      // the saver's
  bool imageWhole_ = false;               // the saver's image holds every entry
  std::vector<std::string_view> pieces_;  // the saver's list of the file's pieces, reused by every save
  std::thread saver_;
};

}  // namespace murvo
