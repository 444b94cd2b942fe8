/*
 * Runs the helper against a home made for each test and checks the data folder it leaves: file
 * modes, symbolic links planted under log names, a log line cut short, and two projects that map
 * to one status file. The folder is the state that successive runs in a test share, so their order
 * counts. Links and torn lines are planted before the run that meets them, and the first project
 * stores its record before the second one asks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "HelperRun.hpp"
#include "Support/CollidingProjects.hpp"

using murvo::test::HelperHome;
namespace fs = std::filesystem;

namespace {

std::string statusLineInput(const std::string& folder) {
  // The reset time is taken from the clock, three hours ahead in whole Unix seconds, so the
  // five-hour window is still open whenever the test runs. A fixed time would lie in the past one
  // day.
  auto resets = std::chrono::duration_cast<std::chrono::seconds>(
                    (std::chrono::system_clock::now() + std::chrono::hours(3)).time_since_epoch())
                    .count();
  return nlohmann::json{{"session_id", "s-1"},
                        {"workspace", {{"project_dir", folder}}},
                        {"rate_limits", {{"five_hour", {{"used_percentage", 20}, {"resets_at", resets}}}}}}
      .dump();
}

}  // namespace

// On a shared server other users must not read todos, notes, reports, events or live records.
TEST(HelperDataFolder, OnlyTheUserCanReadWhatTheHelperWrites) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  ASSERT_EQ(home.run({"todo", "add", "secret plan", "--project", folder}).status, 0);
  ASSERT_EQ(home.run({"inbox", "add", "private note", "--project", folder}).status, 0);
  ASSERT_EQ(home.run({"report", "Findings", "--project", folder}, "# confidential\n").status, 0);
  ASSERT_EQ(home.run({"status", "--project", folder}, R"({"waitingFor":"Review"})").status, 0);
  nlohmann::json hook = {{"session_id", "s-1"}, {"hook_event_name", "SessionStart"}, {"cwd", folder}};
  ASSERT_EQ(home.run({"hook"}, hook.dump()).status, 0);
  ASSERT_EQ(home.run({"statusline"}, statusLineInput(folder)).status, 0);

  // perms::all covers the nine read, write and execute bits, so this demands exactly 0700: a
  // missing owner bit fails as much as an extra group bit.
  EXPECT_EQ(fs::status(home.dataDir()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Counts the files checked, because the loop would also pass over a folder in which nothing was
  // written.
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home.dataDir())) {
    if (!entry.is_regular_file() || entry.path().filename() == "config.json") continue;  // written by the test
    ++files;
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    // Octal 077 selects the group and other bits: 0600 leaves 0, while 0644 would leave 044 and
    // fail.
    EXPECT_EQ(info.st_mode & 077, 0u) << entry.path();
  }
  EXPECT_GE(files, 7) << "status, notes, report, events, live record, usage and its history";
}

TEST(HelperDataFolder, AppendsRefuseLinksPlantedAsTheLineFiles) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  home.write("outside.txt", "keep\n");
  fs::create_directories(home.dataDir());
  // Both log names lead to the same outside file, so an append that followed either link would
  // change its text. The commands must still exit with 0: a refused append does not fail them.
  fs::create_symlink(home.path() / "outside.txt", home.dataDir() / "events.jsonl");
  fs::create_symlink(home.path() / "outside.txt", home.dataDir() / "usage-history.jsonl");
  EXPECT_EQ(home.run({"status", "--project", folder}, R"({"waitingFor":"Review"})").status, 0);
  EXPECT_EQ(home.run({"statusline"}, statusLineInput(folder)).status, 0);
  EXPECT_EQ(home.read("outside.txt"), "keep\n");
}

TEST(HelperDataFolder, AnEventAfterATornLineStaysReadable) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  // The text has no closing quote, brace or line break. An event appended straight after it would
  // join this line, leaving one unreadable line instead of the two expected below.
  home.write(".murvo/events.jsonl", R"({"kind":"others","text":"cut off)");
  ASSERT_EQ(home.run({"status", "--project", folder}, R"({"waitingFor":"Review"})").status, 0);
  auto events = home.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].is_discarded());
  EXPECT_EQ(events[1]["text"], "Waiting for Review");
}

// Two folders of one name whose paths collide in the key's hash share a status file: each command of the
// second one says so instead of showing or replacing the first one's record.
TEST(HelperDataFolder, AProjectWhoseKeyCollidesIsToldInsteadOfSharingTheRecord) {
  HelperHome home("en");
  std::string a(murvo::test::collidingFolderA), b(murvo::test::collidingFolderB);
  ASSERT_EQ(home.run({"todo", "add", "a's item", "--project", a}).status, 0);
  // Taken once the first project owns the record, to compare with after all the refused commands.
  auto before = home.onlyStatus();

  const std::string refusal = "belongs to " + a + ", not to " + b;
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  // Only show exits with 0, yet it too must print the refusal. Each case has at least two
  // arguments, which the failure message below relies on.
  const Case cases[] = {
      {{"todo", "list", "--project", b}, "", 1},
      {{"todo", "add", "b's item", "--project", b}, "", 1},
      {{"job", "start", "build", "--project", b}, "", 1},
      {{"job", "list", "--project", b}, "", 1},
      {{"status", "--project", b}, R"({"title":"B"})", 1},
      {{"report", "Plan", "--project", b}, "# B\n", 1},
      {{"show", "--project", b}, "", 0},
  };
  for (const auto& c : cases) {
    auto result = home.run(c.args, c.input);
    EXPECT_EQ(result.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("a's item"), std::string::npos) << result.out;
  }
  EXPECT_EQ(home.onlyStatus(), before);
  // The refused report must not even leave its folder behind.
  EXPECT_FALSE(fs::exists(home.dataDir() / "reports"));
}
