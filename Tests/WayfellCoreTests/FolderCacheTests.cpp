// The folder reads of the panel's tick decode a record file again only when it changed: every way a file can change
// is seen, and a file left alone is never decoded twice once its time has settled. The folder itself is listed
// again only after the kernel noted a change in it, and now and then.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "Support/Files.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/FolderCache.hpp"

namespace fs = std::filesystem;
using namespace murvo;
using namespace std::chrono_literals;

namespace {

// A record that counts how often one was decoded.
struct Counted {
  std::string text;
  static inline int decoded = 0;

  Json toJSON() const { return Json{{"text", text}}; }
  static Counted fromJSON(const Json& value) {
    ++decoded;
    return {JSONIO::requiredField<std::string>(value, "text")};
  }
};

using test::writeFile;

// Written long enough ago that a later write can be told apart by its time.
void settle(const fs::path& file) { fs::last_write_time(file, fs::file_time_type::clock::now() - 1h); }

std::vector<std::string> texts(const std::vector<std::pair<fs::path, Counted>>& records) {
  std::vector<std::string> out;
  for (const auto& [path, record] : records) out.push_back(record.text);
  std::sort(out.begin(), out.end());
  return out;
}

struct Change {
  const char* name;
  std::function<void(const fs::path& file)> apply;
  std::string expected;  // the text read afterwards
  int decodes;           // records decoded by that read
};

TEST(FolderCache, DecodesAFileAgainOnlyWhenItChanged) {
  const std::vector<Change> changes = {
      {"left alone", [](const fs::path&) {}, "aaaa", 0},
      {"replaced by another file of the same size and time",
       [](const fs::path& file) {
         auto time = fs::last_write_time(file);
         writeFile(file.string() + ".new", R"({"text":"bbbb"})");
         fs::last_write_time(file.string() + ".new", time);
         fs::rename(file.string() + ".new", file);
       },
       "bbbb", 1},
      {"written in place with the same size, its time put back",
       [](const fs::path& file) {
         auto time = fs::last_write_time(file);
         writeFile(file, R"({"text":"cccc"})");
         fs::last_write_time(file, time);
       },
       "cccc", 1},
      {"grown", [](const fs::path& file) { writeFile(file, R"({"text":"longer"})"); }, "longer", 1},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    test::TempHome home;
    fs::path file = home.path() / "a.json";
    writeFile(file, R"({"text":"aaaa"})");
    writeFile(home.path() / "other.json", R"({"text":"other"})");
    settle(file);
    settle(home.path() / "other.json");
    FolderCache<Counted> cache;
    ASSERT_EQ(texts(cache.read(home.path())), (std::vector<std::string>{"aaaa", "other"}));
    change.apply(file);
    Counted::decoded = 0;
    EXPECT_EQ(texts(cache.read(home.path())), (std::vector<std::string>{change.expected, "other"}));
    EXPECT_EQ(Counted::decoded, change.decodes);
  }
}

TEST(FolderCache, FollowsTheFolderAndDecodesAFreshFileAgainUntilItsTimeSettled) {
  test::TempHome home;
  writeFile(home.path() / "kept.json", R"({"text":"kept"})");
  writeFile(home.path() / "broken.json", R"({"no text":1})");
  writeFile(home.path() / "gone.json", R"({"text":"gone"})");
  writeFile(home.path() / "notes.txt", R"({"text":"not a record"})");
  for (const char* name : {"kept.json", "broken.json", "gone.json"}) settle(home.path() / name);
  FolderCache<Counted> cache;
  EXPECT_EQ(texts(cache.read(home.path())), (std::vector<std::string>{"gone", "kept"}));

  // A file removed leaves, a new one comes, the undecodable one stays skipped without being decoded again.
  fs::remove(home.path() / "gone.json");
  writeFile(home.path() / "fresh.json", R"({"text":"fresh"})");
  Counted::decoded = 0;
  EXPECT_EQ(texts(cache.read(home.path())), (std::vector<std::string>{"fresh", "kept"}));
  EXPECT_EQ(Counted::decoded, 1);
  // Written a moment ago, the new file could still be written again unseen within its time's step: read anew.
  Counted::decoded = 0;
  EXPECT_EQ(texts(cache.read(home.path())), (std::vector<std::string>{"fresh", "kept"}));
  EXPECT_EQ(Counted::decoded, 1);

  EXPECT_TRUE(cache.read(home.path() / "missing").empty());
}

// The tick reads the same folders every 1.5 s all day: a folder whose files all settled is listed again only after a
// change in it, whatever the change, and every tenth read for changes the kernel cannot note.
TEST(FolderCache, ListsAQuietFolderAgainOnlyAfterAChangeInItOrEveryTenthRead) {
  test::TempHome home;
  fs::path folder = home.path() / "records";
  fs::create_directories(folder);
  auto settledFile = [&](const std::string& name, const std::string& text) {
    writeFile(folder / name, R"({"text":")" + text + R"("})");
    settle(folder / name);
  };
  settledFile("a.json", "aaaa");
  FolderCache<Counted> cache;
  ASSERT_EQ(texts(cache.read(folder)), (std::vector<std::string>{"aaaa"}));
  ASSERT_EQ(cache.listings(), 1);
  for (int read = 2; read <= 10; ++read) EXPECT_EQ(texts(cache.read(folder)), (std::vector<std::string>{"aaaa"}));
  EXPECT_EQ(cache.listings(), 1) << "nine reads of a quiet folder";
  cache.read(folder);
  EXPECT_EQ(cache.listings(), 2) << "the tenth";

  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"written in place", [&] { settledFile("a.json", "bbbb"); }},
      {"a new file", [&] { settledFile("b.json", "cccc"); }},
      {"a file removed", [&] { fs::remove(folder / "b.json"); }},
      {"the folder made anew", [&] {
         fs::remove_all(folder);
         fs::create_directories(folder);
         settledFile("a.json", "dddd");
       }}};
  const std::vector<std::vector<std::string>> expected = {{"bbbb"}, {"bbbb", "cccc"}, {"bbbb"}, {"dddd"}};
  for (std::size_t n = 0; n < changes.size(); ++n) {
    SCOPED_TRACE(changes[n].first);
    cache.read(folder);
    int listed = cache.listings();
    changes[n].second();
    EXPECT_EQ(texts(cache.read(folder)), expected[n]);
    EXPECT_EQ(cache.listings(), listed + 1);
  }
  // Made anew, the folder is watched again: quiet, it is not listed.
  int listed = cache.listings();
  cache.read(folder);
  EXPECT_EQ(cache.listings(), listed);
}

}  // namespace

