/*
 * Exercises the stores on real files in a temporary home: live session records, project statuses
 * and the session registry of Claude Code. Tests put files there through a store or by writing raw
 * text, then check what the store reads back and which file names remain. The registry tests also
 * start real processes, because an entry counts as running only if its pid belongs to a fitting
 * process. Store calls take no home folder, so the TempHome has to exist before the first of them.
 * The WAYFELL_DEMO variable affects the whole process, so it is unset again right after the read
 * that needs it.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "Base/Dates.hpp"
#include "Support/CollidingProjects.hpp"
#include "Support/Eventually.hpp"
#include "Support/IsoDate.hpp"
#include "Support/NamedProcess.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Reports.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

using test::at;

// Lists each entry, lock files and kept copies included. Folder iteration has no fixed order,
// hence the set; a missing folder throws.
std::set<std::string> fileNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Makes a record carry a state that LiveRecord itself need not know; the tests use "idle", which
// the reader does not decode.
std::string withState(Json json, const char* state) {
  json["state"] = state;
  return json.dump();
}

LiveRecord record(const std::string& id, Date updated) {
  return LiveRecord(id, "/w/app", ProjectRef{"app", "/w/app"}, LiveState::waiting, updated);
}

}  // namespace

// Characters unfit for a file name each become "_", so "a/b:c ü" gives "a_b_c__", with one "_" for
// the two-byte "ü". An empty id becomes "_", and long ids are cut to 80 characters. Loading goes
// by the file name alone and does not compare the id inside, so different ids can reach the same
// record.
TEST(LiveStore, NamesFilesBySafeSessionId) {
  test::TempHome home;
  LiveStore::save(record("a/b:c ü", at("2026-03-01T10:00:00Z")));
  LiveStore::save(record("", at("2026-03-01T10:00:00Z")));
  LiveStore::save(record(std::string(100, 'x'), at("2026-03-01T10:00:00Z")));
  EXPECT_EQ(fileNames(home.dataDir() / "live"),
            (std::set<std::string>{"a_b_c__.json", "_.json", std::string(80, 'x') + ".json"}));
  auto loaded = LiveStore::load("a/b:c ü");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->sessionId, "a/b:c ü");
  EXPECT_EQ(LiveStore::load("a_b_c_?")->sessionId, "a/b:c ü") << "ids that map to one name share the file";
  EXPECT_FALSE(LiveStore::load("missing"));
}

TEST(LiveStore, LoadAllTakesOnlyDecodableJsonFiles) {
  test::TempHome home;
  LiveStore::save(record("good", at("2026-03-01T10:00:00Z")));
  std::string text = home.read(".murvo/live/good.json");
  // The extension must be exactly ".json" in lower case; a leading dot does not matter. Each of
  // these files holds a valid record, so only the name can rule it out.
  for (const char* name : {"x.JSON", "x.json.bak", "x", ".hidden.json"})
    home.write(fs::path(".murvo/live") / name, text);
  home.write(".murvo/live/truncated.json", text.substr(0, text.size() / 2));
  // The explicit length keeps the trailing NUL byte, at which a plain literal would end.
  home.write(".murvo/live/binary.json", std::string("\xff\xfe{\x00", 4));
  home.write(".murvo/live/idle.json", withState(Json::parse(text), "idle"));
  auto all = LiveStore::loadAll();
  EXPECT_EQ(all.size(), 2u) << "good.json and the hidden .hidden.json";
}

// The limit is exclusive: a record exactly 30 days old stays, one second more and it goes. A file
// whose record cannot be decoded stays however old its date is, as idle.json does at 90 days.
TEST(LiveStore, PruneDeletesExactlyTheStaleFilesItRead) {
  test::TempHome home;
  Date now = at("2026-03-31T12:00:00Z");
  LiveStore::save(record("edge", now - std::chrono::days{30}));
  LiveStore::save(record("old", now - std::chrono::days{30} - std::chrono::seconds{1}));
  LiveStore::save(record("current", now));
  // A stale copy of another session's record under a different name: only the copy may go.
  auto stale = record("current", now - std::chrono::days{60});
  // The copy holds the session id "current", so deleting by id instead of by the path that was
  // read would remove current.json and leave the copy.
  home.write(".murvo/live/copy.json", stale.toJSON().dump());
  home.write(".murvo/live/idle.json", withState(record("idle", now - std::chrono::days{90}).toJSON(), "idle"));
  LiveStore::prune(30, now);
  EXPECT_EQ(fileNames(home.dataDir() / "live"), (std::set<std::string>{"edge.json", "current.json", "idle.json"}));
  EXPECT_TRUE(LiveStore::load("current"));
}

// What a crash leaves of an unsynced save, an empty file, goes by the file's age; a recent one may still be
// written again by its session.
TEST(LiveStore, PruneDeletesEmptyFilesOnlyOnceTheyAreStale) {
  test::TempHome home;
  Date now = at("2026-03-31T12:00:00Z");
  auto ageFile = [&](const char* name, Date modified) {
    fs::path file = home.dataDir() / "live" / name;
    home.write(file, "");
    // Set after the write, since writing the file would put the modification time back to the
    // present.
    fs::last_write_time(file, std::chrono::file_clock::from_sys(modified));
  };
  ageFile("crashed.json", now - std::chrono::days{31});
  ageFile("recent.json", now - std::chrono::days{29});
  ageFile("not-a-record", now - std::chrono::days{31});
  LiveStore::prune(30, now);
  EXPECT_EQ(fileNames(home.dataDir() / "live"), (std::set<std::string>{"recent.json", "not-a-record"}));
}

// Both folders are called "app"; the hash of the full path in the file name keeps their statuses
// apart.
TEST(StatusStore, SavesToTheFileOfItsOwnProject) {
  test::TempHome home;
  ProjectRef a{"app", "/one/app"}, b{"app", "/two/app"};
  EXPECT_NE(StatusStore::url(a), StatusStore::url(b));
  ProjectStatus s(a, at("2026-03-01T10:00:00Z"));
  s.title = "Import";
  StatusStore::save(s);
  EXPECT_EQ(StatusStore::load(a), s);
  EXPECT_FALSE(StatusStore::load(b));
  EXPECT_EQ(StatusStore::url(a).filename(), "app-" + ProjectResolver::shortHash("/one/app") + ".json");

  // A status read from another project's file lands in its own file on the next write.
  home.write(fs::path(".murvo/projects") / StatusStore::url(b).filename(), home.read(StatusStore::url(a)));
  // The copy under b's file name still names a's project. Reading the whole folder checks no
  // names, so it counts as a second status.
  auto misplaced = JSONIO::readFolder<ProjectStatus>(home.dataDir() / "projects");
  EXPECT_EQ(misplaced.size(), 2u);
  StatusStore::save(*StatusStore::load(a));
  EXPECT_EQ(StatusStore::loadAll().size(), 2u);
}

TEST(StatusStore, KeepsAnUndecodableFileBeforeReplacingIt) {
  test::TempHome home;
  ProjectRef p{"app", "/w/app"};
  fs::path file = StatusStore::url(p);
  // The quoted "42" makes the file undecodable: stored progress must be a number, as it must in
  // input.
  const std::string handEdit = R"({"projectName":"app","projectPath":"/w/app","progress":"42","todos":[]})";
  home.write(fs::relative(file, home.path()), handEdit);
  EXPECT_FALSE(StatusStore::load(p));
  EXPECT_TRUE(StatusStore::loadAll().empty());

  ProjectStatus fresh = StatusStore::loadOrEmpty(p);
  EXPECT_TRUE(fresh.todos.empty());
  // The save finds a file it cannot decode and sets it aside under a ".bad-" name before writing,
  // so a slip in a hand edit does not cost the user the text.
  StatusStore::save(fresh);
  EXPECT_EQ(StatusStore::load(p), fresh);
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path().filename().string().starts_with(file.filename().string() + ".bad-")) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(home.read(fs::relative(kept[0], home.path())), handEdit);
  EXPECT_EQ(StatusStore::loadAll().size(), 1u) << "the kept copy is not read as a status";

  // A decodable file is simply replaced.
  StatusStore::save(fresh);
  // Still one kept copy after the second save: only undecodable content is set aside, otherwise
  // each save would leave another file behind.
  EXPECT_EQ(fileNames(file.parent_path()),
            (std::set<std::string>{file.filename().string(), file.filename().string() + ".lock",
                                   kept[0].filename().string()}));
}

TEST(StatusStore, AFolderWhoseKeyCollidesNeitherReadsNorReplacesTheOthersStatus) {
  test::TempHome home;
  test::ScopedLanguage language("en");
  ProjectRef a{"web", std::string(test::collidingFolderA)}, b{"web", std::string(test::collidingFolderB)};
  ASSERT_EQ(StatusStore::url(a), StatusStore::url(b)) << "the hashes collide";
  ProjectStatus own(a, at("2026-03-01T10:00:00Z"));
  own.todos.emplace_back(1, "a's item", TodoState::open, false, at("2026-03-01T10:00:00Z"));
  StatusStore::save(own);
  const std::string stored = home.read(fs::relative(StatusStore::url(a), home.path()));

  EXPECT_EQ(StatusStore::load(a), own);
  EXPECT_FALSE(StatusStore::load(b)) << "readers that must not fail see no status";
  // Returns the error's text, or a fixed string when nothing was thrown, so a missing refusal
  // shows up as a failed comparison.
  auto refusal = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const StatusStore::ForeignStatusError& error) {
      return std::string(error.what());
    }
    return std::string("no refusal");
  };
  const std::string file = StatusStore::url(a).string();
  EXPECT_EQ(refusal([&] { StatusStore::loadOwn(b); }), "The status file " + file + " belongs to " + a.path +
                                                           ", not to " + b.path +
                                                           " (same file name); it is neither read nor replaced.");
  L10n::setSetting("de");
  EXPECT_EQ(refusal([&] { StatusStore::loadOrEmpty(b); }),
            "Die Statusdatei " + file + " gehört zu " + a.path + ", nicht zu " + b.path +
                " (gleicher Dateiname); sie wird weder gelesen noch ersetzt.");

  EXPECT_THROW(StatusStore::save(ProjectStatus(b)), StatusStore::ForeignStatusError);
  // Shows that the refusal comes before the callback runs, so a callback with side effects does
  // nothing for a refused project.
  bool changed = false;
  EXPECT_THROW(StatusStore::update(b, [&](ProjectStatus&) { changed = true; }), StatusStore::ForeignStatusError);
  EXPECT_THROW(TodoStore::update(b, [](std::vector<TodoItem>& items) { items.clear(); }),
               StatusStore::ForeignStatusError);
  EXPECT_THROW(JobStore::update(b, "build", [](JobItem&) {}), StatusStore::ForeignStatusError);
  // The status has to be checked before the Markdown is written, or a refused save would leave a
  // report that no list names.
  EXPECT_THROW(ReportStore::save(b, "Plan", "text"), StatusStore::ForeignStatusError);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(fs::exists(home.dataDir() / "reports")) << "no report file is written for the refused status";
  EXPECT_EQ(home.read(fs::relative(StatusStore::url(a), home.path())), stored);
}

// ---- Claude Code's session registry, with real processes ----

namespace {

using test::eventually;
using test::NamedProcess;

// The extra text goes in unchanged before the closing brace, so it must begin with a comma; the
// session id is not escaped either. The file is named after the pid, which is how session(pid)
// finds it.
void writeRegistry(const test::TempHome& home, int pid, const std::string& sessionId, const std::string& extra = "") {
  home.write(fs::path(".claude/sessions") / (std::to_string(pid) + ".json"),
             R"({"pid":)" + std::to_string(pid) + R"(,"sessionId":")" + sessionId +
                 R"(","cwd":"/w/app","status":"busy")" + extra + "}");
}

// A set, because the order of the registry files is of no interest here; two entries with the same
// id would count once.
std::set<std::string> runningIds() {
  std::set<std::string> ids;
  for (const auto& s : ClaudeSessionReader::running()) ids.insert(s.sessionId);
  return ids;
}

}  // namespace

// Process names decide: "claude" and "node22" count, "sleeper" does not, though its entry looks
// just like theirs. Pid 1 exists but is no such process, and its entry is of another kind as well.
// The broken file is skipped without spoiling the others.
TEST(ClaudeSessionReader, CountsLiveClaudeProcessesOnly) {
  test::TempHome home;
  NamedProcess claude(home.path(), "claude");
  NamedProcess node(home.path(), "node22");
  NamedProcess other(home.path(), "sleeper");
  // Stops here if the process could not be started, since the entries below would then name no
  // real process.
  ASSERT_GT(claude.pid(), 0);
  writeRegistry(home, claude.pid(), "claude-session");
  writeRegistry(home, node.pid(), "node-session");
  writeRegistry(home, other.pid(), "other-session");
  writeRegistry(home, 1, "init-kind", R"(,"kind":"background")");
  home.write(".claude/sessions/broken.json", "{\"pid\":");
  EXPECT_EQ(runningIds(), (std::set<std::string>{"claude-session", "node-session"}));

  int ended = claude.pid();
  claude.stop();
  EXPECT_EQ(runningIds(), (std::set<std::string>{"node-session"}));
  // Looking up by pid only reads the file and does not test the process, so callers must not take
  // a result as proof that the session runs.
  auto entry = ClaudeSessionReader::session(ended);
  ASSERT_TRUE(entry) << "the file of an ended process is still read by pid";
  EXPECT_EQ(entry->sessionId, "claude-session");
  EXPECT_FALSE(ClaudeSessionReader::session(123456789));
}

// Each entry comes with the record of its process from the one read that tested it: what the panel's tick takes
// the terminal from. An ended process its parent has not collected yet is no running session.
TEST(ClaudeSessionReader, EachRunningEntryComesWithItsProcessRecord) {
  test::TempHome home;
  NamedProcess claude(home.path(), "claude");
  NamedProcess node(home.path(), "node22");
  NamedProcess ending(home.path() / "other", "claude");
  ASSERT_GT(ending.pid(), 0);
  writeRegistry(home, claude.pid(), "claude-session");
  writeRegistry(home, node.pid(), "node-session");
  writeRegistry(home, ending.pid(), "ending-session");
  ::kill(ending.pid(), SIGKILL);  // not waited for: a zombie until `ending` goes
  // The kill takes effect at some later moment, so the test polls until the process table shows
  // the zombie. Reading the registry earlier could still find it alive.
  ASSERT_TRUE(eventually([&] {
    auto record = ProcessUtil::kinfo(ending.pid());
    return record && record->zombie;
  }));
  std::map<std::string, std::pair<pid_t, std::string>> processes;
  // The fitting process has to come along with each entry; a second lookup by pid could meet a
  // process that ended or changed in between.
  for (const auto& [session, process] : ClaudeSessionReader::runningWithProcesses()) {
    ASSERT_TRUE(process) << session.sessionId;
    processes[session.sessionId] = {process->pid, process->command};
  }
  EXPECT_EQ(processes, (std::map<std::string, std::pair<pid_t, std::string>>{
                           {"claude-session", {claude.pid(), "claude"}}, {"node-session", {node.pid(), "node22"}}}));
}

// A pid names the entry's process only if that process started before the entry was written: a stale entry whose
// pid the system has since given to another Claude Code (or node) process is a session that is over.
TEST(ClaudeSessionReader, AnEntryWhosePidNowNamesALaterProcessIsOver) {
  // "own" is stamped now, after its process started, and counts. "stale" is stamped an hour ago,
  // before its process existed, so that pid must have belonged to another one. An entry without a
  // stamp gets the benefit of the doubt.
  test::TempHome home;
  NamedProcess own(home.path(), "claude");
  NamedProcess later(home.path() / "later", "claude");
  NamedProcess unstamped(home.path(), "node22");
  ASSERT_GT(unstamped.pid(), 0);
  auto startedAt = [](std::chrono::minutes ago) {
    // Takes the time when called, which is after the processes above were started; calling it
    // before them would make "own" look stale.
    auto at = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now() - ago);
    return R"(,"startedAt":)" + std::to_string(Dates::toMilliseconds(at));
  };
  // Dates the system clock cannot hold (after 2262, before 1677) tell as little as none.
  NamedProcess beyond(home.path() / "beyond", "claude");
  NamedProcess ancient(home.path() / "ancient", "claude");
  writeRegistry(home, own.pid(), "own", startedAt(std::chrono::minutes(0)));
  writeRegistry(home, later.pid(), "stale", startedAt(std::chrono::hours(1)));
  writeRegistry(home, unstamped.pid(), "unstamped");
  // In nanoseconds this is about 1.8e19, beyond the 9.2e18 a signed 64-bit count can hold. Wrapped
  // around, it would land some 15 years before 1970, and the entry would wrongly look older than
  // its process.
  writeRegistry(home, beyond.pid(), "registered in 2539", R"(,"startedAt":17970828653037)");
  writeRegistry(home, ancient.pid(), "registered in the year 1", R"(,"startedAt":-62135596800000)");
  // The second read must not differ from the first, whatever the first one remembered about ended
  // processes.
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(runningIds(),
              (std::set<std::string>{"own", "unstamped", "registered in 2539", "registered in the year 1"}))
        << "read " << read;
  }
  // The two questions treat an unusable date differently: the list of running sessions keeps the
  // entry, while isItsProcess demands proof and says no.
  for (const NamedProcess* unknown : {&beyond, &ancient}) {
    auto entry = ClaudeSessionReader::session(unknown->pid());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(ClaudeSessionReader::isItsProcess(*entry))
        << entry->sessionId << ": its process cannot be told its own";
  }
}

// An entry whose process ended is not looked at again while it stays the same entry of the same file; another
// session under that pid, or an entry gone from one read, is looked at afresh.
TEST(ClaudeSessionReader, AnEndedProcessIsRememberedPerEntry) {
  // Nothing here touches the disk or a process: the paths and the pid are plain keys. An entry is
  // recognised by its file and its session together, so changing either one makes it unknown.
  ClaudeSession ended{.pid = 4242, .sessionId = "first"};
  ClaudeSession sameFileNewSession{.pid = 4242, .sessionId = "second"};
  fs::path file = "/h/.claude/sessions/4242.json", otherFile = "/other/.claude/sessions/4242.json";
  ClaudeSessionReader::EndedProcesses memory;
  memory.markEnded(file, ended);
  EXPECT_FALSE(memory.endedBefore(file, ended)) << "known only once the read that found it is over";
  // Marks gather during a read and replace the previous ones when it finishes. So the first
  // finishRead makes the entry known, the second keeps it because it was marked again, and the
  // third, with no mark before it, forgets it. That keeps the memory from growing with entries
  // that are gone.
  memory.finishRead();
  EXPECT_TRUE(memory.endedBefore(file, ended));
  EXPECT_FALSE(memory.endedBefore(file, sameFileNewSession));
  EXPECT_FALSE(memory.endedBefore(otherFile, ended));
  memory.markEnded(file, ended);
  memory.finishRead();
  EXPECT_TRUE(memory.endedBefore(file, ended)) << "kept while each read marks it again";
  memory.finishRead();
  EXPECT_FALSE(memory.endedBefore(file, ended)) << "forgotten once a read no longer finds it";
}

// Repeated reads give the same answer when the answer for an ended entry comes from memory.
TEST(ClaudeSessionReader, RepeatedReadsKeepEndedEntriesOut) {
  test::TempHome home;
  NamedProcess claude(home.path(), "claude");
  ASSERT_GT(claude.pid(), 0);
  writeRegistry(home, claude.pid(), "claude-session");
  writeRegistry(home, 999999, "gone");
  // The first read has to test the pid of "gone", later ones can answer from memory. A third read
  // shows that an answer from memory also keeps the entry remembered.
  for (int read = 0; read < 3; ++read) EXPECT_EQ(runningIds(), (std::set<std::string>{"claude-session"})) << read;
  int ended = claude.pid();
  claude.stop();
  for (int read = 0; read < 3; ++read) EXPECT_TRUE(runningIds().empty()) << read;
  // Writes the same entry again, so what is remembered about it still applies; the demo must show
  // it all the same.
  writeRegistry(home, ended, "claude-session");
  setenv("WAYFELL_DEMO", "1", 1);
  auto ids = runningIds();
  unsetenv("WAYFELL_DEMO");
  EXPECT_EQ(ids, (std::set<std::string>{"claude-session", "gone"})) << "the demo shows entries without a process";
}

// These pids are chosen to belong to no process, so the normal read returns nothing. Demo mode
// lifts that test only: an entry with no kind or the kind "interactive" appears, any other kind,
// such as "sdk" here, stays out.
TEST(ClaudeSessionReader, DemoModeSkipsTheProcessTestButNotTheKind) {
  test::TempHome home;
  writeRegistry(home, 999999, "gone");
  writeRegistry(home, 999998, "service", R"(,"kind":"sdk")");
  writeRegistry(home, 999997, "interactive", R"(,"kind":"interactive")");
  EXPECT_TRUE(runningIds().empty());
  setenv("WAYFELL_DEMO", "1", 1);
  auto ids = runningIds();
  unsetenv("WAYFELL_DEMO");
  EXPECT_EQ(ids, (std::set<std::string>{"gone", "interactive"}));
}

// One bad file must neither throw nor hide the good one. The same contents go into the status
// folder and the session registry, so both readers meet each case.
TEST(Stores, BadFilesAreSkippedWithoutHarm) {
  test::TempHome home;
  ProjectStatus good(ProjectRef{"app", "/w/app"}, at("2026-03-01T10:00:00Z"));
  StatusStore::save(good);
  std::string text = home.read(fs::relative(StatusStore::url(good.ref()), home.path()));
  // Each entry fails in its own way: 0x28 cannot follow 0xC3 in UTF-8, 1e999 overflows a double,
  // and the oversized note of 1 MiB ends in a stray comma, so the error comes only after a long
  // read. The 100000 open brackets would exhaust the stack of a parser that recurses for each
  // level.
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"empty", ""},
      {"truncated", text.substr(0, text.size() - 3)},
      {"not utf-8", R"({"projectName":"a)" + std::string("\xc3\x28") + R"(","projectPath":"/a"})"},
      {"array", "[1,2]"},
      {"huge number", R"({"projectName":"a","projectPath":"/a","progress":1e999})"},
      {"oversized", R"({"projectName":"a","projectPath":"/a","note":")" + std::string(1 << 20, 'x') + "\",}"},
      {"deep nesting", std::string(100000, '[')},
  };
  for (const auto& [name, content] : bad) {
    home.write(fs::path(".murvo/projects") / (std::string(name) + ".json"), content);
    home.write(fs::path(".claude/sessions") / (std::string(name) + ".json"), content);
  }
  auto all = StatusStore::loadAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], good);
  // Demo mode drops the process test, so an empty result can only mean that the files themselves
  // were rejected.
  setenv("WAYFELL_DEMO", "1", 1);
  EXPECT_TRUE(ClaudeSessionReader::running().empty());
  unsetenv("WAYFELL_DEMO");
}
