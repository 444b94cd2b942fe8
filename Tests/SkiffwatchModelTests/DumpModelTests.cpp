/*
 * Runs the dump program as a separate process on a prepared home and checks the JSON it prints,
 * which covers the way from stored files to ordered items, summary and counts. The fixture's
 * constructor fills the home, so it is complete before runDump starts the program.
 */
#include "FixtureHome.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

class DumpModel : public ::testing::Test, public test::FixtureHome {};

// Demo mode is needed because the fixture's registry entries name processes that do not exist.
Json runDump(const test::TempHome& home) {
  auto result = test::runProgram({MURVO_DUMP_MODEL, "--ticks", "2"}, "",
                                 {"WAYFELL_HOME=" + home.path().string(), "WAYFELL_DEMO=1"});
  EXPECT_EQ(result.status, 0) << result.err;
  return Json::parse(result.out);
}

TEST_F(DumpModel, PrintsTheOrderedItemsSummaryAndCountsOfAFixtureHome) {
  Json dump = runDump(home);
  EXPECT_EQ(dump["summary"], "2 working \u00b7 3 waiting for you \u00b7 4 paused");
  std::vector<std::string> ids;
  for (const auto& item : dump["items"]) ids.push_back(item["name"]);
  // Equal states order by later activity, then by id.
  EXPECT_EQ(ids, (std::vector<std::string>{"ask-a", "ask-b", "ask-c", "busy-a", "busy-b", "paused-a", "paused-b",
                                           "paused-c", "done-a"}));
  EXPECT_EQ(dump["items"][0]["displayLabel"], "needs approval");
  EXPECT_EQ(dump["items"][0]["sessions"][0]["state"], "permission");
  EXPECT_EQ(dump["items"][3]["sessions"][0]["state"], "working");
  EXPECT_EQ(dump["items"][8]["displayLabel"], "completed");
  EXPECT_EQ(dump["counts"]["items"], 9);
  // Three asking and two busy sessions; the ended one of done-a is not counted.
  EXPECT_EQ(dump["counts"]["sessions"], 5);
  EXPECT_EQ(dump["counts"]["attention"], 3);
  // One less than the summary's 4 paused, which also takes in done-a although its label is
  // "completed".
  EXPECT_EQ(dump["counts"]["byDisplayState"]["paused"], 3);
  EXPECT_EQ(dump["tickCount"], 2);
}

TEST_F(DumpModel, AnEmptyHomeHasNoActiveProjects) {
  test::TempHome empty;
  Json dump = runDump(empty);
  EXPECT_EQ(dump["items"].size(), 0u);
  EXPECT_TRUE(dump["summary"] == "No active projects" || dump["summary"] == "Keine aktiven Projekte");
}

}  // namespace
