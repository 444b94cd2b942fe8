#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <utility>

#include "Base/AtomicFile.hpp"
#include "Support/DayTotals.hpp"
#include "Support/Files.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "Support/TempHome.hpp"
#include "Support/TranscriptTree.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/TranscriptIndex.hpp"
#include "WayfellCore/TranscriptLines.hpp"

namespace murvo {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> roots = {"/home/ada/code"};

// The index file without the index's last key, updatedAt, which runs at different times do not share; the
// changes appended after the index stay.
std::string withoutUpdatedAt(const std::string& text) {
  const auto at = text.find(",\"updatedAt\"");
  return at == std::string::npos ? text : text.substr(0, at) + text.substr(text.find('}', at));
}

std::string encodedWithoutUpdatedAt(const TranscriptIndexData& index) {
  return withoutUpdatedAt(TranscriptIndex::encode(index));
}

// What a run shows: the progress it reports, the index file as each progress call finds it (a hash of
// its text), and the index it gives back.
struct RunTrace {
  std::vector<double> progress;
  std::vector<std::size_t> filesSeen;
  std::string index;
  TranscriptIndexData data;
};

RunTrace traceRun(unsigned workers, const TranscriptRead& read) {
  RunTrace trace;
  trace.data = TranscriptIndex::update(
      roots,
      [&](double fraction) {
        trace.progress.push_back(fraction);
        const auto file = AtomicFile::read(TranscriptIndex::url()).value_or("");
        trace.filesSeen.push_back(std::hash<std::string>{}(withoutUpdatedAt(file)));
      },
      workers, read);
  trace.index = encodedWithoutUpdatedAt(trace.data);
  return trace;
}

void expectSameRun(const RunTrace& many, const RunTrace& one) {
  EXPECT_EQ(many.progress, one.progress);
  ASSERT_EQ(many.filesSeen.size(), one.filesSeen.size());
  for (std::size_t i = 0; i < one.filesSeen.size(); ++i)
    EXPECT_EQ(many.filesSeen[i], one.filesSeen[i]) << "file seen by progress call " << i << " differs";
  EXPECT_TRUE(many.index == one.index) << "the indexes differ";
}

void startAfresh() {
  fs::remove_all(Paths::claudeProjects());
  fs::remove(TranscriptIndex::url());
}

using test::writeFile;

// Transcripts of the odd shapes the pass meets beside whole sessions: empty, only half a line, no JSON at
// all, a session that goes on in a second transcript, one that cannot be read, and a folder and a dangling
// link named as transcripts.
void writeOddTranscripts(const std::vector<fs::path>& sessions) {
  const fs::path dir = Paths::claudeProjects() / "-home-ada-code-odd";
  fs::create_directories(dir);
  writeFile(dir / "empty.jsonl", "");
  writeFile(dir / "half.jsonl", R"({"type":"user","message":{"role":"user","content":"hi"},"timestamp":"2026-02)");
  constexpr char binary[] = "\0\xff\xfe{\"type\":\"user\"\n\n{\n\x01\x02\n";
  writeFile(dir / "binary.jsonl", std::string_view(binary, sizeof binary - 1));
  fs::copy_file(sessions[4], dir / "same-session.jsonl");
  fs::copy_file(sessions[6], dir / "unreadable.jsonl");
  fs::permissions(dir / "unreadable.jsonl", fs::perms::none);
  fs::create_directory(dir / "folder.jsonl");
  fs::create_symlink(dir / "missing", dir / "dangling.jsonl");
}

// Reads as the pass does; a transcript without read permission is refused also to root, whom file modes
// do not stop, as open(2) refuses it to everyone else.
ReadTranscript readAsAnyUser(LineReader& reader, const fs::path& file, std::uint64_t offset) {
  std::error_code error;
  if ((fs::status(file, error).permissions() & fs::perms::owner_read) == fs::perms::none) return ReadTranscript{};
  return reader.read(file, offset);
}

// A first run over a generated tree of several hundred small transcripts (with damaged lines, transcripts
// that end in half a line, and the odd ones), then a run after sessions went on, transcripts were cut
// short or rewritten, new ones came and the unreadable one became readable.
std::vector<RunTrace> coldThenWarm(unsigned workers) {
  startAfresh();
  test::TranscriptWriter writer(7, 30);
  const auto files = writer.writeTree(Paths::claudeProjects(), 2 << 20, 300);
  for (int i : {3, 11, 20, 150}) writer.writeHalfLine(files[i]);
  writeOddTranscripts(files);
  std::vector<RunTrace> runs;
  runs.push_back(traceRun(workers, readAsAnyUser));
  for (int i : {0, 3, 5, 20, 33, 120, 299}) writer.continueSession(files[i], 6 << 10);
  fs::resize_file(files[8], fs::file_size(files[8]) / 3);
  writer.writeSession(files[12], 4, 3 << 10);
  writer.writeTree(Paths::claudeProjects(), 100 << 10, 20);
  fs::permissions(Paths::claudeProjects() / "-home-ada-code-odd" / "unreadable.jsonl", fs::perms::owner_read);
  runs.push_back(traceRun(workers, readAsAnyUser));
  return runs;
}

TEST(TranscriptIndexWorkers, ManyWorkersLeaveWhatOneLeaves) {
  test::TempHome home;
  // A zone that changes to summer time within the generated days.
  test::ScopedTimeZone zone("America/New_York");
  const auto one = coldThenWarm(1);
  // The runs have work of every kind: half lines left for later, a transcript not read, one cut below
  // its offset; the progress goes up to 1 after each transcript.
  const std::string unreadable = (Paths::claudeProjects() / "-home-ada-code-odd" / "unreadable.jsonl").string();
  auto halfRead = [](const TranscriptIndexData& index) {
    return std::count_if(index.files.begin(), index.files.end(),
                         [](const auto& file) { return file.second.offset < file.second.size; });
  };
  EXPECT_EQ(halfRead(one.front().data), 6);  // four that end in half a line, half.jsonl, unreadable.jsonl
  EXPECT_EQ(one.front().data.files.at(unreadable).offset, 0u);
  EXPECT_EQ(one.back().data.files.at(unreadable).offset, one.back().data.files.at(unreadable).size);
  EXPECT_EQ(one.back().data.files.size(), 324u);  // the generated ones and four odd ones of size
  EXPECT_GE(one.back().data.days.size(), 30u);    // some weeks, over the change to summer time
  for (const auto& run : one) {
    EXPECT_GT(run.progress.size(), 20u);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    EXPECT_EQ(run.progress.back(), 1.0);
  }
  for (unsigned workers : {3u, 8u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const auto many = coldThenWarm(workers);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t run = 0; run < one.size(); ++run) {
      SCOPED_TRACE(run == 0 ? "first run" : "second run");
      expectSameRun(many[run], one[run]);
    }
  }
}

// The days whose totals differ from the generator's sums.
std::vector<std::string> daysShort(const TranscriptIndexData& index, const test::TranscriptWriter& writer) {
  return test::daysThatDiffer(test::indexedTotals(index), test::writtenTotals(writer.counted()));
}

TEST(TranscriptIndexWorkers, DayTotalsAreTheSumsOfWhatWasWritten) {
  test::TempHome home;
  // Sessions of short texts last an hour or more. They start on the hour: zones whose midnight falls between
  // two hours of UTC have some go on past it, each zone others. St John's clocks change within the days.
  test::TranscriptWriter writer(11, 30);
  writer.shortenTexts(20);
  const auto files = writer.writeTree(Paths::claudeProjects(), 3 << 20, 30);
  for (const char* name : {"Asia/Kathmandu", "Asia/Kolkata", "America/St_Johns", "Australia/Eucla", "Asia/Tehran",
                           "Pacific/Chatham", "Australia/Darwin", "Pacific/Marquesas"}) {
    SCOPED_TRACE(name);
    test::ScopedTimeZone zone(name);
    fs::remove(TranscriptIndex::url());
    EXPECT_EQ(daysShort(TranscriptIndex::update(roots, nullptr, 3), writer), std::vector<std::string>{});
  }
  // A second run goes on from the read offsets and the last event of each transcript.
  test::ScopedTimeZone zone("Asia/Kathmandu");
  fs::remove(TranscriptIndex::url());
  TranscriptIndex::update(roots, nullptr, 3);
  for (int i : {2, 11, 17, 29}) writer.continueSession(files[i], 40 << 10);
  EXPECT_EQ(daysShort(TranscriptIndex::update(roots, nullptr, 3), writer), std::vector<std::string>{});
}

// The transcript the pass meets last: the walk is that of the pass over an unchanged folder.
fs::path lastInWalk() {
  fs::path last;
  for (const auto& entry : fs::recursive_directory_iterator(Paths::claudeProjects()))
    if (entry.path().extension() == ".jsonl") last = entry.path();
  return last;
}

TEST(TranscriptIndexWorkers, ATranscriptThatFailsAffectsOnlyItself) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  enum class Failure { vanishes, becomesAFolder, readingThrows, nameIsNotUTF8 };
  for (Failure failure : {Failure::vanishes, Failure::becomesAFolder, Failure::readingThrows, Failure::nameIsNotUTF8}) {
    SCOPED_TRACE(static_cast<int>(failure));
    auto writeTree = [] { test::TranscriptWriter(5).writeTree(Paths::claudeProjects(), 300 << 10, 30); };
    // What one worker makes of the tree without the transcript that fails.
    startAfresh();
    writeTree();
    fs::path victim = lastInWalk();
    fs::remove(victim);
    const std::string expected = encodedWithoutUpdatedAt(TranscriptIndex::update(roots, nullptr, 1));

    startAfresh();
    writeTree();
    if (failure == Failure::nameIsNotUTF8) {
      const fs::path renamed = victim.parent_path() / "bad\xff.jsonl";
      fs::rename(victim, renamed);
      victim = renamed;
    }
    const std::uint64_t size = fs::file_size(victim);
    // Two workers read at most 16 transcripts ahead of the one applied: the last one is not read
    // yet when the first progress call comes.
    bool failed = false;
    auto fail = [&](double) {
      if (std::exchange(failed, true)) return;
      fs::remove(victim);
      if (failure == Failure::becomesAFolder) fs::create_directory(victim);
    };
    auto read = [&](LineReader& reader, const fs::path& file, std::uint64_t offset) {
      if (failure == Failure::readingThrows && file == victim) throw std::runtime_error("cannot read");
      return reader.read(file, offset);
    };
    std::function<void(double)> progress;
    if (failure == Failure::vanishes || failure == Failure::becomesAFolder) progress = fail;
    TranscriptIndexData index = TranscriptIndex::update(roots, progress, 2, read);

    if (failure == Failure::nameIsNotUTF8) {
      EXPECT_FALSE(index.files.count(victim.string()));
    } else {
      // Listed, not read: its size is recorded and its offset stays, so the next run tries again.
      EXPECT_EQ(index.files.at(victim.string()), (TranscriptFileState{size, 0, std::nullopt, std::nullopt}));
      index.files.erase(victim.string());
    }
    EXPECT_TRUE(encodedWithoutUpdatedAt(index) == expected)
        << "the other transcripts are not indexed as they are alone";
  }
}

