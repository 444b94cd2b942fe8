/*
 * Runs the helper program with different arguments in a throwaway home folder and compares its
 * exit status, standard output and standard error with fixed texts. The help texts, the list of
 * command names and the option parser are also called directly, without starting the program. A
 * test that runs commands makes its own HelperHome, whose files stay between the runs of that
 * test, so later expectations such as note counts build on earlier runs and their order matters.
 * Across these tests, 0 means success, 1 a failed write and 2 refused arguments or input.
 */
#include <gtest/gtest.h>

#include "HelperRun.hpp"
#include "wayfell/CommandSupport.hpp"
#include "wayfell/CommandTable.hpp"
#include "wayfell/HelpText.hpp"

using murvo::helper::option;
using murvo::test::HelperHome;
using murvo::test::linesOf;

namespace {

// For an empty or all-space line this is npos, the largest size_t, so a caller has to test for
// npos before comparing columns.
size_t indentOf(const std::string& line) { return line.find_first_not_of(' '); }

// Whether `text` holds `word` as a word of a command line: after a space, before a space, "|" or the line's end.
bool holdsCommandWord(std::string_view text, std::string_view word) {
  // The search goes on one character after a rejected hit, so an embedded match does not hide a
  // later real one. Looking for "help" in "--help | help", the hit at 2 follows a dash and is
  // passed over; the one at 9 follows a space and ends the text, so it counts.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    size_t end = at + word.size();
    // Both bounds are tested before the neighbouring character is read. A word at the very start
    // of the text does not count, since no space comes before it.
    if (at > 0 && text[at - 1] == ' ' &&
        (end == text.size() || std::string_view(" |\n").find(text[end]) != std::string_view::npos))
      return true;
  }
  return false;
}

}  // namespace

TEST(HelperCommandTable, HelpWordsPrintUsageWithZeroOtherWordsWithTwo) {
  HelperHome home("en");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Words are matched exactly: "-h" and "HOOK" are refused with 2. The usage still goes to
  // standard output then, and standard error stays empty.
  const Case cases[] = {{{}, 0}, {{"help"}, 0}, {{"--help"}, 0}, {{"-h"}, 2}, {{"HOOK"}, 2}, {{""}, 2}, {{"feedx"}, 2}};
  for (const auto& c : cases) {
    auto result = home.run(c.args);
    // The first case has no arguments, so args[0] may not be read for its label.
    EXPECT_EQ(result.status, c.status) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(result.out, std::string(murvo::helper::helpTextEN) + "\n");
    EXPECT_EQ(result.err, "");
  }
}

TEST(HelperCommandTable, UsageFollowsTheConfiguredLanguage) {
  HelperHome german("de");
  EXPECT_EQ(german.run({"help"}).out, std::string(murvo::helper::helpTextDE) + "\n");
  HelperHome english("en");
  EXPECT_EQ(english.run({"help"}).out, std::string(murvo::helper::helpTextEN) + "\n");
}

TEST(HelperCommandTable, UsageTextsKeepTheirLayout) {
  struct Case {
    std::string_view text;
    std::string_view head;
    std::string_view installHint;
    size_t installIndent;
  };
  const Case cases[] = {
      {murvo::helper::helpTextDE, "murvo – Hilfsprogramm von dunmerrow Murvo (AI Terminal Wayfell)",
       "Hooks + Skills einrichten", 38},
      {murvo::helper::helpTextEN, "murvo – helper of dunmerrow Murvo (AI Terminal Wayfell)", "Set up hooks + skills",
       34},
  };
  for (const auto& c : cases) {
    auto lines = linesOf(c.text);
    // Adding or removing a help line in either language means changing this number, which also
    // keeps both texts equally long.
    ASSERT_EQ(lines.size(), 47u);
    EXPECT_EQ(lines.front(), c.head);
    EXPECT_EQ(lines.back(), "  JSON");
    for (const auto& line : lines) {
      // Lines indented by 20 or more columns continue a description and must start at column 34.
      // Only the install hint has its own column, 38 in German. Blank lines give npos and would
      // fail the check below if they were not skipped here.
      if (indentOf(line) == std::string::npos || indentOf(line) < 20) continue;
      bool isInstallHint = line.find(c.installHint) != std::string::npos;
      EXPECT_EQ(indentOf(line), isInstallHint ? c.installIndent : 34u) << line;
    }
  }
}

