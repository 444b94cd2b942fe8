/*
 * Exercises the file functions against real files in a temporary home, checking three things after
 * most calls: the text read back, the permission bits, and the folder listing, which would show a
 * temp file left behind. Cases that need a second process, a lowered limit or a possible hang run
 * in forked children or on another thread, so the test process itself stays usable. The append
 * tests build on one rule: a line is either wholly in the file or not there at all, also beside
 * other appenders and rewrites.
 */
#include "Base/AtomicFile.hpp"

#include "Support/TempHome.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <system_error>

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// literal list. Hidden names are listed too; a temp file beginning with a dot would not escape the
// check.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, WriteReplacesAndLeavesNoTemp) {
  test::TempHome home;
  fs::path file = home.path() / "status.json";
  AtomicFile::write(file, "first");
  AtomicFile::write(file, "second, longer");
  EXPECT_EQ(AtomicFile::read(file), "second, longer");
  EXPECT_EQ(entries(home.path()), std::vector<std::string>{"status.json"});
  AtomicFile::write(file, "");
  EXPECT_EQ(AtomicFile::read(file), "");
  // Without syncing, the result must look the same to a reader: full new text and no extra name in
  // the folder.
  AtomicFile::write(file, "unsynced", std::nullopt, AtomicFile::Sync::none);
  EXPECT_EQ(AtomicFile::read(file), "unsynced");
  EXPECT_EQ(entries(home.path()), std::vector<std::string>{"status.json"});
}

TEST(AtomicFile, ReplaceIfStillReplacesOnlyTheTextItWasGiven) {
  test::TempHome home;
  fs::path file = home.path() / "settings.json";
  AtomicFile::write(file, "as read");
  // The two wrong guesses differ from the file in length on either side: one is longer than "as
  // read", the other is a prefix of it. A comparison that stopped at the shorter text would
  // wrongly accept one of them.
  EXPECT_FALSE(AtomicFile::replaceIfStill(file, "as read before", "new", 0640));
  EXPECT_FALSE(AtomicFile::replaceIfStill(file, "as rea", "new", 0640));
  EXPECT_EQ(AtomicFile::read(file), "as read");
  EXPECT_TRUE(AtomicFile::replaceIfStill(file, "as read", "new", 0640));
  EXPECT_EQ(AtomicFile::read(file), "new");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // A missing file is not the same as an empty one: expecting "" does not match it, and the
  // listing below shows that no file was created.
  EXPECT_FALSE(AtomicFile::replaceIfStill(home.path() / "missing.json", "", "new"));
  EXPECT_EQ(entries(home.path()), std::vector<std::string>{"settings.json"});
}

TEST(AtomicFile, WriteSetsRequestedMode) {
  test::TempHome home;
  fs::path file = home.path() / "secret";
  AtomicFile::write(file, "key", 0600);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The second write goes over a file that already has mode 0600, so the result shows that a
  // requested mode wins over the mode of the file being replaced.
  AtomicFile::write(file, "key2", 0640);
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFile, FailedWriteKeepsOldFileAndLeavesNoTemp) {
  test::TempHome home;
  fs::path file = home.path() / "data";
  AtomicFile::write(file, "old");
  // The target is replaced by a non-empty folder: rename must fail after the temp file was written.
  fs::path folderTarget = home.path() / "folder";
  fs::create_directories(folderTarget / "inside");
  EXPECT_THROW(AtomicFile::write(folderTarget, "new"), std::system_error);
  EXPECT_EQ(entries(home.path()), (std::vector<std::string>{"data", "folder"}));
  // A missing folder fails before anything is created.
  EXPECT_THROW(AtomicFile::write(home.path() / "missing" / "data", "new"), std::system_error);
  // The failures above concerned other targets; this shows that a neighbouring file in the same
  // folder came through them unchanged.
  EXPECT_EQ(AtomicFile::read(file), "old");
}

