/*
 * Checks how System reads the environment and the password database, and how it quotes words for a
 * shell.
 */
#include "Base/System.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "Support/ScopedEnv.hpp"

using namespace murvo;

TEST(System, EnvironmentTreatsEmptyAsUnset) {
  test::ScopedEnv env;
  env.set("MURVO_SYSTEM_TEST", std::nullopt);
  EXPECT_FALSE(System::environment("MURVO_SYSTEM_TEST"));
  env.set("MURVO_SYSTEM_TEST", "");
  EXPECT_FALSE(System::environment("MURVO_SYSTEM_TEST"));
  // Bytes that are not valid UTF-8 pass through unchanged.
  env.set("MURVO_SYSTEM_TEST", "a b\xFF");
  EXPECT_EQ(System::environment("MURVO_SYSTEM_TEST"), "a b\xFF");
}

TEST(System, PasswordDatabase) {
  auto root = System::user("root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "root");
  EXPECT_FALSE(root->home.empty());
  EXPECT_FALSE(System::user("no-such-user-murvo"));
  EXPECT_FALSE(System::user(""));
  auto me = System::currentUser();
  ASSERT_TRUE(me);
  EXPECT_EQ(System::user(me->name)->home, me->home);
}

TEST(System, ShellWord) {
  // Brackets are quoted because a shell would take opus[1m] as a file pattern. A single quote
  // closes the quoted part, follows escaped and reopens it, so it's becomes 'it'\''s'.
  const std::pair<std::string, std::string> cases[] = {
      {"opus[1m]", "'opus[1m]'"}, {"x-1.2_a:b/c", "x-1.2_a:b/c"}, {"", "''"},
      {"a b", "'a b'"},           {"it's", "'it'\\''s'"},         {"\xFF", "'\xFF'"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(System::shellWord(value), expected) << value;
}