TEST(HelperCommandTable, TheHelpNamesEveryCommandOfTheTable) {
  std::vector<std::string_view> names = murvo::helper::commandNames();
  names.push_back("help");
  for (std::string_view help : {murvo::helper::helpTextDE, murvo::helper::helpTextEN})
    for (std::string_view name : names) EXPECT_TRUE(holdsCommandWord(help, name)) << name << " in\n" << help;
}

TEST(HelperCommandTable, OptionTakesEveryFollowingValue) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> values;
  };
  // The word after the option is taken as its value whatever it looks like, and is then used up:
  // in the last case the second "--project" is the value, so "y" is not collected. An option at
  // the end yields nothing, and the "=" form is not recognised.
  const Case cases[] = {
      {{"--project"}, {}},
      {{"--project", "--all"}, {"--all"}},
      {{"--project", "a", "x", "--project", "b"}, {"a", "b"}},
      {{"--project=a"}, {}},
      {{"x", "--project", "--project", "y"}, {"--project"}},
  };
  for (const auto& c : cases) EXPECT_EQ(option("--project", c.args), c.values);
}

TEST(HelperCommandTable, VersionBothSpellings) {
  HelperHome home;
  for (const char* word : {"version", "--version"}) {
    auto result = home.run({word});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "0.17.0\n");
  }
}

TEST(HelperInbox, AddStoresOnlyWhenAddComesFirst) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  // With "add" behind an option the command lists instead of storing.
  auto listing = home.run({"inbox", "--project", folder, "add", "ignored"});
  EXPECT_EQ(listing.out, "No notes for alpha.\n");
  EXPECT_EQ(home.run({"inbox", "add"}).status, 0);

  auto added = home.run({"inbox", "add", "Check the logo", "--project", folder});
  EXPECT_EQ(added.status, 0);
  EXPECT_EQ(added.out, "Note for alpha saved (1 open).\n");
  EXPECT_EQ(home.run({"inbox", "add", "", "--project", folder}).out, "Note for alpha saved (2 open).\n");
  // Exactly two notes are listed, so "ignored" from the first run was not stored.
  EXPECT_EQ(home.run({"inbox", "--project", folder}).out, "- Check the logo\n- \n");
}

TEST(HelperInbox, GermanTexts) {
  HelperHome home("de");
  auto folder = home.projectFolder("beta").string();
  EXPECT_EQ(home.run({"inbox", "--project", folder}).out, "Keine Notizen für beta.\n");
  EXPECT_EQ(home.run({"inbox", "add", "x", "--project", folder}).out, "Notiz für beta gespeichert (1 offen).\n");
}

