/*
 * Drives the helper's diagnostic commands for the index, git and consoles and compares exit codes
 * and printed text. IndexProgress is called directly; the other tests run the helper in a home,
 * once from a chosen working folder. Durations differ from run to run, so the tests that meet one
 * pin the text around it instead of the whole output.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Base/Tmux.hpp"
#include "HelperRun.hpp"
#include "wayfell/DevCommands.hpp"

using murvo::test::HelperHome;
namespace fs = std::filesystem;

TEST(HelperIndexProgress, PrintsOneLinePerTenPercentFromTen) {
  murvo::helper::IndexProgress progress;
  std::vector<std::string> lines;
  // 0.05 is below the first step, 0.12 prints, 0.19 is still in the same ten percent and 0.2 opens
  // the next. The jump to 1.0 gives a single line, not one for each step passed over.
  for (double fraction : {0.05, 0.12, 0.19, 0.2, 1.0})
    if (auto line = progress.step(fraction)) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"… 12 %", "… 20 %", "… 100 %"}));
}

TEST(HelperDebugIndex, WithoutTranscriptsPrintsTheSummaryOnly) {
  HelperHome home("en");
  auto result = home.run({"debug-index"});
  EXPECT_EQ(result.status, 0);
  const auto& out = result.out;
  auto summary = out.find("Dauer: ");
  ASSERT_NE(summary, std::string::npos) << out;
  // A progress line may come before the summary, but nothing else may.
  EXPECT_TRUE(summary == 0 || out.substr(0, summary) == "… 100 %\n") << out;
  EXPECT_TRUE(out.ends_with(" s · Tage: 0 · Sessions: 0\nHeute aktiv: 0 Min.\n")) << out;
  EXPECT_EQ(home.run({"index"}).status, 0);
}

TEST(HelperDebugGit, ReportsARealRepository) {
  HelperHome home("en");
  auto repo = home.projectFolder("repo");
  auto git = [&](std::vector<std::string> args) {
    // git takes -C before the subcommand, so it goes in front; the test's own working folder stays
    // as it is.
    args.insert(args.begin(), {"-C", repo.string()});
    return murvo::capture("/usr/bin/git", args).status;
  };
  // Naming the branch keeps the result independent of the default branch in the user's git
  // settings.
  ASSERT_EQ(git({"init", "-q", "-b", "trunk"}), 0);
  home.write("code/repo/a.txt", "a");
  home.write("code/repo/b.txt", "b");
  auto result = home.run({"debug-git", repo.string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.out.starts_with("repo=true branch=trunk files=2 dauer=")) << result.out;
  EXPECT_TRUE(result.out.ends_with("s\n"));

  auto plain = home.projectFolder("plain");
  // Without a path argument the command looks at its working folder.
  auto outside = home.runIn(plain, {"debug-git"});
  EXPECT_TRUE(outside.out.starts_with("repo=false branch=- files=0 dauer=")) << outside.out;
}

TEST(HelperConsoleCommands, OnlyWindowsOrTheirUsage) {
  HelperHome home("en");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string send = "murvo debug-console-send PID \"Text\" [--no-enter] [--delay MS] [--esc]\n";
  const std::string read = "murvo debug-console-read PID\n";
  const std::string key = "murvo debug-console-key PID up|down|left|right|enter|esc|tab|backspace|ctrl-c|ctrl-u …\n";
  // Well-formed arguments get the platform message, malformed ones the usage, both with exit code
  // 2. A single sign is accepted, "+-7" is not, and 2147483648 is one more than a signed 32-bit
  // number holds.
  const Case cases[] = {
      {{"debug-console-read", "123"}, "Windows only\n"},
      {{"debug-console-read", "-7"}, "Windows only\n"},
      {{"debug-console-read", "abc"}, read},
      {{"debug-console-read", "2147483648"}, read},
      {{"debug-console-read", "+-7"}, read},
      {{"debug-console-read"}, read},
      {{"debug-console-send", "123"}, send},
      {{"debug-console-send", "+123", "hello"}, "Windows only\n"},
      {{"debug-console-key", "1", "up"}, "Windows only\n"},
      {{"debug-console-key", "", "up"}, key},
  };
  for (const auto& c : cases) {
    auto result = home.run(c.args);
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
    EXPECT_EQ(result.out, "");
  }
  HelperHome german("de");
  EXPECT_EQ(german.run({"debug-console-read", "1"}).err, "Nur unter Windows\n");
}