TEST(AtomicFile, WriteOfPiecesJoinsThemInOrder) {
  test::TempHome home;
  fs::path file = home.path() / "index.json";
  // More pieces than one system call takes, of every length from empty up.
  std::vector<std::string> texts;
  std::string joined;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 6 and letters through the alphabet, so i = 8 gives "i" and i = 7 gives
    // an empty piece. As 7 and 26 share no factor, the pattern repeats only after 182 pieces, and
    // a lost or misplaced piece shows up in the joined text of 8994 bytes.
    texts.push_back(std::string(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26)));
    joined += texts.back();
  }
  // The views point into the strings of `texts`, so they are taken once that vector has stopped
  // growing; growth would move the strings and leave the views dangling.
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  for (auto sync : {AtomicFile::Sync::durable, AtomicFile::Sync::none}) {
    // Puts different text in place first, so the second pass cannot succeed merely on what the
    // first pass left behind.
    AtomicFile::write(file, "old");
    AtomicFile::write(file, pieces, AtomicFile::privateMode, sync);
    EXPECT_EQ(AtomicFile::read(file), joined);
    EXPECT_EQ(entries(home.path()), std::vector<std::string>{"index.json"});
  }
}

TEST(AtomicFile, UnsyncedWriteNeverPutsAFileInPlaceOfAFolder) {
  test::TempHome home;
  fs::path folderTarget = home.path() / "folder";
  fs::create_directories(folderTarget / "inside");
  EXPECT_THROW(AtomicFile::write(folderTarget, "new", std::nullopt, AtomicFile::Sync::none), std::system_error);
  // The exception alone would not prove that the folder survived; its content has to be there
  // still.
  EXPECT_TRUE(fs::is_directory(folderTarget / "inside"));
  EXPECT_EQ(entries(home.path()), std::vector<std::string>{"folder"});
}

TEST(AtomicFile, ReadGivesNothingForMissingFoldersAndOversizedFiles) {
  test::TempHome home;
  fs::path file = home.path() / "big";
  AtomicFile::write(file, std::string(1000, 'x'));
  // The limit is inclusive: 1000 bytes pass a limit of 1000, while 999 gives nothing at all
  // instead of the first 999 bytes.
  EXPECT_EQ(AtomicFile::read(file, 1000)->size(), 1000u);
  EXPECT_FALSE(AtomicFile::read(file, 999).has_value());
  EXPECT_FALSE(AtomicFile::read(home.path() / "none").has_value());
  EXPECT_FALSE(AtomicFile::read(home.path()).has_value());
  // The length is passed explicitly because a plain literal would end at the zero byte and the
  // test would write just "a".
  AtomicFile::write(file, std::string("a\0b", 3));
  EXPECT_EQ(AtomicFile::read(file), std::string("a\0b", 3));
}

TEST(AtomicFile, AppendAddsWholeLines) {
  test::TempHome home;
  fs::path file = home.path() / "events.jsonl";
  // The file does not exist yet, so this append also creates it with the given mode. Callers pass
  // lines without their newline; the append adds it.
  AtomicFile::appendLine(file, "{\"a\":1}", 0600);
  AtomicFile::appendLines(file, {"two", "three"});
  EXPECT_EQ(AtomicFile::read(file), "{\"a\":1}\ntwo\nthree\n");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THROW(AtomicFile::appendLine(home.path() / "missing" / "x", "line"), std::system_error);
}

// Runs `body` in a forked child and gives its exit status; the child's failures end it with status 1.
int inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Stays 1 if `body` throws. Bodies therefore use other numbers for the outcomes they want to
    // tell apart.
    int status = 1;
    try {
      status = body();
    } catch (...) {
    }
    // Ends the child here, without unwinding the test's objects or running exit handlers.
    // Otherwise the copy of the test program would carry on with the remaining tests and clean up
    // folders the parent still uses.
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal is reported as a shell would do it: signal 9 becomes 137, which no
  // body returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The mask 07777 keeps the setuid, setgid and sticky bits as well, so an unexpected one makes the
