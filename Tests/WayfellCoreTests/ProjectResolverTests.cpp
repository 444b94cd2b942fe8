/*
 * Checks how a working directory is mapped to a project and how names are derived from the
 * project's path. `normalize` cleans up paths as text, `resolve` picks the project below one of
 * the configured roots, and `key()` joins a readable name with a hash of the path. The paths are
 * mostly invented, because the results follow from the text and the environment and not from what
 * is on disk.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <unordered_set>

#include "Support/ScopedEnv.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"

using namespace murvo;

TEST(ProjectResolver, Normalize) {
  test::ScopedEnv env;
  env.set("HOME", "/home/ada");
  env.set("WAYFELL_HOME", "/elsewhere");  // tilde means the system home, never WAYFELL_HOME
  // `getpwuid` returns storage that a later lookup may overwrite, so home and name are copied into
  // strings before `normalize` runs.
  passwd* root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  const std::string rootHome = root->pw_dir;
  const std::pair<std::string, std::string> cases[] = {
      {"~", "/home/ada"},
      {"~/", "/home/ada"},
      {"~/Projekte/", "/home/ada/Projekte"},
      {"~" + std::string(root->pw_name) + "/x", rootHome + "/x"},
      {"~no-such-user-xyz/x", "~no-such-user-xyz/x"},
      {"/", "/"},
      {"//", "/"},
      {"/a/b//", "/a/b"},
      {"/a/./../b", "/a/./../b"},
      {"relative/", "relative"},
      {"a~/b", "a~/b"},
      {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ProjectResolver::normalize(path), expected) << path;
}

TEST(ProjectResolver, Resolve) {
  test::ScopedEnv env;
  env.set("HOME", "/home/ada");
  struct Case {
    const char* cwd;
    std::vector<std::string> roots;
    ProjectRef expected;
  };
  // The first root that contains the path wins, not the longest: `/a/b/c` gives `b` with `/a`
  // listed first, but `c` with `/a/b` first. Roots `/` and empty are ignored; otherwise `/x/y`
  // would give the project `x`. Without a matching root the directory itself is the project.
  const Case cases[] = {
      {"/home/ada/Projekte/app/src", {"~/Projekte"}, {"app", "/home/ada/Projekte/app"}},
      {"/r/app", {"/r/"}, {"app", "/r/app"}},
      {"/r", {"/r"}, {"r", "/r"}},
      {"/r/", {"/r"}, {"r", "/r"}},
      {"/r//app//deep", {"/r"}, {"app", "/r/app"}},
      {"/else/where", {"/r"}, {"where", "/else/where"}},
      {"/else/where", {}, {"where", "/else/where"}},
      {"/x/y", {"/", ""}, {"y", "/x/y"}},
      {"/", {"/"}, {"/", "/"}},
      {"/a/b/c", {"/a", "/a/b"}, {"b", "/a/b"}},
      {"/a/b/c", {"/a/b", "/a"}, {"c", "/a/b/c"}},
      {"/ab/c", {"/a"}, {"c", "/ab/c"}},
      {"/A/b", {"/a"}, {"b", "/A/b"}},
      {"", {"/r"}, {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ProjectResolver::resolve(c.cwd, c.roots), c.expected) << c.cwd;
}

TEST(ProjectResolver, ShortHashAndKey) {
  // Fixed results guard against a changed hash, which would give existing projects new keys.
  EXPECT_EQ(ProjectResolver::shortHash(""), "811c9dc5");
  EXPECT_EQ(ProjectResolver::shortHash("abc"), "1a47e90b");
  EXPECT_EQ(ProjectResolver::shortHash("a"), "e40c292c");

  ProjectRef ref{"Mein Projekt", "/r/Mein Projekt"};
  EXPECT_EQ(ref.key(), "Mein_Projekt-" + ProjectResolver::shortHash("/r/Mein Projekt"));
  // Same name, different folder: only the hash part keeps the keys apart.
  ProjectRef twin{"Mein Projekt", "/s/Mein Projekt"};
  EXPECT_NE(ref.key(), twin.key());
  std::unordered_set<ProjectRef> set{ref, twin, ref};
  EXPECT_EQ(set.size(), 2u);
}

TEST(ProjectResolver, ClaudeProjectDirName) {
  // One hyphen replaces one visible character, not one scalar: `u` plus combining mark disappears
  // as a whole, whereas `safeFileName` keeps the `u`.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "-"},
      {"/Users/ab/my.proj", "-Users-ab-my-proj"},
      {"/home/ada/code/demo", "-home-ada-code-demo"},
      {"/p/M\xC3\xBCller", "-p-M-ller"},                // precomposed umlaut: one character
      {"/p/Mu\xCC\x88ller", "-p-M-ller"},               // u + combining mark: still one character
      {"/p/a\r\nb", "-p-a-b"},                          // CR LF is one character
      {"/p/\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "-p--"},  // emoji with skin tone: one character
      {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ProjectResolver::claudeProjectDirName(path), expected) << path;
}
