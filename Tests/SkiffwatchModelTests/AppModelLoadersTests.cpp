#include "ModelFixture.hpp"

#include "Base/Subprocess.hpp"
#include "Support/ScopedLanguage.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using Value = AppModel::Value;
using test::ChangeCounter;

class AppModelLoaders : public ::testing::Test, public test::ModelFixture {
 public:
  // A git repository with one committed file and one new file.
  std::string gitRepository() {
    std::string repo = root() + "/repo";
    home.write("code/repo/README.md", "hello\n");
    auto git = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"git", "-C", repo});
      auto result = Subprocess::run(args);
      ASSERT_TRUE(result.ok()) << result.err;
    };
    git({"init", "-q", "-b", "main"});
    git({"-c", "user.name=T", "-c", "user.email=t@example.org", "add", "README.md"});
    git({"-c", "user.name=T", "-c", "user.email=t@example.org", "commit", "-qm", "first"});
    home.write("code/repo/new.txt", "new\n");
    return repo;
  }

  static ScreenInfo screen(std::string id, double x, double width) {
    return {std::move(id), "Display", QRectF(x, 0, width, 1000), x == 0, x == 0 ? "left" : "right"};
  }
};

TEST_F(AppModelLoaders, GitStateLoadsOnceAMinuteAndNeverForServerProjects) {
  std::string repo = gitRepository();
  auto model = make();
  ChangeCounter changes(*model);
  model->projects().loadGit(repo);
  EXPECT_EQ(model->projects().gitLoading(), std::set<std::string>{repo});
  model->projects().loadGit(repo);  // already loading: nothing more
  settle(*model);
  EXPECT_EQ(changes[Value::git], 1);
  EXPECT_TRUE(model->projects().gitLoading().empty());
  const GitInfo& info = model->projects().git().at(repo);
  EXPECT_TRUE(info.isRepo);
  EXPECT_EQ(info.branch, "main");
  ASSERT_EQ(info.files.size(), 1u);
  EXPECT_EQ(info.files[0].path, "new.txt");

  clock += 59s;
  model->projects().loadGit(repo);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 1);
  model->projects().loadGit(repo, true);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 2);
  clock += 60s;
  model->projects().loadGit(repo);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 3);

  model->projects().loadGit("srv-S:" + repo);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 3);
  EXPECT_EQ(model->projects().git().count("srv-S:" + repo), 0u);
}

TEST_F(AppModelLoaders, TerminalDetailsPlaceTabsOnDisplaysAndListIdleWindowsWithoutClaude) {
  env.set("WAYFELL_DEMO", "1");
  configure([&](WayfellConfig& c) { c.projectRoots = {root()}; });
  registry(3999999, "s1", root() + "/alpha", "busy");
  LiveRecord live("s1", root() + "/alpha", ProjectRef{"alpha", root() + "/alpha"}, LiveState::working, seconds());
  live.tty = "/dev/pts/7";
  LiveStore::save(live);
  screens = {screen("L", 0, 1000), screen("R", 1000, 1000)};
  layout = {{"/dev/pts/7", 1, 2, {1100, 100, 1500, 500}},
            {"/dev/pts/8", 2, 2, {1100, 100, 1500, 500}},
            {"/dev/pts/9", 1, 1, {3000, 0, 3400, 300}}};
  idle = {{11, {"/dev/pts/9"}}, {12, {"/dev/pts/7", "/dev/pts/8"}}, {13, {}}};
  auto model = make();
  env.set("WAYFELL_DEMO", std::nullopt);  // the details are not read in demo mode
  model->refreshTerminalDetails();
  settle(*model);
  const auto& windows = model->windows();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows.at("/dev/pts/7").frame, (Rect{1100, 100, 400, 400}));
  EXPECT_EQ(windows.at("/dev/pts/8").frame, windows.at("/dev/pts/7").frame);
  EXPECT_EQ(windows.at("/dev/pts/7").screenId, "R");
  EXPECT_EQ(windows.at("/dev/pts/8").tabIndex, 2);
  EXPECT_EQ(windows.at("/dev/pts/9").screenId, std::nullopt);
  EXPECT_EQ(model->arrangement().idleWindowIds(), (std::vector<int>{11, 13}));
  EXPECT_EQ(model->arrangement().terminalCount(), 1);
}

