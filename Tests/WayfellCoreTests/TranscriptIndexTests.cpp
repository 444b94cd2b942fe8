/*
 * Tests of the index that sums up transcripts by day, project and session. The update tests write
 * transcripts below the projects folder of a temporary home, run TranscriptIndex::update, and
 * check the index it returns, the file it leaves and the progress it reports. State passes from
 * one run to the next only through that file, so calling update twice in a test checks what is
 * saved as well as what is counted. The home has to exist before any path is used, and the time
 * zone is fixed wherever a test expects a particular day. The tests of the data type and the file
 * form work without transcripts, on hand-built values and edited JSON.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "Base/AtomicFile.hpp"
#include "Support/Fixtures.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/TranscriptIndex.hpp"
#include "WayfellCore/TranscriptLines.hpp"

namespace murvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Ends in a slash because the transcript's name is appended to it as plain text.
const std::string realRun = "claude-code-2.1.346/oauth-run/projects/-home-ada-code-demo/";

// Gives one compact JSON line without its newline, so that a test decides whether the line is
// complete. Only the time of day varies: the date is fixed at 2026-03-04, the day under which the
// tests look up their counts. The default cwd lies below the root "/w" that most of them pass to
// update.
std::string userPrompt(const std::string& time, const std::string& session = "s1", const std::string& cwd = "/w/app") {
  return R"({"type":"user","message":{"role":"user","content":"go"},"timestamp":"2026-03-04T)" + time + R"(","cwd":")" +
         cwd + R"(","sessionId":")" + session + "\"}";
}

fs::path transcript(const std::string& name) { return Paths::claudeProjects() / "-w-app" / name; }

// Replaces what the file held. The unnamed stream closes at the end of the statement, so the bytes
// are on disk before the next update looks at the file's size.
void writeIndexedTranscript(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Leaves the bytes already indexed as they are, so the recorded offset still points at the same
// place in the file.
void appendTranscript(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::app) << content;
}

// Collects the fractions a run reports. The callback holds a pointer to this object, so the object
// must stay in place and outlive the run.
struct Progress {
  std::vector<double> values;
  std::function<void(double)> callback() {
    return [this](double v) { values.push_back(v); };
  }
};

// A day's 1440 minutes take 180 bytes, lowest bit first. Minute 1439 is 179 * 8 + 7, so it sets
// the top bit of byte 179; minute 8 sets the lowest bit of byte 1.
TEST(TranscriptIndexData, MinuteBitsAndActiveMinutes) {
  ProjectDayStat stat("/p", "p");
  stat.setMinute(23 * 60 + 59);
  stat.setMinute(8);
  EXPECT_EQ(stat.minuteBits[179], 0x80);
  EXPECT_EQ(stat.minuteBits[1], 0x01);
  EXPECT_EQ(stat.activeMinutes(), 2);

  // The minutes of a day are the union over its projects, not their sum: both projects are active
  // at 10:15, and that minute counts once.
  TranscriptIndexData index;
  EXPECT_EQ(index.activeMinutes("2026-03-04"), 0);
  ProjectDayStat a("/a", "a"), b("/b", "b");
  a.setMinute(10 * 60 + 15);
  b.setMinute(10 * 60 + 15);
  index.days["2026-03-04"] = {{"/a", a}, {"/b", b}};
  EXPECT_EQ(index.activeMinutes("2026-03-04"), 1);
  EXPECT_EQ(index.days["2026-03-04"]["/a"].activeMinutes(), 1);

  stat.inputTokens = 1;
  stat.outputTokens = 2;
  stat.cacheRead = 3;
  // The other three counts add up to 6, so a plain sum would overflow. The total has to stop at
  // the largest value instead.
  stat.cacheCreate = INT64_MAX;
  EXPECT_EQ(stat.totalTokens(), INT64_MAX);
}

TEST(TranscriptIndexData, FileForm) {
  test::TempHome home;
  TranscriptIndex::save(TranscriptIndexData{});
  auto text = AtomicFile::read(TranscriptIndex::url());
  ASSERT_TRUE(text.has_value());
  // The whole index is a single line with no newline at its end.
  EXPECT_EQ(text->find('\n'), std::string::npos);
  EXPECT_NE(text->find(R"("updatedAt":"0001-01-01T00:00:00Z")"), std::string::npos) << *text;
  EXPECT_EQ(TranscriptIndex::load(), TranscriptIndexData{});

  TranscriptIndexData index;
  index.files["/t.jsonl"] = TranscriptFileState{10, 5, std::nullopt, std::nullopt};
  ProjectDayStat stat("/p", "p");
  stat.setMinute(0);
  stat.byModel["Opus"] = 3;
  stat.sessions = {"s"};
  index.days["2026-03-04"]["/p"] = stat;
  SessionStat session;
  session.sessionId = "s";
  session.path = "/p";
  session.name = "p";
  // The half second is there to be lost: dates are written in whole seconds, so the file holds
  // 09:00:00Z.
  session.first = Dates::Milliseconds(sys_days(2026y / 3 / 4) + 9h + 500ms);
  session.last = session.first;
  index.sessions["s"] = session;
  const Json json = Json::parse(TranscriptIndex::encode(index));
  // Optional values that are not set are left out altogether, not written as null.
  EXPECT_FALSE(json["files"]["/t.jsonl"].contains("lastEvent"));
  EXPECT_FALSE(json["files"]["/t.jsonl"].contains("lastMessageId"));
  EXPECT_FALSE(json["sessions"]["s"].contains("title"));
  EXPECT_FALSE(json["sessions"]["s"].contains("costUSD"));
  EXPECT_EQ(json["sessions"]["s"]["first"], "2026-03-04T09:00:00Z");
  // 180 bytes written as four characters for every three come to 240.
  EXPECT_EQ(json["days"]["2026-03-04"]["/p"]["minuteBits"].get<std::string>().size(), 240u);

  TranscriptIndex::save(index);
  auto loaded = TranscriptIndex::load();
  ASSERT_TRUE(loaded.has_value());
  // The days are compared apart from the sessions, because the session's half second does not
  // survive the file and the two indexes as a whole would differ.
  EXPECT_EQ(loaded->days, index.days);
  EXPECT_EQ(loaded->sessions.at("s").first, Dates::Milliseconds(sys_days(2026y / 3 / 4) + 9h));

  Json noUpdatedAt = json;
  noUpdatedAt.erase("updatedAt");
  // Four characters can hold only three bytes, far short of the 180 a day needs.
  Json shortBits = json;
  shortBits["days"]["2026-03-04"]["/p"]["minuteBits"] = "AAAA";
  Json fractional = json;
  // The reader refuses fractions of a second, a form the encoder does not write either.
  fractional["sessions"]["s"]["last"] = "2026-03-04T09:00:00.5Z";
  // Returns a copy of the good index with one value replaced, so that a refusal can only come from
  // that value. A key the index lacks, such as costUSD, is added. In the pointers "~1" stands for
  // a slash inside a key: "~1p" is the project "/p".
  auto changed = [&](const Json::json_pointer& at, Json value) {
    Json out = json;
    out[at] = std::move(value);
    return out;
  };
  const auto prompts = "/days/2026-03-04/~1p/prompts"_json_pointer;
  const std::vector<Json> bad = {noUpdatedAt,
                                 shortBits,
                                 fractional,
                                 changed("/files/~1t.jsonl/size"_json_pointer, -1),
                                 changed(prompts, 1.5),
                                 changed(prompts, nullptr),
                                 changed("/sessions/s/tokens"_json_pointer, "3"),
                                 changed("/sessions/s/costUSD"_json_pointer, "0.5"),
                                 changed("/version"_json_pointer, std::int64_t{1} << 40),
                                 changed("/days/2026-03-04/~1p/sessions"_json_pointer, "s")};
  // The range is evaluated before the loop variable comes into scope, so the second "bad" is still
  // the vector. One wrong value anywhere makes load give up the whole index, not just the entry it
  // is in.
  for (const Json& bad : bad) {
    AtomicFile::write(TranscriptIndex::url(), bad.dump());
    EXPECT_FALSE(TranscriptIndex::load().has_value()) << bad.dump().substr(0, 200);
  }

  // Unknown keys are passed over, a null optional is absent, a whole number is a cost, a repeated key's
  // last value counts.
  Json lenient = changed("/sessions/s/title"_json_pointer, nullptr);
  lenient["sessions"]["s"]["costUSD"] = 2;
  lenient["writtenBy"] = {{"tool", "other"}};
  // A Json object cannot hold a key twice, so the second version is spliced into the text before
  // the outermost closing brace. The reader meets 5 first and then 1, and has to keep 1.
  lenient["version"] = 5;
  std::string lenientText = lenient.dump();
  lenientText.replace(lenientText.rfind('}'), 1, R"(,"version":1})");
  AtomicFile::write(TranscriptIndex::url(), lenientText);
  loaded = TranscriptIndex::load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->sessions.at("s").title, std::nullopt);
  EXPECT_EQ(loaded->sessions.at("s").costUSD, 2.0);
  EXPECT_EQ(loaded->version, 1);

  // A deeply nested value where a text is expected is looked at in place, never copied.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Dumped with its quotes, so that the replacement takes out the whole string and leaves
  // well-formed JSON with nested arrays in its place.
  const std::string bits = json["days"]["2026-03-04"]["/p"]["minuteBits"].dump();
  for (const std::string& field : {bits, std::string(R"("2026-03-04T09:00:00Z")")}) {
    // The date stands in the text twice, as first and as last; find replaces only the first
    // occurrence.
    std::string text = json.dump();
    text.replace(text.find(field), field.size(), deep);
    AtomicFile::write(TranscriptIndex::url(), text);
    EXPECT_FALSE(TranscriptIndex::load().has_value());
  }
}

// New York is five hours behind UTC in early March, so its 4 March runs from 05:00 UTC to 05:00
// UTC on the 5th.
TEST(TranscriptIndex, DayKeys) {
  test::ScopedTimeZone zone("America/New_York");
  const auto time = sys_days(2026y / 3 / 5) + 3h;  // 22:00 on the 4th in New York
  EXPECT_EQ(TranscriptIndex::dayKey(time), "2026-03-04");
  EXPECT_EQ(TranscriptIndex::dayStart("2026-03-04"), sys_days(2026y / 3 / 4) + 5h);
  // An unpadded month, a day that does not exist, ten characters without dashes, and nothing at
  // all: none of them is a day.
  for (auto bad : {"2026-3-04", "2026-02-30", "20260304xx", ""}) EXPECT_FALSE(TranscriptIndex::dayStart(bad)) << bad;
}

TEST(TranscriptIndex, UpdateReadsOnlyWhatWasAdded) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  {
    // With no transcripts there is no fraction to work out, yet a run still reports 1.0 once and
    // saves its index.
    Progress progress;
    auto index = TranscriptIndex::update({"/w"}, progress.callback());
    EXPECT_EQ(progress.values, (std::vector<double>{1.0}));
    EXPECT_GT(index.updatedAt, TranscriptIndexData::distantPast());
    EXPECT_EQ(TranscriptIndex::load(), index);
  }
  // A 100-byte transcript whose complete lines take the first 60 bytes; an empty one is not recorded.
  const std::string first = R"({"type":"x","pad":")" + std::string(38, 'p') + "\"}\n";
  ASSERT_EQ(first.size(), 60u);
  writeIndexedTranscript(transcript("a.jsonl"), first + std::string(40, 'q'));
  writeIndexedTranscript(transcript("empty.jsonl"), "");
  // Holds a countable prompt under the wrong extension; if it were read, the number of files below
  // would be 2.
  writeIndexedTranscript(transcript("notes.json"), userPrompt("10:00:00Z") + "\n");
  Progress progress;
  auto index = TranscriptIndex::update({"/w"}, progress.callback());
  // The first value is the 60 bytes consumed of the 100 there were to read. The closing 1.0 comes
  // even though 40 bytes are left for later.
  EXPECT_EQ(progress.values, (std::vector<double>{0.6, 1.0}));
  ASSERT_EQ(index.files.size(), 1u);
  EXPECT_EQ(index.files.at(transcript("a.jsonl").string()), (TranscriptFileState{100, 60, std::nullopt, std::nullopt}));

  // Grown by an incomplete line only: selected, nothing consumed, the new size recorded.
  appendTranscript(transcript("a.jsonl"), "rrrr");
  Progress incomplete;
  index = TranscriptIndex::update({"/w"}, incomplete.callback());
  // The file is read again from byte 60, but its 44 further bytes hold no newline, so progress
  // stays at 0 until the closing call.
  EXPECT_EQ(incomplete.values, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(index.files.at(transcript("a.jsonl").string()).size, 104u);
  EXPECT_EQ(index.files.at(transcript("a.jsonl").string()).offset, 60u);

  // The line is finished and a prompt follows: only the new bytes are read.
  appendTranscript(transcript("a.jsonl"), "\n" + userPrompt("10:00:00Z") + "\n");
  index = TranscriptIndex::update({"/w"}, nullptr);
  EXPECT_EQ(index.days.at("2026-03-04").at("/w/app").prompts, 1);
  // A copy, since the next run assigns to index.
  const auto before = index;

  // Nothing changed: only updatedAt moves, and progress is called once.
  Progress unchanged;
  index = TranscriptIndex::update({"/w"}, unchanged.callback());
  EXPECT_EQ(unchanged.values, (std::vector<double>{1.0}));
  EXPECT_EQ(index.files, before.files);
  EXPECT_EQ(index.days, before.days);
  EXPECT_EQ(index.sessions, before.sessions);
}

// An index file far larger than any index (here a sparse one of a terabyte) is no index: it is neither read nor
// held in memory, and a run indexes the transcripts anew and leaves its own index in its place.
TEST(TranscriptIndex, AHugeIndexFileIsRebuilt) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  writeIndexedTranscript(transcript("a.jsonl"), userPrompt("10:00:00Z") + "\n");
  // The stream below creates no folders, so the index file's folder has to be there first.
  Paths::ensureDirs();
  std::ofstream(TranscriptIndex::url()) << R"({"version":1,"files":{},"days":{},"sessions":{},"updatedAt":)";
  // Extends the file to 2^40 bytes without writing them, so the test needs next to no disk space.
  fs::resize_file(TranscriptIndex::url(), std::uintmax_t{1} << 40);
  EXPECT_EQ(TranscriptIndex::load(), std::nullopt);

  auto index = TranscriptIndex::update({"/w"}, nullptr);
  EXPECT_EQ(index.days.at("2026-03-04").at("/w/app").prompts, 1);
  // A size below 1 MiB shows that the file was replaced, not written into or added to.
  EXPECT_LT(fs::file_size(TranscriptIndex::url()), std::uintmax_t{1} << 20);
  EXPECT_EQ(TranscriptIndex::load(), index);
}

// A run with nothing to read changes only the time: the file it leaves is the encoding of the index, whether the
// file it found was that encoding (written again as it was read) or another form of the same index.
TEST(TranscriptIndex, ARunWithNothingToReadLeavesTheEncodingOfTheIndex) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  // The title has a tab and quotes in it, so an entry that is taken over from the file must keep
  // its escapes exactly as the encoder writes them.
  writeIndexedTranscript(transcript("a.jsonl"),
                         userPrompt("10:00:00Z") + "\n" +
                             R"({"type":"ai-title","sessionId":"s1","aiTitle":"Tab\tand \"quotes\""})"
                             "\n");
  TranscriptIndexData indexed = TranscriptIndex::update({"/w"});
  // Set back to a fixed time, so that the run's own time is plainly later and the rest of the
  // index can be compared whole.
  indexed.updatedAt = TranscriptIndexData::distantPast();
  const std::string encoded = TranscriptIndex::encode(indexed);
  Json unknownKey = Json::parse(encoded);
  unknownKey["files"][transcript("a.jsonl").string()]["later"] = 1;
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"the encoding", encoded},
      {"spaced", Json::parse(encoded).dump(1)},
      {"keys in another order", Json::parse(encoded).dump()},
      {"a key of a later version", unknownKey.dump()},
      {"a key given twice", encoded.substr(0, encoded.size() - 1) + R"(,"version":1})"},
  };
  for (const auto& [name, form] : forms) {
    SCOPED_TRACE(name);
    AtomicFile::write(TranscriptIndex::url(), form);
    Progress progress;
    TranscriptIndexData index = TranscriptIndex::update({"/w"}, progress.callback());
    EXPECT_EQ(progress.values, (std::vector<double>{1.0}));
    EXPECT_GT(index.updatedAt, TranscriptIndexData::distantPast());
    // Compares the bytes, not the meaning: spacing, key order, the unknown key and the repeated
    // key must all be gone from the file.
    EXPECT_EQ(AtomicFile::read(TranscriptIndex::url()), TranscriptIndex::encode(index));
    index.updatedAt = TranscriptIndexData::distantPast();
    EXPECT_EQ(index, indexed);
  }
}

// The new text is shorter than the recorded offset, which is how the rewrite shows. Reading starts
// again at 0, but what was counted before is not taken back: 2 prompts from the old text and 1
// from the new make 3.
TEST(TranscriptIndex, RewrittenTranscriptIsReadAgainFromTheStart) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  writeIndexedTranscript(transcript("a.jsonl"), userPrompt("10:00:00Z") + "\n" + userPrompt("10:30:00Z") + "\n");
  TranscriptIndex::update({"/w"});
  writeIndexedTranscript(transcript("a.jsonl"), userPrompt("11:00:00Z") + "\n");
  auto index = TranscriptIndex::update({"/w"});
  EXPECT_EQ(index.days.at("2026-03-04").at("/w/app").prompts, 3);
  EXPECT_EQ(index.files.at(transcript("a.jsonl").string()).offset, userPrompt("11:00:00Z").size() + 1);
}

TEST(TranscriptIndex, TranscriptsWhosePathIsNotUTF8AreLeftOut) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  // The byte 0xff occurs in no valid UTF-8 text, so this path could not be a key in the JSON
  // index.
  writeIndexedTranscript(transcript("bad\xff.jsonl"), userPrompt("10:00:00Z") + "\n");
  writeIndexedTranscript(transcript("good.jsonl"), userPrompt("11:00:00Z") + "\n");
  // The second run starts from the file the first one saved; good.jsonl must not be counted again
  // there.
  TranscriptIndex::update({"/w"});
  auto index = TranscriptIndex::update({"/w"});
  EXPECT_EQ(index.files.size(), 1u);
  EXPECT_EQ(index.days.at("2026-03-04").at("/w/app").prompts, 1);
}

// The walk below the projects folder: transcripts in nested folders and links to transcripts are read; a linked
// folder is not entered (its transcripts would be counted twice), and names that only look alike are passed over.
TEST(TranscriptIndex, TheWalkFindsNestedAndLinkedTranscriptsButEntersNoLinkedFolder) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  const std::string line = userPrompt("10:00:00Z") + "\n";
  writeIndexedTranscript(transcript("top.jsonl"), line);
  // Two lines instead of one, so that its size and its share of the prompts tell it apart from the
  // others.
  writeIndexedTranscript(transcript("s1") / "subagents" / "agent-1.jsonl", line + line);
  // A name that starts with its only dot has no extension for fs::path; ".jsonl" is the whole
  // stem.
  writeIndexedTranscript(transcript(".jsonl"), line);
  writeIndexedTranscript(transcript("notes.jsonl.txt"), line);
  const fs::path outside = home.path() / "elsewhere";
  writeIndexedTranscript(outside / "linked.jsonl", line);
  fs::create_symlink(outside / "linked.jsonl", transcript("link.jsonl"));
  fs::create_directory_symlink(outside, transcript("linked-folder"));
  fs::create_symlink(outside / "missing.jsonl", transcript("dangling.jsonl"));

  const auto index = TranscriptIndex::update({"/w"});
  std::map<std::string, std::uint64_t> sizes;
  // Paths relative to the project's folder keep the temporary home out of the expected values. For
  // the link, the size is that of the transcript it points to.
  for (const auto& [path, state] : index.files) sizes[fs::path(path).lexically_relative(transcript(""))] = state.size;
  const std::map<std::string, std::uint64_t> expected = {
      {"top.jsonl", line.size()}, {"s1/subagents/agent-1.jsonl", 2 * line.size()}, {"link.jsonl", line.size()}};
  EXPECT_EQ(sizes, expected);
  // One prompt from top.jsonl, two from the nested transcript and one through the link. Entering
  // the linked folder would make it 5.
  EXPECT_EQ(index.days.at("2026-03-04").at("/w/app").prompts, 4);
}

TEST(TranscriptIndex, SavesEveryFifteenTranscripts) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  // Puts an index in place beforehand, so that load finds one from the first progress call on.
  TranscriptIndex::save(TranscriptIndexData{});
  for (int i = 0; i < 31; ++i) {
    std::string content = userPrompt("10:00:00Z", "s" + std::to_string(i)) + "\n";
    // This transcript names session s3, whose prompt is in another one. An entry that a title
    // changes must be encoded anew, not reused from an earlier save.
    if (i == 20)
      content += R"({"type":"ai-title","sessionId":"s3","aiTitle":"Late title"})"
                 "\n";
    writeIndexedTranscript(transcript("t" + std::to_string(i) + ".jsonl"), content);
  }
  std::vector<std::size_t> savedFiles;
  auto index = TranscriptIndex::update({"/w"}, [&](double) {
    auto saved = TranscriptIndex::load();
    // A failure here leaves only the callback, not the test; the run goes on and savedFiles ends
    // up shorter.
    ASSERT_TRUE(saved.has_value());
    // While the run is under way the saved time stays in the distant past, which marks the index
    // as unfinished. The last call is exempt.
    if (savedFiles.size() < 31) {
      EXPECT_EQ(saved->updatedAt, TranscriptIndexData::distantPast());
    }
    savedFiles.push_back(saved->files.size());
  });
  // One call for each of the 31 transcripts and a closing one. This also guards the subscripts
  // below.
  ASSERT_EQ(savedFiles.size(), 32u);
  // The save follows the progress call of its transcript: the 15th call, at subscript 14, still
  // finds no files, and the 16th finds 15.
  EXPECT_EQ(savedFiles[14], 0u);
  EXPECT_EQ(savedFiles[15], 15u);
  EXPECT_EQ(savedFiles[30], 30u);
  EXPECT_EQ(TranscriptIndex::load()->files.size(), 31u);
  EXPECT_EQ(index.sessions.size(), 31u);
  // The saves of a run reuse unchanged entries: the last file is still the whole index.
  EXPECT_EQ(AtomicFile::read(TranscriptIndex::url()), TranscriptIndex::encode(index));
  EXPECT_EQ(index.sessions.at("s3").title, "Late title");
}

// Filler is 27 bytes of opening, chunkBytes - 60 of padding and 3 of ending, so it stops 30 bytes
// before the chunk's end and the prompt behind it is split between two reads. The long line, at
// chunkBytes + 130, does not fit in a chunk wherever it starts.
TEST(TranscriptIndex, LinesAcrossReadChunksAndLongIgnoredLines) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  // The prompt straddles the first 8 MiB read; a later ignored line is longer than a chunk.
  const std::string filler =
      R"({"type":"progress","data":")" + std::string(LineProcessor::chunkBytes - 60, 'x') + "\"}\n";
  const std::string longIgnored =
      R"({"type":"progress","data":")" + std::string(LineProcessor::chunkBytes + 100, 'y') + "\"}\n";
  writeIndexedTranscript(transcript("big.jsonl"),
                         filler + userPrompt("10:00:00Z") + "\n" + longIgnored + userPrompt("10:20:00Z") + "\n");
  auto index = TranscriptIndex::update({"/w"});
  EXPECT_EQ(index.days.at("2026-03-04").at("/w/app").prompts, 2);
  // The offset counts ignored lines too. It must reach the end of the file, or the next run would
  // read the same bytes again.
  EXPECT_EQ(index.files.at(transcript("big.jsonl").string()).offset, fs::file_size(transcript("big.jsonl")));

  // An ignored line that is not finished yet is not consumed.
  appendTranscript(transcript("big.jsonl"), longIgnored.substr(0, longIgnored.size() - 1));
  const auto offset = index.files.at(transcript("big.jsonl").string()).offset;
  index = TranscriptIndex::update({"/w"});
  EXPECT_EQ(index.files.at(transcript("big.jsonl").string()).offset, offset);
  // The newline completes the long line, so this run starts at its beginning, passes over it and
  // counts the one prompt after it.
  appendTranscript(transcript("big.jsonl"), "\n" + userPrompt("10:30:00Z") + "\n");
  index = TranscriptIndex::update({"/w"});
  EXPECT_EQ(index.days.at("2026-03-04").at("/w/app").prompts, 3);
}

TEST(TranscriptIndex, IndexesRealTranscripts) {
  test::TempHome home;
  test::ScopedTimeZone zone("UTC");
  for (auto name : {"1abf1815-07f3-44f1-9ae4-ce5d72d30269.jsonl", "2df8cad5-6a25-4548-aad9-b957969ce3fc.jsonl"}) {
    const fs::path target = Paths::claudeProjects() / "-home-ada-code-demo" / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(test::fixture(realRun + name), target);
  }
  // The root is the parent of the folder the sessions ran in, so the project is that folder and
  // takes its last part, "demo", as its name.
  auto index = TranscriptIndex::update({"/home/ada/code"});
  const auto& stat = index.days.at("2026-12-12").at("/home/ada/code/demo");
  EXPECT_EQ(stat.name, "demo");
  EXPECT_EQ(stat.prompts, 3);
  // The sum over both sessions: 3269 tokens are from the one checked below, 9689 from the other.
  EXPECT_EQ(stat.byModel, (std::map<std::string, std::int64_t>{{"Sonnet", 3269 + 9689}}));
  EXPECT_EQ(stat.sessions.size(), 2u);
  const auto& session = index.sessions.at("1abf1815-07f3-44f1-9ae4-ce5d72d30269");
  EXPECT_EQ(session.tokens, 3269);
  // Costs are compared exactly. Adding them up in another order can change the last digits, as the
  // tail of 0.021012000000000003 below shows.
  EXPECT_EQ(session.costUSD, 0.02656);
  EXPECT_EQ(session.first, LineProcessor::parseDate("2026-12-12T13:45:31.836Z"));
  EXPECT_EQ(session.last, LineProcessor::parseDate("2026-12-12T13:45:47.467Z"));
  EXPECT_EQ(index.sessions.at("2df8cad5-6a25-4548-aad9-b957969ce3fc").costUSD, 0.021012000000000003);
}

TEST(TranscriptIndex, SpacedJsonOfOtherToolsIsNotIndexed) {
  // These transcripts were written by hand with blanks after the colons; the byte markers that pick
  // the lines to parse are those of Claude Code's compact lines, so nothing of them is counted.
  test::TempHome home;
  const fs::path folder = Paths::claudeProjects() / "-Users-test-project";
  fs::create_directories(folder);
  for (auto name : {"claude-code-session.jsonl", "claude-code-edge-cases.jsonl", "claude-code-token-usage.jsonl"})
    fs::copy_file(test::fixture(std::string("external/vibe-replay/") + name), folder / name);
  auto index = TranscriptIndex::update({});
  EXPECT_EQ(index.files.size(), 3u);
  EXPECT_TRUE(index.days.empty());
  // The offsets reach the end of each file: the lines were read and passed over, not left for a
  // later run.
  for (const auto& [path, state] : index.files) EXPECT_EQ(state.offset, fs::file_size(path)) << path;
}

}  // namespace
}  // namespace murvo
