/*
 * Checks where the program keeps its files and how paths and names are turned into text. Most
 * tests point the home directory at a temporary folder or set the environment, build the starting
 * state on disk, and then compare what `Paths` returns or leaves behind. The data directory
 * depends on what exists at the moment of the call, so the order of setup, `base()`,
 * `migrateDataDir()` and `ensureDirs()` matters within a test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Support/ScopedEnv.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Paths.hpp"

namespace fs = std::filesystem;
using namespace murvo;

// An empty value and an unset variable must both fall back to `HOME`; taking the empty string
// literally would turn every derived location into a relative path.
TEST(Paths, EmptyWayfellHomeMeansTheSystemHome) {
  test::ScopedEnv env;
  env.set("HOME", "/home/somebody");
  env.set("WAYFELL_HOME", "");
  EXPECT_EQ(Paths::home(), "/home/somebody");
  env.set("WAYFELL_HOME", std::nullopt);
  EXPECT_EQ(Paths::home(), "/home/somebody");
  EXPECT_EQ(Paths::base(), "/home/somebody/.murvo");
}

TEST(Paths, EveryLocationLiesBelowWayfellHome) {
  test::TempHome home;
  const fs::path h = home.path();
  const std::vector<std::pair<fs::path, fs::path>> cases = {
      {Paths::newBase(), h / ".murvo"},
      {Paths::legacyBase(), h / ".skiff-watch"},
      {Paths::base(), h / ".murvo"},
      {Paths::bin(), h / ".murvo/bin"},
      {Paths::cli(), h / ".murvo/bin/murvo"},
      {Paths::legacyCLI(), h / ".murvo/bin/wayfell"},
      {Paths::live(), h / ".murvo/live"},
      {Paths::projects(), h / ".murvo/projects"},
      {Paths::config(), h / ".murvo/config.json"},
      {Paths::claudeDir(), h / ".claude"},
      {Paths::claudeProjects(), h / ".claude/projects"},
      {Paths::claudeSkills(), h / ".claude/skills"},
      {Paths::claudeSettings(), h / ".claude/settings.json"},
      {Paths::claudeSessions(), h / ".claude/sessions"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// The old directory is used and moved only if it is a real directory and `.murvo` is absent. When
// both exist, nothing is moved, so neither one's content can overwrite the other's.
TEST(Paths, DataDirectoryAndMigrationByWhatExists) {
  enum class Legacy { none, realDir, linkToDir };
  struct Case {
    const char* name;
    bool current;  // home/.murvo exists
    Legacy legacy;
    const char* baseBefore;
    bool migrates;
  };
  const Case cases[] = {
      {"nothing", false, Legacy::none, ".murvo", false},
      {"both", true, Legacy::realDir, ".murvo", false},
      {"legacy is a link", false, Legacy::linkToDir, ".murvo", false},
      {"only legacy", false, Legacy::realDir, ".skiff-watch", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    const fs::path current = home.path() / ".murvo", legacy = home.path() / ".skiff-watch";
    if (c.current) fs::create_directory(current);
    // Writing a file makes the old directory real and also gives the migration some content whose
    // arrival can be checked afterwards.
    if (c.legacy == Legacy::realDir) home.write(".skiff-watch/config.json", "{}");
    if (c.legacy == Legacy::linkToDir) {
      fs::create_directory(home.path() / "elsewhere");
      fs::create_directory_symlink(home.path() / "elsewhere", legacy);
    }
    // This has to run before the migration, which changes the answer: in the "only legacy" case
    // `base()` goes from `.skiff-watch` to `.murvo`.
    EXPECT_EQ(Paths::base(), home.path() / c.baseBefore);

    auto message = Paths::migrateDataDir();
    EXPECT_EQ(message.has_value(), c.migrates);
    // Without a migration the message is empty and must not be dereferenced below.
    if (!c.migrates) continue;
    EXPECT_EQ(*message, "Daten übernommen: " + legacy.string() + " → " + current.string());
    EXPECT_EQ(Paths::base(), current);
    EXPECT_TRUE(fs::is_regular_file(current / "config.json"));
    // Older references to the former location keep working through this link. The assertion is
    // fatal because `read_symlink` throws on anything that is not a link.
    ASSERT_TRUE(fs::is_symlink(legacy));
    EXPECT_EQ(fs::read_symlink(legacy), current);
    // Running it again is a no-op: `.murvo` now exists and the old name is merely a link.
    EXPECT_FALSE(Paths::migrateDataDir().has_value());
  }
}

// Existence is judged by the link's target, so a `.murvo` that leads nowhere does not hide the
// real old directory.
TEST(Paths, DanglingLinkAtCurrentNameDoesNotCountAsExisting) {
  test::TempHome home;
  fs::create_symlink(home.path() / "gone", home.path() / ".murvo");
  home.write(".skiff-watch/x", "");
  EXPECT_EQ(Paths::base(), home.path() / ".skiff-watch");
}

TEST(Paths, EnsureDirsCreatesTheStandardFoldersAndIgnoresFailures) {
  test::TempHome home;
  Paths::ensureDirs();
  for (const char* folder : {".murvo", ".murvo/bin", ".murvo/live", ".murvo/projects"})
    EXPECT_TRUE(fs::is_directory(home.path() / folder)) << folder;

  // A regular file occupies the directory's name, so no folder can be created there. The call must
  // neither throw nor replace the file.
  test::TempHome blocked;
  blocked.write(".murvo", "a file where the data directory belongs");
  EXPECT_NO_THROW(Paths::ensureDirs());
  EXPECT_TRUE(fs::is_regular_file(blocked.path() / ".murvo"));
}

namespace {

// Masks the mode down to the permission bits, including set-id and sticky, so that an exact
// comparison also catches a stray special bit.
fs::perms accessOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

}  // namespace

TEST(Paths, DataDirectoryIsPrivateAndAnOldOneIsClosedOnce) {
  test::TempHome home;
  // With this mask a plainly created directory would get 0755, so finding 0700 shows that
  // `ensureDirs()` restricts it itself. The mask belongs to the whole process and is put back at
  // the end.
  mode_t previous = umask(022);
  Paths::ensureDirs();
  EXPECT_EQ(accessOf(home.dataDir()), fs::perms::owner_all);

  // A data directory from before, open to everyone, is closed on the next use.
  test::TempHome older;
  fs::create_directories(older.dataDir() / "projects");
  fs::permissions(older.dataDir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  Paths::ensureDirs();
  EXPECT_EQ(accessOf(older.dataDir()), fs::perms::owner_all);
  // Only once: a user who opens it to the group again keeps that.
  auto opened = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  fs::permissions(older.dataDir(), opened);
  Paths::ensureDirs();
  EXPECT_EQ(accessOf(older.dataDir()), opened);
  umask(previous);
}

// A link to a directory is refused although following it would lead to one; the migration cases
// rely on the same distinction.
TEST(Paths, IsRealDirectory) {
  test::TempHome home;
  home.write("dir/file", "x");
  fs::create_directory_symlink(home.path() / "dir", home.path() / "link");
  EXPECT_TRUE(Paths::isRealDirectory(home.path() / "dir"));
  EXPECT_FALSE(Paths::isRealDirectory(home.path() / "link"));
  EXPECT_FALSE(Paths::isRealDirectory(home.path() / "dir/file"));
  EXPECT_FALSE(Paths::isRealDirectory(home.path() / "missing"));
}

TEST(Paths, SafeFileName) {
  // ASCII letters, digits, `-`, `_` and `.` stay, and each other Unicode scalar becomes one
  // underscore, however many bytes it takes. Invalid bytes are replaced one by one. The result is
  // cut at 80 characters: 79 letters plus `ü` fill it, so the `zz` is lost.
  const std::pair<std::string, std::string> cases[] = {
      {"", "_"},
      {"abc-DEF_1.2", "abc-DEF_1.2"},
      {"a b/c:d", "a_b_c_d"},
      {"M\xC3\xBCller", "M_ller"},    // precomposed ü: one scalar
      {"Mu\xCC\x88ller", "Mu_ller"},  // u + combining diaeresis: base letter kept, mark replaced
      {"\xF0\x9F\x98\x80", "_"},      // one emoji scalar
      {"ok\xFF\xFEok", "ok__ok"},     // bytes that are not UTF-8
      {std::string(100, 'a'), std::string(80, 'a')},
      {std::string(79, 'a') + "\xC3\xBC" + "zz", std::string(79, 'a') + "_"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(Paths::safeFileName(name), expected) << name;
}

TEST(Paths, Abbreviate) {
  test::ScopedEnv env;
  env.set("WAYFELL_HOME", "/home/ada/");
  // The prefix must end at a path component: `/home/adam` starts with `/home/ada` but is another
  // directory. The home is set with a trailing slash to show that this does not disturb the
  // comparison.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/ada", "~"},
      {"/home/ada/code/x", "~/code/x"},
      {"/home/adam/code", "/home/adam/code"},
      {"/srv/home/ada", "/srv/home/ada"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(Paths::abbreviate(path), expected) << path;
}

TEST(Paths, DemoModeOnlyForOne) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"1", true}, {std::nullopt, false}, {"", false}, {"true", false}, {"01", false}, {"1 ", false},
  };
  for (const auto& [value, expected] : cases) {
    test::ScopedEnv env;
    env.set("WAYFELL_DEMO", value);
    EXPECT_EQ(Paths::isDemo(), expected) << value.value_or("<unset>");
  }
}