// The path read may come to name another folder without a note from the one watched: a folder above it renamed and
// the path made anew, or a linked folder above it (a repointed ~/.claude) pointing elsewhere. The new folder is read
// at once, and watched from then on: its next change is seen at the next read.
TEST(FolderCache, WatchesTheFolderThePathNamesNowWhenAnotherTookItsPlace) {
  struct Replacement {
    const char* name;
    fs::path folder;  // relative to the home
    std::function<void(const fs::path& home)> replace;
  };
  const std::vector<Replacement> replacements = {
      {"the folder renamed and made anew", "records",
       [](const fs::path& home) {
         fs::rename(home / "records", home / "records-old");
         fs::create_directories(home / "records");
       }},
      {"a folder above renamed and the path made anew", "claude/records",
       [](const fs::path& home) {
         fs::rename(home / "claude", home / "claude-old");
         fs::create_directories(home / "claude/records");
       }},
      {"a linked folder above repointed", "link/records",
       [](const fs::path& home) {
         fs::create_directories(home / "other/records");
         fs::remove(home / "link");
         fs::create_directory_symlink(home / "other", home / "link");
       }},
  };
  for (const Replacement& replacement : replacements) {
    SCOPED_TRACE(replacement.name);
    test::TempHome home;
    fs::create_directories(home.path() / "first/records");
    fs::create_directory_symlink(home.path() / "first", home.path() / "link");
    fs::path folder = home.path() / replacement.folder;
    fs::create_directories(folder);
    auto settledFile = [&](const std::string& text) {
      writeFile(folder / "a.json", R"({"text":")" + text + R"("})");
      settle(folder / "a.json");
    };
    settledFile("before");
    FolderCache<Counted> cache;
    ASSERT_EQ(texts(cache.read(folder)), (std::vector<std::string>{"before"}));
    ASSERT_EQ(texts(cache.read(folder)), (std::vector<std::string>{"before"}));

    replacement.replace(home.path());
    settledFile("after");
    EXPECT_EQ(texts(cache.read(folder)), (std::vector<std::string>{"after"}));
    int listed = cache.listings();
    EXPECT_EQ(texts(cache.read(folder)), (std::vector<std::string>{"after"}));
    EXPECT_EQ(cache.listings(), listed) << "the new folder, quiet, is not listed again";
    settledFile("changed");
    EXPECT_EQ(texts(cache.read(folder)), (std::vector<std::string>{"changed"}));
  }
}