TEST(TranscriptIndexWorkers, AnInterruptedRunGoesOnFromItsLastSave) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  test::TranscriptWriter(9).writeTree(Paths::claudeProjects(), 400 << 10, 40);
  const std::string whole = encodedWithoutUpdatedAt(TranscriptIndex::update(roots, nullptr, 1));
  fs::remove(TranscriptIndex::url());

  int calls = 0;
  auto cancelAtTheTwentieth = [&](double) {
    if (++calls == 20) throw std::runtime_error("cancelled");
  };
  EXPECT_THROW(TranscriptIndex::update(roots, cancelAtTheTwentieth, 4), std::runtime_error);
  const auto saved = TranscriptIndex::load();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->files.size(), 15u);
  EXPECT_EQ(saved->updatedAt, TranscriptIndexData::distantPast());

  // Nothing is counted twice and nothing is left out.
  EXPECT_TRUE(encodedWithoutUpdatedAt(TranscriptIndex::update(roots, nullptr, 4)) == whole);
}

// A cold run over 60 transcripts that ends at its 50th progress call, after its saves at the 15th, 30th and
// 45th transcript, with the index file as each progress call found it.
std::vector<std::string> interruptedColdRun() {
  fs::remove(TranscriptIndex::url());
  std::vector<std::string> filesSeen;
  auto cancelAtTheFiftieth = [&](double) {
    filesSeen.push_back(AtomicFile::read(TranscriptIndex::url()).value_or(""));
    if (filesSeen.size() == 50) throw std::runtime_error("cancelled");
  };
  EXPECT_THROW(TranscriptIndex::update(roots, cancelAtTheFiftieth, 4), std::runtime_error);
  return filesSeen;
}

