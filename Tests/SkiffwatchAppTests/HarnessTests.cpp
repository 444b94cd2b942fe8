// The developer harness's snapshot run of the real application: every scene that has a window is drawn to
// a PNG, and the application ends by itself.
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

#include "AppWorld.hpp"
#include "Base/Dates.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "Screenshot.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

TEST(SnapshotRun, DrawsEverySceneWithAWindowAndQuits) {
  AppWorld world;
  // In the dark scheme, which every scene's window must take on.
  world.home().write(".murvo/config.json", nlohmann::json{{"language", "en"},
                                                          {"appearance", "dark"},
                                                          {"projectRoots", {(world.home().path() / "code").string()}}}
                                               .dump());
  world.session(3990001, "ask-a", LiveState::permission, "idle");
  world.session(3990002, "busy-b", LiveState::working, "busy");
  world.session(3990003, "busy-c", LiveState::working, "busy");
  ASSERT_EQ(world.status("rest-d", {{"nextSteps", {"go on"}}}).status, 0);
  std::filesystem::path shots = world.home().path() / "shots";
  std::filesystem::create_directories(shots);
  std::string prefix = (shots / "shot").string();

  auto app = world.start({{"WAYFELL_SNAPSHOT", prefix}, {"WAYFELL_SNAPSHOT_SIZE", "480x720"}});
  // 3 s, then 22 scenes of 2.5 s each.
  ASSERT_EQ(app->waitExit(240s), 0);

  struct Expected {
    std::string scene;
    std::optional<QSize> size;
  };
  std::vector<Expected> drawn = {
      {"panel", QSize(480, 720)},    {"search", QSize(480, 720)},    {"details", QSize(480, 720)},
      {"files", QSize(480, 720)},    {"terminals", QSize(480, 720)}, {"today", QSize(480, 720)},
      {"calendar", QSize(480, 720)}, {"usage", QSize(480, 720)},     {"narrow", std::nullopt},
      {"settings", QSize(540, 760)}, {"about", std::nullopt},        {"onboarding", QSize(560, 500)},
      {"mobile", std::nullopt},      {"servers", std::nullopt},      {"board-1", std::nullopt},
      {"board-2", std::nullopt},
  };
  for (const Expected& e : drawn) {
    QImage image(QString::fromStdString(prefix + "-" + e.scene + ".png"));
    ASSERT_FALSE(image.isNull()) << e.scene;
    if (e.size) {
      EXPECT_EQ(image.size(), *e.size) << e.scene;
    }
  }
  for (const Expected& e : drawn) {
    int grey = meanGrey(QImage(QString::fromStdString(prefix + "-" + e.scene + ".png")));
    EXPECT_LT(grey, 100) << e.scene << " is not drawn dark";
  }
  EXPECT_EQ(QImage(QString::fromStdString(prefix + "-narrow.png")).width(), 56);
  EXPECT_FALSE(std::filesystem::exists(prefix + "-file-browser.png")) << "a scene no one asked for";
  // The project's window in each mode has the mode's width.
  for (auto [scene, width] : {std::pair{"detached-mini", 300}, {"detached-todos", 320}, {"detached-full", 360}})
    EXPECT_EQ(QImage(QString::fromStdString(prefix + "-" + scene + ".png")).width(), width) << scene;
  // Three running projects make three boards, in the modes mini, mini and todos; the paused project's board is
  // the full window. The cloud link writes its snapshot.
  for (auto [scene, width] : {std::pair{"board-1", 300}, {"board-2", 300}, {"board-3", 320}, {"board-5", 360}})
    EXPECT_EQ(QImage(QString::fromStdString(prefix + "-" + scene + ".png")).width(), width) << scene;
  EXPECT_FALSE(std::filesystem::exists(prefix + "-board-4.png"));
  std::ifstream written(prefix + "-mobile.json");
  nlohmann::json document = nlohmann::json::parse(written);
  // Dates as ISO-8601 text in UTC and whole seconds.
  ASSERT_TRUE(document["sentAt"].is_string()) << document["sentAt"];
  EXPECT_TRUE(Dates::parseISO8601(document["sentAt"].get<std::string>())) << document["sentAt"];
  auto snapshot = MobileSnapshot::fromJSON(document, DateEpoch::iso8601);
  EXPECT_LT(std::abs(snapshot.sentAt.secondsSinceUnix() - MobileDate::now().secondsSinceUnix()), 600);
  EXPECT_FALSE(snapshot.projects.empty());
  EXPECT_EQ(snapshot.profiles.front().id, "");
  // The run leaves the user's wide frame and windows alone.
  EXPECT_FALSE(world.preference("wayfellWideFrame").isValid());
  EXPECT_FALSE(world.preference("detachedWindows").isValid());
}

}  // namespace
