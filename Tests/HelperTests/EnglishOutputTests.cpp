// What the helper prints in the English interface, over a project with a status, todos, a job and notes: no
// German word, number or date in any of it.
#include <gtest/gtest.h>

#include "HelperRun.hpp"
#include "Support/GermanWords.hpp"

using murvo::test::HelperHome;

namespace {

TEST(HelperEnglish, NoCommandPrintsGermanWordsNumbersOrDates) {
  HelperHome home("en");
  std::string folder = home.projectFolder("alpha").string();
  // Takes the arguments by value, so the project option is added to a copy, behind the command's
  // own words.
  auto inAlpha = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--project", folder});
    return args;
  };
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      // A fresh install without a project folder, then one with.
      {{"install"}, ""},
      {{"install", "--root", home.projectFolder("alpha").parent_path().string()}, ""},
      {inAlpha({"status"}), R"({"title":"Homepage","phase":"waiting","progress":40,"next":["Logo"],
                               "waitingFor":"Review","userAction":"Approve","note":"Remember","done":"Colours"})"},
      {inAlpha({"todo", "add", "Write the changelog", "!Fix the parser"}), ""},
      {inAlpha({"todo", "done", "1"}), ""},
      {inAlpha({"todo", "list"}), ""},
      {inAlpha({"job", "start", "Import", "--total", "10"}), ""},
      {inAlpha({"job", "update", "Import", "4"}), ""},
      {inAlpha({"job", "done", "Import"}), ""},
      {inAlpha({"inbox", "add", "Check the logo"}), ""},
      {inAlpha({"show"}), ""},
      {inAlpha({"show", "--all"}), ""},
      {{"hook"},
       nlohmann::json{
           {"session_id", "s-1"}, {"hook_event_name", "SessionStart"}, {"cwd", folder}, {"source", "startup"}}
           .dump()},
      {{"setup", "statusline", "on"}, ""},
      {{"uninstall"}, ""},
      {{"help"}, ""},
  };
  for (const auto& [args, input] : runs) {
    auto result = home.run(args, input);
    // Comparing the whole list picks out the bare install alone; the one with --root has a folder
    // to name.
    if (args == std::vector<std::string>{"install"}) {
      EXPECT_NE(result.out.find("\n\u2713 Project folders: (none)\n"), std::string::npos) << result.out;
    }
    // Only labels failures; "help" has no second word to add.
    std::string command = args.front() + (args.size() > 1 ? " " + args[1] : "");
    // A silent command would pass the word check below without having shown anything, so it must
    // print on at least one of the two streams.
    EXPECT_FALSE(result.out.empty() && result.err.empty()) << command << " printed nothing";
    // Errors are checked along with normal output, line by line, so that a failure names the line
    // at fault.
    for (const std::string& line : murvo::test::linesOf(result.out + result.err))
      EXPECT_EQ(murvo::test::germanIn(line), std::nullopt) << command << ": " << line;
  }
}

}  // namespace
