#include "ModelFixture.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// A home as the helper leaves it: three sessions waiting for approval, two working, and four projects
// without sessions (two paused with next steps, one waiting for nothing but its plan, one done).
class FixtureHome : public test::ModelFixture {
 public:
  FixtureHome() {
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    int pid = 3990000;  // no such process: the registry entries count in demo mode
    for (std::string name : {"ask-a", "ask-b", "ask-c"}) {
      std::string path = root() + "/" + name;
      registry(++pid, "s-" + name, path, "idle");
      liveRecord("s-" + name, path, LiveState::permission);
    }
    for (std::string name : {"busy-a", "busy-b"}) registry(++pid, "s-" + name, root() + "/" + name, "busy");
    for (std::string name : {"paused-a", "paused-b"}) {
      ProjectStatus st = status(root() + "/" + name, ProjectPhase::active, 2h);
      st.nextSteps = {"continue"};
      StatusStore::save(st);
    }
    ProjectStatus blocked = status(root() + "/paused-c", std::nullopt, 5h);
    blocked.nextSteps = {"review"};
    StatusStore::save(blocked);
    StatusStore::save(status(root() + "/done-a", ProjectPhase::done, 3h));
    liveRecord("s-done", root() + "/done-a", LiveState::ended, 1h);  // later activity shows the done project
  }
};

class DumpModel : public ::testing::Test, public FixtureHome {};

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
  EXPECT_EQ(dump["counts"]["sessions"], 5);
  EXPECT_EQ(dump["counts"]["attention"], 3);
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