TEST(HelperInbox, FailedWriteIsAnError) {
  HelperHome home("en");
  // A plain file in the folder's place makes the write fail even for root, whom missing
  // permissions would not stop.
  home.write(".murvo/inbox", "a file where the notes folder belongs");
  auto result = home.run({"inbox", "add", "Lost?", "--project", home.projectFolder("alpha").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.starts_with("Error: note not saved: ")) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(HelperReport, RefusesMissingTitleAndEmptyText) {
  HelperHome home("en");
  auto folder = home.projectFolder("gamma").string();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  const std::string noTitle = "Error: title missing – murvo report \"Titel\" <<'MD' … MD\n";
  const std::string missing = (home.path() / "missing.md").string();
  const std::string tooLarge = "Error: report too large (more than 4 MB)\n";
  // A first word equal to the --project value is not taken as a title. /dev/zero never ends, so
  // the size limit has to apply while reading, or that run would not finish. The long input is
  // 4194305 bytes, one over the limit. Input that is not valid UTF-8 is reported as empty.
  const Case cases[] = {
      {{"report", "--project", folder}, "# text", noTitle},
      {{"report", folder, "--project", folder}, "# text", noTitle},
      {{"report", "Title", "--project", folder}, " \n\n\t\n", "Error: report is empty\n"},
      {{"report", "Title", "--file", missing, "--project", folder},
       "# ignored",
       "Error: file not found: " + missing + "\n"},
      {{"report", "Title", "--file", folder, "--project", folder}, "", "Error: file not readable: " + folder + "\n"},
      {{"report", "Title", "--file", "/dev/zero", "--project", folder}, "", tooLarge},
      {{"report", "Title", "--project", folder}, std::string(4 * 1024 * 1024 + 1, '#'), tooLarge},
      {{"report", "Title", "--project", folder}, std::string("\xff\xfe# broken"), "Error: report is empty\n"},
  };
  for (const auto& c : cases) {
    auto result = home.run(c.args, c.input);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  // All cases share one home, so this shows that none of the refusals created project data.
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "projects"));
}

TEST(HelperReport, SavesTheTextAsRead) {
  HelperHome home("en");
  auto folder = home.projectFolder("delta").string();
  // The blank lines at both ends and the indented heading would reveal any trimming, because the
  // saved file must match this text byte for byte.
  const std::string markdown = "\n  # Result\n\nAll good.\n\n";
  auto result = home.run({"report", "Weekly result", "--project", folder}, markdown);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Report saved: Weekly result\n");
  auto status = home.onlyStatus();
  ASSERT_EQ(status["reports"].size(), 1u);
  auto file = status["reports"][0]["file"].get<std::string>();
  bool found = false;
  // The report is looked up by file name, so the test does not depend on which folder the status
  // entry names.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.dataDir()))
    if (entry.path().filename() == std::filesystem::path(file).filename()) {
      found = true;
      EXPECT_EQ(home.read(std::filesystem::relative(entry.path(), home.path())), markdown);
    }
  EXPECT_TRUE(found) << file;

  home.write("input.md", "# From a file\n");
  auto fromFile = home.run({"report", "From file", "--file", (home.path() / "input.md").string(), "--project", folder});
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
}

TEST(HelperReport, FailedSaveIsAnError) {
  HelperHome home("de");
  home.write(".murvo/reports", "a file where the report folders belong");
  auto result = home.run({"bericht", "Titel", "--project", home.projectFolder("eta").string()}, "# Inhalt\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.starts_with("Fehler: ")) << result.err;
  EXPECT_EQ(result.out, "");
  // Saving is still blocked in this home, yet the missing source is what gets reported: it is
  // checked before anything is written.
  auto missing =
      home.run({"bericht", "Titel", "--file", "/nonexistent", "--project", home.projectFolder("eta").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "Fehler: Datei nicht gefunden: /nonexistent\n");
}

TEST(HelperCurrentProject, RelativeProjectFolderMeansTheSameProject) {
  HelperHome home("en");
  auto folder = home.projectFolder("theta");
  EXPECT_EQ(home.runIn(folder.parent_path(), {"todo", "add", "one", "--project", "theta/"}).status, 0);
  EXPECT_EQ(home.runIn(folder, {"todo", "add", "two", "--project", "."}).status, 0);
  EXPECT_EQ(home.run({"todo", "--project", folder.string()}).out,
            "Todo list theta · 0/2 done\n  ○ 1. one\n  ○ 2. two\n");
  EXPECT_EQ(home.runIn(folder, {"todo"}).out, "Todo list theta · 0/2 done\n  ○ 1. one\n  ○ 2. two\n");
}