// comparison fail. A file that cannot be examined gives 0, which matches none of the expected
// modes.
mode_t modeOf(const fs::path& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(AtomicFile, RecordsArePrivateUnlessTheUmaskModeIsAskedFor) {
  test::TempHome home;
  // The umask belongs to the whole process and varies between machines, so it is fixed here to
  // make the modes predictable: 0666 without 022 is 0644. The three calls without a mode must
  // still give 0600.
  mode_t previous = umask(022);
  AtomicFile::write(home.path() / "record.json", "{}");
  AtomicFile::appendLine(home.path() / "events.jsonl", "{}");
  ASSERT_TRUE(AtomicFile::create(home.path() / "report.md", "# R"));
  AtomicFile::write(home.path() / "settings.json", "{}", AtomicFile::umaskMode);
  umask(previous);
  EXPECT_EQ(modeOf(home.path() / "record.json"), 0600u);
  EXPECT_EQ(modeOf(home.path() / "events.jsonl"), 0600u);
  EXPECT_EQ(modeOf(home.path() / "report.md"), 0600u);
  EXPECT_EQ(modeOf(home.path() / "settings.json"), 0644u);
}

TEST(AtomicFile, CreateClaimsANameOnlyOnce) {
  test::TempHome home;
  fs::path file = home.path() / "report.md";
  EXPECT_TRUE(AtomicFile::create(file, "first"));
  EXPECT_FALSE(AtomicFile::create(file, "second"));
  EXPECT_EQ(AtomicFile::read(file), "first");
  // A link planted at the name counts as taken; its target is not written.
  fs::path outside = home.path() / "outside";
  AtomicFile::write(outside, "untouched");
  fs::create_symlink(outside, home.path() / "planted.md");
  // A link to nothing is the harder case: an existence check that follows links would call the
  // name free, and opening it for creation could then make "nowhere".
  fs::create_symlink(home.path() / "nowhere", home.path() / "dangling.md");
  EXPECT_FALSE(AtomicFile::create(home.path() / "planted.md", "x"));
  EXPECT_FALSE(AtomicFile::create(home.path() / "dangling.md", "x"));
  EXPECT_EQ(AtomicFile::read(outside), "untouched");
  EXPECT_FALSE(fs::exists(home.path() / "nowhere"));
  EXPECT_THROW(AtomicFile::create(home.path() / "missing" / "r.md", "x"), std::system_error);
}

TEST(AtomicFile, AppendStartsOnAFreshLineAfterATornOne) {
  test::TempHome home;
  fs::path file = home.path() / "events.jsonl";
  // The text ends in the middle of a line. The first append must supply the missing newline, so
  // that the torn record spoils one line and not the new one too; the second finds a complete line
  // and must add no blank one.
  AtomicFile::write(file, "{\"a\":1}\n{\"torn\":");
  AtomicFile::appendLines(file, {"{\"b\":2}"});
  AtomicFile::appendLine(file, "{\"c\":3}");
  EXPECT_EQ(AtomicFile::read(file), "{\"a\":1}\n{\"torn\":\n{\"b\":2}\n{\"c\":3}\n");
}

TEST(AtomicFile, AppendRefusesALinkPlantedAsTheFile) {
  test::TempHome home;
  fs::path outside = home.path() / "outside.txt";
  AtomicFile::write(outside, "keep\n");
  fs::path file = home.path() / "usage-history.jsonl";
  fs::create_symlink(outside, file);
  EXPECT_THROW(AtomicFile::appendLine(file, "{}"), std::system_error);
  EXPECT_EQ(AtomicFile::read(outside), "keep\n");
  fs::path dangling = home.path() / "events.jsonl";
  fs::create_symlink(home.path() / "created-elsewhere", dangling);
  // Here following the link would create a file elsewhere, so the check afterwards is that the
  // target still does not exist.
  EXPECT_THROW(AtomicFile::appendLine(dangling, "{}"), std::system_error);
  EXPECT_FALSE(fs::exists(home.path() / "created-elsewhere"));
}

// A file-size limit lets the write stop part-way, as a full disk does: the part written is cut off again.
TEST(AtomicFile, AppendThatStopsShortLeavesNoPartialLine) {
  test::TempHome home;
  fs::path file = home.path() / "events.jsonl";
  const std::string before = "{\"a\":1}\n";
  AtomicFile::write(file, before);
  // The lowered limit applies to a whole process and its hard part cannot normally be raised
  // again, so it is set in a child. Exit statuses name the outcome: 0 is the expected EFBIG, 2 a
  // limit that could not be set, 3 another system error, 4 an append that reported no error, and 1
  // any other exception.
  int status = inChild([&] {
    // By default the signal would end the child at the limit; ignored, it lets the write fail with
    // EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      // `before` has 8 bytes, so the limit is 28. The append needs 101 bytes with its newline, of
      // which 20 fit: enough for a real partial write.
      before.size() + 20, before.size() + 20
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    try {
      AtomicFile::appendLines(file, {std::string(100, 'x')});
    } catch (const std::system_error& error) {
      return error.code().value() == EFBIG ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(AtomicFile::read(file), before);
  // Had a fragment stayed behind, it would now sit as a line of its own between the two records.
  AtomicFile::appendLine(file, "{\"b\":2}");
  EXPECT_EQ(AtomicFile::read(file), before + "{\"b\":2}\n");
}

TEST(AtomicFile, ConcurrentAppendsKeepLinesWhole) {
  test::TempHome home;
  fs::path file = home.path() / "shared.jsonl";
  constexpr int kWriters = 4, kBatches = 50;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      // Each writer fills its lines with its own letter, so bytes from two writers in one line are
      // recognisable. A batch is 10 lines of 501 bytes, newline included.
      std::vector<std::string> batch(10, std::string(500, static_cast<char>('a' + w)));
      for (int b = 0; b < kBatches; ++b) AtomicFile::appendLines(file, batch);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  std::ifstream in(file);
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    ASSERT_EQ(line.size(), 500u);
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
  }
  // 4 writers times 50 batches times 10 lines makes 2000; a smaller count means that lines were
  // lost or run together.
  EXPECT_EQ(count, kWriters * kBatches * 10);
}

// A named pipe where a file belongs: a plain open() would wait for a writer. Each reader must come back at once;
// should one wait, a writer is opened after the time limit to let it go, and the test fails.
TEST(AtomicFile, ANamedPipeIsNoFileAndHoldsNoReader) {
  test::TempHome home;
  fs::path pipe = home.path() / "config.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Each entry returns true when its call turned the pipe away, whichever form the refusal takes:
  // no value, a negative descriptor, an exception, or a rewrite callback that was not run.
  const std::pair<const char*, std::function<bool()>> readers[] = {
      {"read", [&] { return !AtomicFile::read(pipe).has_value(); }},
      {"openRegularFile", [&] { return AtomicFile::openRegularFile(pipe) < 0; }},
      {"appendLines",
       [&] {
         try {
           AtomicFile::appendLine(pipe, "line");
         } catch (const std::system_error&) {
           return true;
         }
         return false;
       }},
      {"replaceAppended", [&] {
         bool rewritten = false;
         AtomicFile::replaceAppended(pipe, [&]() -> std::optional<std::string> {
           rewritten = true;
           return "new";
         });
         return !rewritten;
       }}};
  for (const auto& [name, refused] : readers) {
    // Runs on its own thread so that the wait can be limited. The future's destructor waits for
    // that thread, which is why a stuck reader must be released before the loop goes on.
    auto done = std::async(std::launch::async, refused);
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " waited for the pipe";
      // With O_NONBLOCK this open fails at once if nobody is reading, so the rescue itself cannot
      // hang on the pipe.
      int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      done.wait();
      ::close(writer);
      continue;
    }
    EXPECT_TRUE(done.get()) << name;
  }
  struct stat info {};
  // Uses lstat to look at the name itself: the pipe must still be there, not a regular file put in
  // its place.
  ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Appenders in other processes write while the file is replaced by its rewrite again and again: every batch
// lands in the file that stays, none in one that a rewrite took away.
TEST(AtomicFile, RewritesLoseNoConcurrentAppend) {
  test::TempHome home;
  fs::path file = home.path() / "events.jsonl";
  AtomicFile::appendLine(file, "first");
  constexpr int kWriters = 4, kBatches = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      // Texts such as "2-17" are unique across writers and batches, which lets the check at the
      // end tell a duplicated line from a lost one.
      for (int b = 0; b < kBatches; ++b) AtomicFile::appendLine(file, std::to_string(w) + "-" + std::to_string(b));
      _exit(0);
    }
    children.push_back(pid);
  }
  std::set<pid_t> running(children.begin(), children.end());
  int rewrites = 0;
  // An append that slipped in between the callback's read and the replacement would be missing
  // from the new text; rewriting for as long as a writer lives gives that many chances to occur.
  while (!running.empty()) {
    // Each rewrite keeps every line it finds.
    AtomicFile::replaceAppended(file, [&] { return AtomicFile::read(file); });
    ++rewrites;
    // With WNOHANG, waitpid gives 0 for a child still at work, which stays in the set, and the pid
    // once it has ended, which reaps and removes it.
    std::erase_if(running, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; });
  }
  std::ifstream in(file);
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) EXPECT_TRUE(lines.insert(line).second) << line;
  // Expects 801 lines: "first" and 4 times 200 appended ones. Duplicates have already failed at
  // the insertion.
  EXPECT_EQ(lines.size(), 1u + kWriters * kBatches) << "after " << rewrites << " rewrites";
}

}  // namespace