TEST_F(AppModelLoaders, TerminalDetailsNeedABackendAndStayOffInDemoMode) {
  withTerminal = false;
  auto model = make();
  model->refreshTerminalDetails();
  EXPECT_FALSE(model->hasPendingWork());
  withTerminal = true;
  env.set("WAYFELL_DEMO", "1");
  auto demo = make();
  demo->refreshTerminalDetails();
  settle(*demo);
  EXPECT_EQ(neighbours.layoutReads, 0);
}

TEST_F(AppModelLoaders, OpenWideExpansionsSearchAndTheFlyout) {
  std::string repo = gitRepository();
  auto model = make();
  bool madeKey = false;
  model->hooks.onMakeKey = [&] { madeKey = true; };
  model->setMode(PanelMode::narrow);
  model->setOnlyActive(true);
  model->setPausedOpen(false);
  model->openWide(std::nullopt, std::nullopt);
  EXPECT_EQ(model->mode(), PanelMode::wide);
  EXPECT_TRUE(model->pausedOpen());
  EXPECT_FALSE(model->onlyActive());
  EXPECT_EQ(model->expansion(), std::nullopt);
  model->openWide(repo, ExpansionTab::info);
  EXPECT_EQ(model->expansion(), (Expansion{repo, ExpansionTab::info}));
  EXPECT_TRUE(model->projects().gitLoading().empty());
  model->toggleExpansion(repo, ExpansionTab::files);
  EXPECT_EQ(model->expansion(), (Expansion{repo, ExpansionTab::files}));
  EXPECT_EQ(model->projects().gitLoading(), std::set<std::string>{repo});
  model->toggleExpansion(repo, ExpansionTab::files);
  EXPECT_EQ(model->expansion(), std::nullopt);
  settle(*model);

  model->setMode(PanelMode::narrow);
  model->openSearch();
  EXPECT_EQ(model->mode(), PanelMode::wide);
  EXPECT_TRUE(model->searchVisible());
  EXPECT_TRUE(madeKey);

  model->toggleText("t1");
  EXPECT_EQ(model->expandedTexts(), std::set<std::string>{"t1"});
  model->toggleText("t1");
  EXPECT_TRUE(model->expandedTexts().empty());

  model->setFlyout("/p");
  model->scheduleFlyoutHide();
  model->scheduleFlyoutHide();
  EXPECT_EQ(model->flyout(), "/p");
  EXPECT_TRUE(test::waitUntil([&] { return !model->flyout(); }));
  model->setFlyout("/p");
  model->flyoutHovered = true;
  model->scheduleFlyoutHide();
  EXPECT_TRUE(test::runEventsThroughout([&] { return model->flyout() == "/p"; }, 400ms)) << "hovered, it stays";
}

TEST_F(AppModelLoaders, DisplaySelectionFallsBackAndTogglesSaveTheConfiguration) {
  screens = {screen("A", 0, 1000), screen("B", 1000, 1000)};
  configure([](WayfellConfig& c) { c.arrangeScreens = {"gone"}; });
  auto model = make();
  EXPECT_EQ(model->arrangement().selection(), std::set<std::string>{"B"});
  EXPECT_EQ(model->config().arrangeScreens, std::vector<std::string>{"gone"});
  model->arrangement().toggleScreen("b2");
  model->arrangement().toggleScreen("a1");
  EXPECT_EQ(WayfellConfig::load().arrangeScreens, (std::vector<std::string>{"B", "a1", "b2"}));
  model->arrangement().toggleScreen("B");
  model->arrangement().toggleScreen("a1");
  model->arrangement().toggleScreen("b2");
  EXPECT_TRUE(WayfellConfig::load().arrangeScreens.empty());
  model->arrangement().refreshScreens();
  EXPECT_EQ(model->arrangement().selection(), std::set<std::string>{"B"});
}

TEST_F(AppModelLoaders, AConfigurationThatCannotBeSavedIsLoggedAndShown) {
  test::ScopedLanguage en("en");
  auto model = make();
  // A data directory that became a plain file: nothing can be written into it.
  std::filesystem::remove_all(home.dataDir());
  home.write(".murvo", "");
  logLines.clear();
  model->arrangement().toggleScreen("A");
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_EQ(logLines[0].rfind("dunmerrow Murvo \u2013 Einstellungen nicht gespeichert: ", 0), 0u);
  ASSERT_TRUE(model->toast());
  EXPECT_NE(model->toast()->find("Settings could not be saved"), std::string::npos) << *model->toast();
}

}  // namespace
