/*
 * Checks how FileIndex scans a project, lists one folder and loads in the background, using real
 * files on disk. Each test builds a project under a temporary home, gives its items fixed
 * modification times and compares what comes back, mostly as relative paths, so that filtering and
 * order are checked together. The static calls are tested directly on a root path. The last two
 * tests create an index object, whose load runs apart from the caller and delivers its result
 * through the event loop, so they have to run events before they look at the outcome.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Skiffwatch/Views/Files/FileIndex.hpp"
#include "Support/EventLoop.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// A project folder whose files get modification times in whole seconds after 2026-01-01.
class IndexedProject {
 public:
  IndexedProject() : root_(home_.path() / "project") { fs::create_directories(root_); }

  const fs::path& root() const { return root_; }
  std::string rootText() const { return root_.string(); }

  fs::path file(const std::string& relative, int second = 0) const {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement. If it lived longer,
    // a late write would replace the time that touch sets next.
    std::ofstream(path) << relative;
    touch(path, second);
    return path;
  }
  // The target is stored as given and need not exist, which is how a test makes a dangling link.
  void link(const std::string& relative, const fs::path& target, int second = 0) const {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
    touch(path, second);
  }
  fs::path outside() const { return home_.path(); }

  static std::chrono::system_clock::time_point at(int second) {
    return std::chrono::sys_days(std::chrono::year{2026} / 1 / 1) + std::chrono::seconds(second);
  }

 private:
  // Sets the item's own time (a link's, not its target's).
  static void touch(const fs::path& path, int second) {
    timespec times[2];
    auto since = at(second).time_since_epoch();
    times[0].tv_sec = times[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // Without AT_SYMLINK_NOFOLLOW the time would land on a link's target, and a dangling link
    // would have nothing to set it on.
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  // Must stay declared before root_: members are initialised in this order, and the constructor
  // builds root_ from home_.path().
  test::TempHome home_;
  fs::path root_;
};

std::vector<std::string> relativePaths(const std::vector<FileEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(entry.relativePath);
  return paths;
}

// Runs events instead of sleeping, because the end of a load reaches the index through the event
// loop of this thread.
void waitUntilLoaded(const FileIndex& index) {
  test::runEventsUntil([&] { return !index.loading(); }, std::chrono::seconds(20));
  ASSERT_FALSE(index.loading());
}

}  // namespace

TEST(FileIndex, ListsFilesNewestFirstWithoutHiddenSkippedOrTooDeepItems) {
  IndexedProject p;
  p.file("README.md", 100);
  p.file("src/main.c", 300);
  p.file("src/build", 400);        // a file with a skipped name
  p.file("src/cache/x.txt", 400);  // inside a skipped folder
  p.file("node_modules/pkg/index.js", 500);
  p.file("Build/out.txt", 200);  // the match is case-sensitive
  p.file(".env", 600);
  p.file(".hidden/inside.txt", 600);
  // Six path components are still listed. The file one folder deeper is left out, although its
  // second 700 would make it the newest.
  p.file("a/b/c/d/e/level6.txt", 50);
  p.file("a/b/c/d/e/f/level7.txt", 700);
  p.file("same/two.txt", 10);  // equal dates keep the order of the walk (by name)
  p.file("same/one.txt", 10);

  auto scan = FileIndex::scan(p.rootText());
  EXPECT_FALSE(scan.truncated);
  // The order follows the seconds 300, 200, 100 and 50, then the two files that share second 10.
  EXPECT_EQ(relativePaths(scan.files),
            (std::vector<std::string>{"src/main.c", "Build/out.txt", "README.md", "a/b/c/d/e/level6.txt",
                                      "same/one.txt", "same/two.txt"}));
  const FileEntry& main = scan.files.front();
  EXPECT_EQ(main.path, (p.root() / "src/main.c").string());
  EXPECT_EQ(main.id(), main.path);
  EXPECT_EQ(main.name, "main.c");
  EXPECT_FALSE(main.isDirectory);
  EXPECT_EQ(main.modified, IndexedProject::at(300));
}

TEST(FileIndex, SymbolicLinksAreListedAsThemselvesAndNeverFollowed) {
  IndexedProject p;
  fs::create_directories(p.outside() / "elsewhere");
  // A walk that followed the link below would list this file as to-elsewhere/secret.txt.
  std::ofstream(p.outside() / "elsewhere" / "secret.txt") << "outside the project";
  p.file("real.txt", 100);
  p.link("to-elsewhere", p.outside() / "elsewhere", 200);
  p.link("loop", p.root(), 300);
  p.link("dangling", p.root() / "missing", 400);

  auto scan = FileIndex::scan(p.rootText());
  EXPECT_EQ(relativePaths(scan.files), (std::vector<std::string>{"dangling", "loop", "to-elsewhere", "real.txt"}));
  EXPECT_EQ(scan.files[2].modified, IndexedProject::at(200));  // the link's own time

  // The links named loop and to-elsewhere lead to folders, yet they count as plain items here too.
  auto children = FileIndex::children(p.rootText(), p.rootText());
  ASSERT_EQ(children.size(), 4u);
  for (const auto& child : children) EXPECT_FALSE(child.isDirectory) << child.name;
}

TEST(FileIndex, TruncatedOnlyWhenEntriesWereCut) {
  IndexedProject p;
  // Fills the index exactly to its cap. File i gets second i, so the newest is number cap - 1, the
  // 3999 expected at the end.
  for (std::size_t i = 0; i < FileIndex::cap; ++i) p.file("f/" + std::to_string(i) + ".txt", static_cast<int>(i));
  // Neither of these two is listed, so leaving them out must not count as a cut.
  p.file(".later", 1);
  p.file("vendor/more.txt", 1);
  auto full = FileIndex::scan(p.rootText());
  EXPECT_EQ(full.files.size(), FileIndex::cap);
  EXPECT_FALSE(full.truncated);

  // Its time makes it the newest of all, so its absence shows that the cut is made before the sort
  // by date.
  p.file("g/one-more.txt", 99999);
  auto cut = FileIndex::scan(p.rootText());
  EXPECT_EQ(cut.files.size(), FileIndex::cap);
  EXPECT_TRUE(cut.truncated);
  // The walk goes by name, so the file in "g" is the one left out; the kept ones are sorted by date.
  EXPECT_EQ(cut.files.front().relativePath, "f/3999.txt");
}

TEST(FileIndex, RootsThatCannotBeReadOrEndInASlash) {
  IndexedProject p;
  p.file("src/app.c", 1);
  auto missing = FileIndex::scan(p.rootText() + "/no-such-folder");
  EXPECT_TRUE(missing.files.empty());
  EXPECT_FALSE(missing.truncated);
  EXPECT_TRUE(FileIndex::children(p.rootText() + "/no-such-folder", p.rootText()).empty());

  auto slashed = FileIndex::scan(p.rootText() + "/");
  ASSERT_EQ(slashed.files.size(), 1u);
  // The path holds a single slash after the root although the root was given with one at its end.
  EXPECT_EQ(slashed.files[0].path, (p.root() / "src/app.c").string());
  EXPECT_EQ(slashed.files[0].relativePath, "app.c");  // the path does not begin with the root and "/"
}

TEST(FileIndex, ChildrenListFoldersFirstInTheOrderPeopleExpect) {
  IndexedProject p;
  p.file("file10", 1);
  p.file("file2", 1);
  p.file("Alpha.txt", 1);
  p.file("beta.txt", 1);
  // The scan leaves this folder out, but the listing of a single folder shows it.
  p.file("node_modules/x.js", 1);
  p.file("zeta/inner.txt", 1);
  p.file(".hidden", 1);
  fs::create_directories(p.root() / "Apps");

  auto children = FileIndex::children(p.rootText(), p.rootText());
  std::vector<std::string> names;
  for (const auto& child : children) names.push_back(child.name);
  // file2 comes before file10, so digits are compared as a number; character by character, file10
  // would be first.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Apps", "node_modules", "zeta", "Alpha.txt", "beta.txt", "file2", "file10"}));
  EXPECT_TRUE(children[0].isDirectory);
  EXPECT_FALSE(children[3].isDirectory);

  auto nested = FileIndex::children((p.root() / "zeta").string(), p.rootText());
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].relativePath, "zeta/inner.txt");
  EXPECT_EQ(nested[0].modified, IndexedProject::at(1));
}

TEST(FileIndex, LoadScansInTheBackgroundOnceAtATime) {
  IndexedProject p;
  p.file("one.txt", 1);
  FileIndex index(p.rootText());
  EXPECT_FALSE(index.loading());
  // Connected before the first load, since the signal for its start is sent within that call.
  QSignalSpy changes(&index, &FileIndex::changed);

  index.load();
  EXPECT_TRUE(index.loading());
  index.load();  // already scanning: nothing new starts
  EXPECT_EQ(changes.count(), 1);
  waitUntilLoaded(index);
  // One change for the start and one for the result; the second call to load added none.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(relativePaths(index.files()), std::vector<std::string>{"one.txt"});
  EXPECT_FALSE(index.truncated());

  p.file("two.txt", 2);
  index.load();
  waitUntilLoaded(index);
  EXPECT_EQ(relativePaths(index.files()), (std::vector<std::string>{"two.txt", "one.txt"}));
}

TEST(FileIndex, AnIndexReleasedDuringItsScanDropsTheResult) {
  IndexedProject p;
  for (int i = 0; i < 200; ++i) p.file("f" + std::to_string(i), i);
  auto index = std::make_unique<FileIndex>(p.rootText());
  index->load();
  index.reset();
  // Waits for the worker first, so that whatever it posts is already queued when the events run.
  QThreadPool::globalInstance()->waitForDone(20000);
  QCoreApplication::processEvents();  // the result arrives for nobody
}
