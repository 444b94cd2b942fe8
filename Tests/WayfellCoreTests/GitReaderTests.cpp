/*
 * Checks GitReader against a real repository built with the git program, against status text
 * handed straight to its parser, and against a plain folder where recently changed files are
 * listed instead. The helpers write files with chosen ages, because the expected lists run from
 * the newest file to the oldest. The last test covers the command runner beneath, which returns an
 * empty optional when git fails.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Support/TempHome.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A larger age means an older file; without one the file keeps the time of writing. The stream is
// a temporary that closes at the end of its statement, so no late flush can overwrite the time set
// after it.
void writeRepoFile(const fs::path& file, const std::string& content, std::optional<int> ageSeconds = std::nullopt) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  if (ageSeconds) fs::last_write_time(file, fs::file_time_type::clock::now() - seconds(*ageSeconds));
}

// Commits need an identity, and the two GIT_CONFIG variables keep the machine's own settings out
// of the result. A failed ASSERT leaves only this helper, so the calling test carries on.
void git(const fs::path& repo, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"git", "-C", repo.string()});
  auto result = test::runProgram(
      arguments, "",
      {"GIT_AUTHOR_NAME=Test", "GIT_AUTHOR_EMAIL=test@example.invalid", "GIT_COMMITTER_NAME=Test",
       "GIT_COMMITTER_EMAIL=test@example.invalid", "GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_NOSYSTEM=1"});
  ASSERT_EQ(result.status, 0) << result.err;
}

std::vector<std::string> paths(const std::vector<GitFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.status + " " + f.path);
  return out;
}

TEST(GitReader, ReadsARealWorkingTree) {
  test::TempHome home;
  const fs::path repo = home.path() / "repo";
  fs::create_directories(repo);
  git(repo, {"init", "-q", "-b", "main"});
  {
    // No commit exists yet, but the branch must already have its name.
    auto clean = GitReader::load(repo.string());
    EXPECT_TRUE(clean.isRepo);
    EXPECT_EQ(clean.branch, "main");
    EXPECT_TRUE(clean.files.empty());
  }
  writeRepoFile(repo / "old.txt", "old\n");
  writeRepoFile(repo / "gone.txt", "gone\n");
  writeRepoFile(repo / "edit.txt", "one\n");
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "first"});
  git(repo, {"mv", "old.txt", "new.txt"});
  fs::remove(repo / "gone.txt");
  writeRepoFile(repo / "edit.txt", "two\n", 300);
  // Same content as before the move, so git still sees a rename; only the age changes.
  writeRepoFile(repo / "new.txt", "old\n", 200);
  writeRepoFile(repo / "sub" / "deep" / "untracked file.txt", "x\n", 100);

  auto info = GitReader::load(repo.string());
  EXPECT_TRUE(info.isRepo);
  EXPECT_EQ(info.branch, "main");
  // Ages 100, 200 and 300 give the order, and the deleted file, having no time, comes last. The
  // untracked file is listed itself, not just its top folder.
  EXPECT_EQ(paths(info.files),
            (std::vector<std::string>{"? sub/deep/untracked file.txt", "R new.txt", "M edit.txt", "D gone.txt"}));
  EXPECT_FALSE(info.files.back().modified.has_value());
  EXPECT_TRUE(info.files.front().modified.has_value());
}

TEST(GitReader, ParsesPorcelainOutput) {
  test::TempHome home;
  // Three dots end the branch name, while the single dot in release-1.2 stays. The later of two
  // headers wins.
  const std::vector<std::pair<std::string, std::optional<std::string>>> branches = {
      {"## main...origin/main [ahead 2]\n", "main"},
      {"## No commits yet on main\n", "main"},
      {"## HEAD (no branch)\n", "HEAD (no branch)"},
      {"## release-1.2...origin/release-1.2\n", "release-1.2"},
      {"## release-1.2\n", "release-1.2"},
      {"## a\n## b\n", "b"},
      {" M x.txt\n", std::nullopt},
  };
  for (const auto& [output, branch] : branches)
    EXPECT_EQ(GitReader::parseStatus(output, home.path().string()).branch, branch) << output;

  // The lone "A" has no path and is dropped; MM becomes M, and a rename keeps its new name.
  auto info = GitReader::parseStatus(
      " M a.txt\nMM b.txt\n?? c.txt\nR  old.txt -> new.txt\n?? \"sp ace.txt\"\nA\n D del.txt\n", home.path().string());
  EXPECT_TRUE(info.isRepo);
  std::vector<std::string> all = paths(info.files);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"? c.txt", "? sp ace.txt", "D del.txt", "M a.txt", "M b.txt", "R new.txt"}));
}

TEST(GitReader, FolderWithoutGitListsRecentFiles) {
  test::TempHome home;
  const fs::path folder = home.path() / "plain";
  writeRepoFile(folder / "a.txt", "", 50);
  // These entries of age 1 would lead the list if they were not skipped.
  writeRepoFile(folder / "node_modules" / "pkg" / "index.js", "", 1);
  writeRepoFile(folder / "build", "", 1);
  writeRepoFile(folder / ".hidden", "", 1);
  writeRepoFile(folder / ".cache" / "x", "", 1);
  writeRepoFile(folder / "1" / "2" / "3" / "4" / "five.txt", "", 40);
  // One folder deeper than five.txt, which is still found.
  writeRepoFile(folder / "1" / "2" / "3" / "4" / "5" / "six.txt", "", 1);
  for (int i = 0; i < 10; ++i) writeRepoFile(folder / ("f" + std::to_string(i)), "", 1000 + i);

  auto info = GitReader::load(folder.string());
  EXPECT_FALSE(info.isRepo);
  EXPECT_FALSE(info.branch.has_value());
  ASSERT_EQ(info.files.size(), 8u);
  EXPECT_EQ(info.files[0].path, "1/2/3/4/five.txt");
  EXPECT_EQ(info.files[0].status, "");
  EXPECT_EQ(info.files[1].path, "a.txt");
  EXPECT_EQ(info.files[2].path, "f0");
  // Twelve is a.txt, five.txt and f0 to f9; load stopped at eight.
  EXPECT_EQ(GitReader::recentFiles(folder.string(), 100).size(), 12u);
  EXPECT_TRUE(GitReader::recentFiles((folder / "missing").string(), 8).empty());
}

TEST(GitReader, RunGivesNothingForFailures) {
  EXPECT_FALSE(GitReader::run({"-C", "/nonexistent-folder-for-test", "status"}, seconds(20)));
  EXPECT_TRUE(GitReader::run({"--version"}, seconds(20)).has_value());
}

}  // namespace
}  // namespace murvo