TEST(TranscriptIndexWorkers, SavesAfterTheFirstAppendWhatChangedAndACutShortOneIsPassedOver) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  test::TranscriptWriter writer(9);
  writer.writeTree(Paths::claudeProjects(), 600 << 10, 60);
  const std::string whole = encodedWithoutUpdatedAt(TranscriptIndex::update(roots, nullptr, 1));

  const auto firstAppended = [](const std::string& text) { return text.find('\n', text.find('\n') + 1); };
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> leave;  // what an interruption while writing left
    std::size_t savedFiles;
  } cases[] = {
      {"every save written", [](const std::string& text) { return text; }, 45},
      {"the last save cut short", [](const std::string& text) { return text.substr(0, text.size() - 1); }, 30},
      {"the first appended save cut short",
       [&](const std::string& text) { return text.substr(0, firstAppended(text) - 20); }, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto seen = interruptedColdRun();
    ASSERT_EQ(seen.size(), 50u);
    // The saves after the first leave the file as it was and add a line of what changed.
    EXPECT_EQ(seen[15].find('\n'), std::string::npos);
    EXPECT_TRUE(seen[30].starts_with(seen[15] + "\n"));
    EXPECT_TRUE(seen[45].starts_with(seen[30] + "\n"));
    EXPECT_EQ(seen[45], *AtomicFile::read(TranscriptIndex::url()));

    AtomicFile::write(TranscriptIndex::url(), c.leave(seen[45]));
    const auto saved = TranscriptIndex::load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->files.size(), c.savedFiles);
    EXPECT_EQ(saved->updatedAt, TranscriptIndexData::distantPast());

    // Nothing is counted twice and nothing is left out; the last save writes the whole index alone.
    const auto index = TranscriptIndex::update(roots, nullptr, 4);
    EXPECT_EQ(daysShort(index, writer), std::vector<std::string>{});
    EXPECT_TRUE(encodedWithoutUpdatedAt(index) == whole);
    EXPECT_TRUE(AtomicFile::read(TranscriptIndex::url()) == TranscriptIndex::encode(index));
  }
}

