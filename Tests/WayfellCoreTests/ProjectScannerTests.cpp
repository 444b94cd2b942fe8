/*
 * Checks how next steps are read from a plan's Markdown and how project folders, their recent
 * activity and their documents are found. The parser is driven by a table of texts, each aimed at
 * one rule for where a section begins, continues or ends. The scanner tests build small directory
 * trees in a temporary home; for activity, they set file times relative to a fixed `now` so that
 * the result does not depend on when the test runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "Support/TempHome.hpp"
#include "WayfellCore/ProjectScanner.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// `max` limits the number of steps, and `steps` is the exact expected list, including its order.
struct PlanCase {
  const char* name;
  std::string text;
  size_t max;
  std::vector<std::string> steps;
};

// Both are longer than the limit for one step, which keeps 177 characters and adds an ellipsis.
const std::string long250(250, 'a');
const std::string long200(200, 'b');

// Reaching `max` must not end the parsing at once: the sixth item still takes in its continuation,
// giving `6 continued`, and only item 7 is left out. In the fenced case `# comment` is read as a
// higher heading and closes the section before `- x`, so the list is empty.
const std::vector<PlanCase> planCases = {
    {"section with done, bold, nested and link items",
     "# Plan\n- ignored before section\n## Nächste Schritte\n- [x] done already\n- [ ] **Bold** step\n"
     "  - nested item\n* see [the docs](https://x.org/d) and `code`\n## Later\n- not this\n",
     6,
     {"Bold step", "see the docs and code"}},
    {"empty matching section does not stop the parser",
     "## Next\n## Todo\n1. first\n2) second\n",
     6,
     {"first", "second"}},
    {"sub-heading keeps collecting, higher heading stops",
     "## Offene Punkte\n- a\n### Detail\n- b\n# Other\n- c\n",
     6,
     {"a", "b"}},
    {"section words are substrings", "## Hoffentlich bald\n- hoped\n", 6, {"hoped"}},
    {"closing heading stops once a step was found", "## TODO\n- a\n## Ideas\n- b\n", 6, {"a"}},
    {"max with continuation after the last item",
     "## next\n- 1\n- 2\n- 3\n- 4\n- 5\n- 6\n  continued\n- 7\n- 8\n",
     6,
     {"1", "2", "3", "4", "5", "6 continued"}},
    {"continuation lines and blank line", "## next\n- a\nmore text\n\nignored\n- b\n", 6, {"a more text", "b"}},
    {"long item is cut, continuation after a long item is dropped",
     "## next\n- " + long250 + "\n- " + long200 + "\ndropped\n",
     6,
     {std::string(177, 'a') + "…", std::string(177, 'b') + "…"}},
    {"fenced code gets no special treatment", "## next\n```\n# comment\n- x\n```\n", 6, {}},
    {"crlf yields blank lines; a tab indents by one",
     "## next\r\n- a\r\n\tcontinued?\r\n\t- tabbed\r\n",
     6,
     {"a", "tabbed"}},
    {"no section", "- a\n- b\n", 6, {}},
};

void touch(const fs::path& file, std::chrono::system_clock::time_point when) {
  // The temporary stream is closed at the end of this statement, before the time is set; a later
  // write would replace the chosen time with the current one.
  std::ofstream(file) << "{}";
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  struct utimbuf times {
    seconds, seconds
  };
  utime(file.c_str(), &times);
}

}  // namespace

TEST(PlanParser, Cases) {
  for (auto& c : planCases) EXPECT_EQ(PlanParser::nextSteps(c.text, c.max), c.steps) << c.name;
}

TEST(PlanParser, FromFile) {
  test::TempHome home;
  home.write("plan.md", "## Next\n- one\n");
  // The heading and the bullet are valid, but bytes that are not UTF-8 make the whole file yield
  // nothing.
  home.write("bad.md", "## Next\n- \xff\xfe\n");
  EXPECT_EQ(PlanParser::nextStepsFromFile(home.path() / "plan.md", 6), std::vector<std::string>{"one"});
  EXPECT_TRUE(PlanParser::nextStepsFromFile(home.path() / "bad.md", 6).empty());
  EXPECT_TRUE(PlanParser::nextStepsFromFile(home.path() / "missing.md", 6).empty());
}

TEST(ProjectScanner, ProjectFoldersSortedWithoutHiddenFilesAndLinks) {
  test::TempHome home;
  for (auto* folder : {"one/beta", "one/Alpha", "one/.hidden", "two/web", "one/web"})
    fs::create_directories(home.path() / folder);
  home.write("one/notes.md", "x");
  fs::create_directory_symlink(home.path() / "two/web", home.path() / "one/linked");
  std::string one = home.path() / "one", two = home.path() / "two";
  // The trailing slash must not end up doubled in the results, and a missing root is skipped
  // without an error. Of the two folders named `web`, the one below `one` comes first.
  auto folders = ProjectScanner::projectFolders({one + "/", two, (home.path() / "missing").string()});
  std::vector<ProjectRef> expected = {
      {"Alpha", one + "/Alpha"}, {"beta", one + "/beta"}, {"web", one + "/web"}, {"web", two + "/web"}};
  EXPECT_EQ(folders, expected);
}

TEST(ProjectScanner, RecentActivityFromTranscriptTimes) {
  test::TempHome home;
  auto now = std::chrono::system_clock::now();
  auto day = std::chrono::hours(24);
  std::vector<ProjectRef> folders = {
      {"my.app", "/work/x/my.app"}, {"old", "/work/old"}, {"empty", "/work/empty"}, {"edge", "/work/edge"}};
  auto transcripts = home.path() / ".claude/projects";
  for (auto* dir : {"-work-x-my-app", "-work-old", "-work-empty", "-work-edge", "-work-unknown"})
    fs::create_directories(transcripts / dir);
  // The newest `.jsonl` decides, so the result is one day ago. `c.json` is newer still but has the
  // wrong extension. The folder name follows from the project path, with slashes and dots turned
  // into hyphens.
  touch(transcripts / "-work-x-my-app/a.jsonl", now - 2 * day);
  touch(transcripts / "-work-x-my-app/b.jsonl", now - day);
  touch(transcripts / "-work-x-my-app/c.json", now);
  touch(transcripts / "-work-old/a.jsonl", now - 20 * day);
  touch(transcripts / "-work-empty/a.txt", now);
  // `touch` cuts off fractions of a second, so this time lies at or just before the 14-day limit,
  // and the project is expected to be left out.
  touch(transcripts / "-work-edge/a.jsonl", now - 14 * day);
  touch(transcripts / "-work-unknown/a.jsonl", now);
  auto recent = ProjectScanner::recentActivity(folders, 14, now);
  // Fatal, because `recent[...]` below would silently insert an empty entry if the project were
  // missing.
  ASSERT_EQ(recent.size(), 1u);
  // Compared in whole seconds, the precision at which `touch` stored the time.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(recent["/work/x/my.app"].time_since_epoch()),
            std::chrono::duration_cast<std::chrono::seconds>((now - day).time_since_epoch()));
  // With zero days the limit is the given time itself, one second later than the newest
  // transcript.
  EXPECT_TRUE(ProjectScanner::recentActivity(folders, 0, now + std::chrono::seconds(1)).empty());
}

TEST(ProjectScanner, DocFiles) {
  test::TempHome home;
  home.write("p/CHANGELOG.md", "x");
  // A directory with the plan's name is reported too, so the lookup goes by existence and not by
  // file type.
  fs::create_directories(home.path() / "q/GEPLANTE-AENDERUNGEN.md");
  auto p = ProjectScanner::docFiles(home.path() / "p");
  EXPECT_EQ(p.plan, std::nullopt);
  EXPECT_EQ(p.changelog, (home.path() / "p/CHANGELOG.md").string());
  EXPECT_EQ(ProjectScanner::docFiles(home.path() / "q").plan, (home.path() / "q/GEPLANTE-AENDERUNGEN.md").string());
}
