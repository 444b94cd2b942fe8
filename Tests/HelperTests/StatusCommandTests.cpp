/*
 * Runs the helper's `status` and `show` commands in a fresh HelperHome per test and checks three
 * things: the exit status, the exact text on both output streams, and what was stored. Input goes
 * in either as options or as JSON on standard input, and the stored result is read back through
 * `onlyStatus`, `events` or a following `show`. Exit status 2 stands for a call that cannot be
 * understood, 1 for a value that is refused, and either must leave the stored status as it was.
 * The last test writes through StatusStore itself and uses the helper just to display the result.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "HelperRun.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/HelpText.hpp"

using murvo::test::HelperHome;
using murvo::test::linesOf;

// Anything but a JSON object is a usage error, so the help text follows the message. The inputs
// cover nothing at all, valid JSON of the wrong type, broken JSON, and bytes that can't occur in
// UTF-8 placed before a valid `{}`.
TEST(HelperStatus, RefusesInputThatIsNotAnObject) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  for (const std::string input : {"", "[]", "42", "{broken", "\xff\xfe{}", "\"text\""}) {
    auto result = home.run({"status", "--project", folder}, input);
    EXPECT_EQ(result.status, 2) << input;
    EXPECT_EQ(result.err, "Error: expected a JSON object via stdin or options such as --title.\n\n" +
                              std::string(murvo::helper::helpTextEN) + "\n");
    EXPECT_EQ(result.out, "");
  }
  // Checked after the loop, so it holds for all six inputs: a refused call must not even create
  // the folder for project files.
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "projects"));
}

// The form sessions use: no braces, so Claude Code runs it under the helper's permission without asking. Texts
// pass as they are (no shell is involved here); standard input is not read once options are given.
TEST(HelperStatus, OptionsSetEveryFieldAndAnEmptyValueClearsIt) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  // `--next` is given twice and must collect both values in order, while the other options hold
  // one value each. The JSON on standard input carries a different note, so the check for
  // "Remember" below fails if the helper reads it despite the options.
  auto set = home.run(
      {"status",           "--project", folder,     "--title",        "Homepage",      "--next",     "Logo",
       "--next",           "Colours",   "--done",   "Colors defined", "--waiting-for", "Review",     "--user-action",
       "Run `make` $HOME", "--note",    "Remember", "--phase",        "waiting",       "--progress", "40"},
      R"({"note":"from standard input"})");
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "Murvo status updated: alpha\n");
  auto status = home.onlyStatus();
  EXPECT_EQ(status["title"], "Homepage");
  EXPECT_EQ(status["nextSteps"], (nlohmann::json{"Logo", "Colours"}));
  ASSERT_EQ(status["done"].size(), 1u);
  EXPECT_EQ(status["done"][0]["text"], "Colors defined");
  EXPECT_EQ(status["waitingFor"], "Review");
  EXPECT_EQ(status["userAction"], "Run `make` $HOME");
  EXPECT_EQ(status["note"], "Remember");
  EXPECT_EQ(status["phase"], "waiting");
  EXPECT_EQ(status["progress"], 40);

  // An empty value removes `waitingFor`, `phase` and `progress` from the stored object instead of
  // storing an empty text. `--done` differs from the other fields: it adds an entry to the ones
  // already there.
  auto cleared = home.run({"status", "--project", folder, "--waiting-for", "", "--next", "", "--phase", "",
                           "--progress", "", "--done", "Logo placed"});
  ASSERT_EQ(cleared.status, 0) << cleared.err;
  status = home.onlyStatus();
  EXPECT_EQ(status["title"], "Homepage") << "a field not named stays";
  EXPECT_FALSE(status.contains("waitingFor"));
  EXPECT_FALSE(status.contains("phase"));
  EXPECT_FALSE(status.contains("progress"));
  // The default array lets both forms of "no next steps" pass: a missing key and an empty list.
  EXPECT_TRUE(status.value("nextSteps", nlohmann::json::array()).empty());
  // The newest entry comes first: "Logo placed" is at index 0 and "Colors defined" has moved to
  // index 1.
  ASSERT_EQ(status["done"].size(), 2u);
  EXPECT_EQ(status["done"][0]["text"], "Logo placed");
}

TEST(HelperStatus, AnUnknownOptionOrAMissingValueIsRefusedAndChangesNothing) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  ASSERT_EQ(home.run({"status", "--project", folder, "--title", "Start"}).status, 0);
  auto before = home.onlyStatus();
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string error;
  };
  // The first two cases fail while the options are read (2), the last two when a value is checked
  // (1). Two of them put a valid `--title Changed` before the bad part, so a helper that applied
  // options one by one would alter the title and fail the comparison with `before`.
  const Case cases[] = {
      {{"--titel", "Changed"}, 2, "Error: unknown option --titel\n\n"},
      {{"--title", "Changed", "--note"}, 2, "Error: missing value after --note\n\n"},
      {{"--title", "Changed", "--progress", "lots"}, 1, "Error: Invalid value for \"progress\"\n"},
      {{"--phase", "someday"}, 1, "Error: Invalid value for \"phase\"\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"status", "--project", folder};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto result = home.run(args);
    EXPECT_EQ(result.status, c.status) << c.options[0];
    // Compares the start only, which leaves the help text after a usage error open here.
    EXPECT_TRUE(result.err.starts_with(c.error)) << result.err;
    EXPECT_EQ(home.onlyStatus(), before) << c.options[0];
  }
}

// The same all-or-nothing rule for JSON input: the title is valid, but because `nextSteps` is a
// number, the title must not be stored either.
TEST(HelperStatus, RefusedValueLeavesTheFileAlone) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  ASSERT_EQ(home.run({"status", "--project", folder}, R"({"title":"Start"})").status, 0);
  auto before = home.onlyStatus();
  auto result = home.run({"status", "--project", folder}, R"({"title":"Changed","nextSteps":42})");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: Invalid value for \"nextSteps\"\n");
  EXPECT_EQ(home.onlyStatus(), before);
}

// Five updates give two events. `{}` sets nothing; `wartetAuf` sets Review and logs it;
// `waitingFor` with Review is the same field under its other key and the same value, so nothing is
// logged; Design is a change and is logged; clearing the field is not.
TEST(HelperStatus, WaitingForChangesAreLoggedOnce) {
  HelperHome home("de");
  auto folder = home.projectFolder("alpha").string();
  auto status = [&](const std::string& input) { return home.run({"status", "--project", folder}, input); };
  auto first = status("{}");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "Murvo-Status aktualisiert: alpha\n");
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "events.jsonl"));
  status(R"({"wartetAuf":"Review"})");
  status(R"({"waitingFor":"Review"})");
  status(R"({"waitingFor":"Design"})");
  status(R"({"waitingFor":""})");
  auto events = home.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["text"], "Wartet auf Review");
  EXPECT_EQ(events[1]["text"], "Wartet auf Design");
  EXPECT_EQ(events[1]["kind"], "others");
  // Without a session the key is left out, not stored as null or empty.
  EXPECT_FALSE(events[1].contains("sessionId"));
}

// A project without a stored status is a normal answer, not an error: exit status 0 and a sentence
// on standard output.
TEST(HelperShow, NoStatusYet) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  auto result = home.run({"show", "--project", folder});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "No Murvo status yet for alpha.\n");
}

TEST(HelperShow, CompactAndFullForms) {
  HelperHome home("en");
  // The configured name appears in the "For Anna:" line that `userAction` produces.
  home.configure({{"userName", "Anna"}});
  auto folder = home.projectFolder("alpha").string();
  ASSERT_EQ(home.run({"status", "--project", folder},
                     R"({"title":"Homepage","phase":"waiting","progress":40,"next":["Logo","Colours"],
                        "waitingFor":"Review","userAction":"Approve","note":"Remember"})")
                .status,
            0);
  // Twelve separate calls, each adding one done entry, give more than either form of `show`
  // prints, so both limits can be checked.
  for (int i = 1; i <= 12; ++i)
    home.run({"status", "--project", folder}, R"({"done":"Step )" + std::to_string(i) + R"("})");

  auto compact = linesOf(home.run({"show", "--project", folder}).out);
  // The exact count matters as much as the lines: an extra or missing line fails here, before the
  // fixed indexes below are used.
  ASSERT_EQ(compact.size(), 10u);
  // The first line contains the time of the update, so its beginning and end are compared and the
  // middle is left open.
  EXPECT_TRUE(compact[0].starts_with("alpha · as of ")) << compact[0];
  EXPECT_TRUE(compact[0].ends_with(" · waiting")) << compact[0];
  EXPECT_EQ(compact[1], "Title: Homepage");
  EXPECT_EQ(compact[2], "Progress: 40 %");
  EXPECT_EQ(compact[3], "Waiting for: Review");
  EXPECT_EQ(compact[4], "For Anna: Approve");
  EXPECT_EQ(compact[5], "Next steps:");
  EXPECT_EQ(compact[6], "1. Logo");
  EXPECT_EQ(compact[7], "2. Colours");
  EXPECT_TRUE(compact[8].starts_with("Done (latest): ")) << compact[8];
  EXPECT_NE(compact[8].find(" Step 12 · "), std::string::npos);
  // Step 12 is shown and Step 9 is not, so the compact form stops at the three newest entries at
  // the latest.
  EXPECT_EQ(compact[8].find("Step 9"), std::string::npos);
  EXPECT_EQ(compact[9], "Note: Remember");

  home.run({"todo", "add", "Logo", "--project", folder});
  auto full = linesOf(home.run({"show", "--all", "--project", folder}).out);
  size_t doneEntries = 0;
  for (const auto& line : full) {
    EXPECT_FALSE(line.starts_with("Progress")) << "the todo list replaces the progress line";
    if (line.starts_with("Done (latest): ")) {
      // Counts the entries within the one "Done" line. `++at` steps past the match just found;
      // without it, `find` would return the same position forever. Ten of the twelve steps are
      // expected, so Steps 1 and 2 drop out.
      for (size_t at = 0; (at = line.find("Step ", at)) != std::string::npos; ++at) ++doneEntries;
      EXPECT_EQ(line.find("Step 2 "), std::string::npos);
    }
  }
  EXPECT_EQ(doneEntries, 10u);
  EXPECT_EQ(full.back(), "  ○ 1. Logo");
  EXPECT_EQ(full[full.size() - 2], "Todo list alpha · 0/1 done");
  auto compactWithTodos = linesOf(home.run({"show", "--project", folder}).out);
  EXPECT_EQ(compactWithTodos.back(), "Todo · 0/1 done · next: 1. Logo");
}

TEST(HelperShow, ProgressOutsideItsRangeIsShownClamped) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  // Stores the values through the library, past the checks of the `status` command, so that `show`
  // has to cope with whatever number the file holds.
  murvo::ProjectStatus status(murvo::ProjectResolver::resolve(folder, {}));
  // The shown range is 0 to 999: the largest 64-bit number becomes 999, -5 becomes 0, and 40 stays
  // as it is.
  const std::pair<std::int64_t, const char*> cases[] = {
      {std::numeric_limits<std::int64_t>::max(), "Progress: 999 %"}, {-5, "Progress: 0 %"}, {40, "Progress: 40 %"}};
  for (const auto& [progress, line] : cases) {
    status.progress = progress;
    murvo::StatusStore::save(status);
    auto shown = linesOf(home.run({"show", "--project", folder}).out);
    // Stops the test before `shown[1]` would read past the end of a shorter output.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], line);
  }
}