TEST(TranscriptIndexWorkers, AFileAnotherWroteMeanwhileIsReplacedWholeNeverAppendedTo) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  test::TranscriptWriter writer(9);
  writer.writeTree(Paths::claudeProjects(), 600 << 10, 60);
  TranscriptIndex::save(TranscriptIndexData{});
  std::vector<std::size_t> savedFiles;
  const auto index = TranscriptIndex::update(
      roots,
      [&](double) {
        // After the run's first save, another run puts an index of its own in place.
        if (savedFiles.size() == 20) TranscriptIndex::save(TranscriptIndexData{});
        const auto saved = TranscriptIndex::load();
        ASSERT_TRUE(saved.has_value());
        savedFiles.push_back(saved->files.size());
      },
      4);
  ASSERT_EQ(savedFiles.size(), 61u);
  EXPECT_EQ(savedFiles[15], 15u);
  // The save after the 30th transcript is dropped rather than added to the other run's index.
  EXPECT_EQ(savedFiles[30], 0u);
  EXPECT_EQ(savedFiles[45], 45u);
  EXPECT_EQ(daysShort(index, writer), std::vector<std::string>{});
  EXPECT_TRUE(AtomicFile::read(TranscriptIndex::url()) == TranscriptIndex::encode(index));
}

}  // namespace
}  // namespace murvo
