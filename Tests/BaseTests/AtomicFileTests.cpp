#include "Base/AtomicFile.hpp"

#include "Support/TempHome.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

using namespace murvo;
namespace fs = std::filesystem;

namespace {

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
  AtomicFile::write(file, "unsynced", std::nullopt, AtomicFile::Sync::none);
  EXPECT_EQ(AtomicFile::read(file), "unsynced");
  EXPECT_EQ(entries(home.path()), std::vector<std::string>{"status.json"});
}

TEST(AtomicFile, WriteSetsRequestedMode) {
  test::TempHome home;
  fs::path file = home.path() / "secret";
  AtomicFile::write(file, "key", 0600);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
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
  EXPECT_EQ(AtomicFile::read(file), "old");
}

TEST(AtomicFile, ReadGivesNothingForMissingFoldersAndOversizedFiles) {
  test::TempHome home;
  fs::path file = home.path() / "big";
  AtomicFile::write(file, std::string(1000, 'x'));
  EXPECT_EQ(AtomicFile::read(file, 1000)->size(), 1000u);
  EXPECT_FALSE(AtomicFile::read(file, 999).has_value());
  EXPECT_FALSE(AtomicFile::read(home.path() / "none").has_value());
  EXPECT_FALSE(AtomicFile::read(home.path()).has_value());
  AtomicFile::write(file, std::string("a\0b", 3));
  EXPECT_EQ(AtomicFile::read(file), std::string("a\0b", 3));
}

TEST(AtomicFile, AppendAddsWholeLines) {
  test::TempHome home;
  fs::path file = home.path() / "events.jsonl";
  AtomicFile::appendLine(file, "{\"a\":1}", 0600);
  AtomicFile::appendLines(file, {"two", "three"});
  EXPECT_EQ(AtomicFile::read(file), "{\"a\":1}\ntwo\nthree\n");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THROW(AtomicFile::appendLine(home.path() / "missing" / "x", "line"), std::system_error);
}

TEST(AtomicFile, ConcurrentAppendsKeepLinesWhole) {
  test::TempHome home;
  fs::path file = home.path() / "shared.jsonl";
  constexpr int kWriters = 4, kBatches = 50;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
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
  EXPECT_EQ(count, kWriters * kBatches * 10);
}

}  // namespace
