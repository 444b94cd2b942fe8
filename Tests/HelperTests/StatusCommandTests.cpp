#include <gtest/gtest.h>

#include <filesystem>

#include "HelperRun.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/HelpText.hpp"

using murvo::test::HelperHome;
using murvo::test::linesOf;

TEST(HelperStatus, RefusesInputThatIsNotAnObject) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  for (const std::string input : {"", "[]", "42", "{broken", "\xff\xfe{}", "\"text\""}) {
    auto result = home.run({"status", "--project", folder}, input);
    EXPECT_EQ(result.status, 2) << input;
    EXPECT_EQ(result.err,
              "Error: expected a JSON object via stdin.\n\n" + std::string(murvo::helper::helpTextEN) + "\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "projects"));
}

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
  EXPECT_FALSE(events[1].contains("sessionId"));
}

TEST(HelperShow, NoStatusYet) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  auto result = home.run({"show", "--project", folder});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "No Murvo status yet for alpha.\n");
}

TEST(HelperShow, CompactAndFullForms) {
  HelperHome home("en");
  home.configure({{"userName", "Anna"}});
  auto folder = home.projectFolder("alpha").string();
  ASSERT_EQ(home.run({"status", "--project", folder},
                     R"({"title":"Homepage","phase":"waiting","progress":40,"next":["Logo","Colours"],
                        "waitingFor":"Review","userAction":"Approve","note":"Remember"})")
                .status,
            0);
  for (int i = 1; i <= 12; ++i)
    home.run({"status", "--project", folder}, R"({"done":"Step )" + std::to_string(i) + R"("})");

  auto compact = linesOf(home.run({"show", "--project", folder}).out);
  ASSERT_EQ(compact.size(), 10u);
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
  EXPECT_EQ(compact[8].find("Step 9"), std::string::npos);
  EXPECT_EQ(compact[9], "Note: Remember");

  home.run({"todo", "add", "Logo", "--project", folder});
  auto full = linesOf(home.run({"show", "--all", "--project", folder}).out);
  size_t doneEntries = 0;
  for (const auto& line : full) {
    EXPECT_FALSE(line.starts_with("Progress")) << "the todo list replaces the progress line";
    if (line.starts_with("Done (latest): ")) {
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
  murvo::ProjectStatus status(murvo::ProjectResolver::resolve(folder, {}));
  const std::pair<std::int64_t, const char*> cases[] = {
      {std::numeric_limits<std::int64_t>::max(), "Progress: 999 %"}, {-5, "Progress: 0 %"}, {40, "Progress: 40 %"}};
  for (const auto& [progress, line] : cases) {
    status.progress = progress;
    murvo::StatusStore::save(status);
    auto shown = linesOf(home.run({"show", "--project", folder}).out);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], line);
  }
}
