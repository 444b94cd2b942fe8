#include "WayfellCore/TranscriptIndex.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <future>
#include <thread>
#include <utility>

#include "Base/AtomicFile.hpp"
#include "Base/FileDescriptor.hpp"
#include "Base/HugePages.hpp"
#include "Base/ParallelInOrder.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/TranscriptIndexFile.hpp"
#include "WayfellCore/TranscriptLines.hpp"

namespace murvo {

namespace {

using std::chrono::sys_seconds;
namespace fs = std::filesystem;

}  // namespace

// ---- TranscriptIndex ----

namespace TranscriptIndex {

namespace {

// A worker reads consecutive transcripts in batches: handed over one by one, each small transcript would cost the
// merging thread a wake-up. A batch ends after a few transcripts or once it holds a large transcript's bytes.
constexpr std::size_t transcriptsPerBatch = 4;
constexpr std::uint64_t bytesPerBatch = std::uint64_t{1} << 20;
// How far the reading may run ahead of the merge: enough to keep every worker busy past a large
// transcript, few enough that the results waiting to be applied stay small (up to 8 transcripts per worker).
constexpr std::size_t batchesAheadPerWorker = 2;
// What the index file's parser may read past the text's end.
constexpr std::size_t indexReadAhead = 64;
// Far beyond the index of years of transcripts (a few megabytes, appended changes included): a larger file is no
// index of ours, and is rebuilt rather than read.
constexpr std::size_t maxIndexBytes = std::size_t{256} << 20;

constexpr std::string_view transcriptExtension = ".jsonl";

struct Transcript {
  std::string path;
  std::uint64_t size = 0;
};

// The size of a folder's entry when it is a regular file (or a link to one), else 0.
std::uint64_t regularFileSize(int folderFd, const char* name) {
  struct stat info {};
  if (::fstatat(folderFd, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// An entry of a folder, as its listing names it.
struct FolderEntry {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// An open folder's entries in the order the system lists them; the descriptor stays open.
std::vector<FolderEntry> entriesOf(int folderFd) {
  std::vector<FolderEntry> entries;
  DIR* const dir = ::fdopendir(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
  }
  ::closedir(dir);
  return entries;
}

// A sub-folder of an open folder, opened for listing; -1 for any other entry (links are not followed) and for a
// folder that cannot be opened.
int openSubfolder(int folderFd, const FolderEntry& entry) {
  if (entry.type != DT_DIR && entry.type != DT_UNKNOWN) return -1;
  return ::openat(folderFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void listFolder(int folderFd, const std::string& folder, std::vector<Transcript>& list);

// What one entry of an open folder adds to the list: itself when it is a "*.jsonl", then every "*.jsonl" below it
// when it is a folder. Entries are looked up relative to their folder: a full path for each would be walked
// component by component again.
void listEntry(int folderFd, const std::string& folder, const FolderEntry& entry, std::vector<Transcript>& list) {
  std::string path = folder + '/' + entry.name;
  // A path that is not UTF-8 cannot be stored as a key of the index file: its read state would be
  // lost at every save and the transcript counted again at every run.
  if (entry.name.size() > transcriptExtension.size() && entry.name.ends_with(transcriptExtension) &&
      Text::isValidUTF8(path))
    list.push_back({path, regularFileSize(folderFd, entry.name.c_str())});
  if (const int subfolder = openSubfolder(folderFd, entry); subfolder >= 0) listFolder(subfolder, path, list);
}

// Every "*.jsonl" below an open folder (the descriptor is taken over), each folder's entries in the order the system
// lists them and a sub-folder's right after its own entry.
void listFolder(int folderFd, const std::string& folder, std::vector<Transcript>& list) {
  const FileDescriptor closer{folderFd};
  for (const FolderEntry& entry : entriesOf(folderFd)) listEntry(folderFd, folder, entry, list);
}

// Every "*.jsonl" below Claude Code's projects folder, in the order of a walk by one thread. The projects folder
// holds a folder per project: up to `workers` threads list them side by side, each with everything below it.
std::vector<Transcript> listTranscripts(unsigned workers) {
  const std::string projects = Paths::claudeProjects().string();
  const int projectsFd = ::open(projects.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (projectsFd < 0) return {};
  const FileDescriptor closer{projectsFd};
  const std::vector<FolderEntry> entries = entriesOf(projectsFd);
  std::vector<Transcript> list;
  parallelInOrder(
      entries.size(), {workers, entries.size()},
      [&](unsigned, std::size_t i) {
        std::vector<Transcript> found;
        listEntry(projectsFd, projects, entries[i], found);
        return found;
      },
      [&](std::size_t, std::vector<Transcript>&& found) {
        list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
      });
  return list;
}

// The index file's text, with room past its end for the parser to read ahead.
struct IndexText {
  HugeBuffer buffer;
  std::size_t size = 0;

  std::string_view text() const { return {buffer.get(), size}; }
};

// The index file as it is now; nothing when it is missing, unreadable or too large. Read into huge pages, as a
// transcript is: a run with nothing to read spends much of its time on the first touch of small ones.
std::optional<IndexText> readIndexText() {
  const int fd = AtomicFile::openRegularFile(url());
  if (fd < 0) return std::nullopt;
  const FileDescriptor closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || static_cast<std::uintmax_t>(info.st_size) > maxIndexBytes) return std::nullopt;
  // The file is replaced, never written in place: its size holds while it is read.
  const auto size = static_cast<std::size_t>(info.st_size);
  std::size_t capacity = size + indexReadAhead;
  IndexText text{allocateHugeBuffer(capacity)};
  while (text.size < size) {
    const ssize_t n = ::read(fd, text.buffer.get() + text.size, size - text.size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.size += static_cast<std::size_t>(n);
  }
  if (text.size != size) return std::nullopt;
  return text;
}

void write(std::span<const std::string_view> pieces, AtomicFile::Sync sync = AtomicFile::Sync::durable) {
  try {
    AtomicFile::write(url(), pieces, AtomicFile::privateMode, sync);
  } catch (const std::exception&) {
  }
}

// `write`, with the new file kept open for appending; -1 when it was not written.
int writeKeepingOpen(std::string_view text, AtomicFile::Sync sync) {
  try {
    return AtomicFile::writeKeepingOpen(url(), std::span(&text, 1), AtomicFile::privateMode, sync);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

fs::path url() { return Paths::base() / "transcript-index.json"; }

std::optional<TranscriptIndexData> load() {
  const auto text = readIndexText();
  return text ? decodePadded(text->text()) : std::nullopt;
}

void save(const TranscriptIndexData& index) {
  Paths::ensureDirs();
  const std::string text = encode(index);
  const std::string_view whole = text;
  write(std::span(&whole, 1));
}

std::string dayKey(sys_seconds date) {
  LocalClock clock;
  return LocalClock::dayKey(clock.at(date.time_since_epoch().count()).day);
}

std::optional<sys_seconds> dayStart(std::string_view key) {
  int year = 0, month = 0, day = 0;
  char tail = 0;
  const std::string text(key);
  if (key.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!date.ok() || LocalClock::dayKey(std::chrono::sys_days(date).time_since_epoch().count()) != key)
    return std::nullopt;
  return Dates::fromLocalTime(year, month, day);
}

unsigned defaultWorkers() {
  // The processors this process may run on: fewer than the machine has under taskset or a cpuset, where
  // more threads would only take turns.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// One indexing run: the transcripts that grew are read side by side, each by one worker with a reader
// of its own, and what they hold is applied to the index on the caller's thread, one after the other in
// the order of the walk, so that the index, its saves and the progress are those of one reader.
class IndexRun {
 public:
  IndexRun(const std::vector<std::string>& roots, const std::function<void(double)>& progress, unsigned workers,
           const TranscriptRead& read)
      : listing_(std::async(std::launch::async, listTranscripts, std::max(workers, 1u))),
        text_(readIndexText()),
        index_((text_ ? decodePadded(text_->text()) : std::nullopt).value_or(TranscriptIndexData{})),
        workers_(std::max(workers, 1u)),
        read_(read),
        progress_(progress),
        processor_(roots),
        saves_(url(), [this](std::string_view text, AtomicFile::Sync sync) {
          makeFolders(sync);
          return writeKeepingOpen(text, sync);
        }) {}

  TranscriptIndexData run() {
    select();
    if (selected_.empty() && savedAsRead()) return std::move(index_);
    text_.reset();
    readers_.resize(workers_);
    parallelInOrder(
        batchStarts_.size(), {workers_, batchesAheadPerWorker * workers_},
        [this](unsigned worker, std::size_t batch) {
          std::vector<ReadTranscript> reads;
          for (std::size_t i = batchStarts_[batch]; i < batchEnd(batch); ++i)
            reads.push_back(readTranscript(worker, i));
          return reads;
        },
        [this](std::size_t batch, std::vector<ReadTranscript>&& reads) {
          for (std::size_t i = batchStarts_[batch]; i < batchEnd(batch); ++i)
            applyTranscript(i, reads[i - batchStarts_[batch]]);
        });
    index_.updatedAt = currentTime();
    saves_.save(index_, processor_.takeChanges(), AtomicFile::Sync::durable);
    if (progress_) progress_(1.0);
    return std::move(index_);
  }

 private:
  struct Selected {
    Transcript transcript;
    std::uint64_t start;  // offset the reading starts from
  };

  std::future<std::vector<Transcript>> listing_;  // the walk goes on while the index is loaded
  std::optional<IndexText> text_;                 // the index file as it was read
  TranscriptIndexData index_;
  const unsigned workers_;
  const TranscriptRead& read_;
  const std::function<void(double)>& progress_;
  LineProcessor processor_;
  bool foldersMade_ = false;
  IndexSaves saves_;
  std::vector<Selected> selected_;
  std::vector<std::size_t> batchStarts_;              // the first selected transcript of each batch
  std::uint64_t total_ = 0;                           // bytes to read
  std::uint64_t done_ = 0;                            // bytes read and applied
  std::vector<std::unique_ptr<LineReader>> readers_;  // one per worker

  // The transcripts that grew since their last read (or are new), with the bytes to read in all, in batches.
  void select() {
    std::uint64_t batchBytes = 0;
    for (auto& transcript : listing_.get()) {
      auto it = index_.files.find(transcript.path);
      if (it == index_.files.end()) {
        if (transcript.size == 0) continue;
      } else if (it->second.offset > transcript.size) {
        // Rewritten or truncated since the last run: read again from the start.
        it->second = TranscriptFileState{};
      } else if (it->second.offset == transcript.size) {
        continue;
      }
      const std::uint64_t start = it == index_.files.end() ? 0 : it->second.offset;
      if (batchStarts_.empty() || selected_.size() - batchStarts_.back() == transcriptsPerBatch ||
          batchBytes >= bytesPerBatch) {
        batchStarts_.push_back(selected_.size());
        batchBytes = 0;
      }
      batchBytes += transcript.size - start;
      total_ += transcript.size - start;
      selected_.push_back({std::move(transcript), start});
    }
  }

  std::size_t batchEnd(std::size_t batch) const {
    return batch + 1 < batchStarts_.size() ? batchStarts_[batch + 1] : selected_.size();
  }

  // A run with nothing to read changes only the time of the index: when the file holds the index's own
  // encoding, it is written again as it was read with the new time, and the index is not encoded at all.
  bool savedAsRead() {
    const auto head = text_ ? encodedHead(text_->text(), index_) : std::nullopt;
    if (!head) return false;
    index_.updatedAt = currentTime();
    const std::string time = Dates::toISO8601(index_.updatedAt);
    const std::array<std::string_view, 3> pieces{*head, time, "\"}"};
    makeFolders(AtomicFile::Sync::durable);
    write(pieces);
    if (progress_) progress_(1.0);
    return true;
  }

  // The data folders are made before the first save of a run and again before its durable one (in case
  // they went meanwhile), not before each of its many saves.
  void makeFolders(AtomicFile::Sync sync) {
    if (!std::exchange(foldersMade_, true) || sync == AtomicFile::Sync::durable) Paths::ensureDirs();
  }

  // On a worker's thread; touches nothing of the index.
  ReadTranscript readTranscript(unsigned worker, std::size_t i) {
    try {
      if (!readers_[worker]) readers_[worker] = std::make_unique<LineReader>();
      return read_(*readers_[worker], selected_[i].transcript.path, selected_[i].start);
    } catch (...) {
      // Not read this time, like a transcript that cannot be opened; the others are not affected.
      return ReadTranscript{};
    }
  }

  void applyTranscript(std::size_t i, const ReadTranscript& read) {
    auto& [transcript, start] = selected_[i];
    // Its reading is done: the index takes the path over instead of a copy.
    TranscriptFileEntry& entry = *index_.files.try_emplace(std::move(transcript.path)).first;
    processor_.apply(read, entry.second, index_);
    entry.second.size = transcript.size;
    done_ += entry.second.offset - start;
    processor_.fileChanged(entry);
    if (progress_) progress_(static_cast<double>(done_) / static_cast<double>(std::max<std::uint64_t>(total_, 1)));
    // Intermediate saves only bound the work an interruption loses; the final save is the durable one.
    if (i % 15 == 14) saves_.save(index_, processor_.takeChanges(), AtomicFile::Sync::none);
  }
};

}  // namespace

TranscriptIndexData update(const std::vector<std::string>& roots, const std::function<void(double)>& progress,
                           unsigned workers) {
  return update(roots, progress, workers, [](LineReader& reader, const fs::path& file, std::uint64_t offset) {
    return reader.read(file, offset);
  });
}

TranscriptIndexData update(const std::vector<std::string>& roots, const std::function<void(double)>& progress,
                           unsigned workers, const TranscriptRead& read) {
  return IndexRun(roots, progress, workers, read).run();
}

}  // namespace TranscriptIndex

}  // namespace murvo
