/*
 * Exercises what an AppModel loads in the background and what it saves or installs as a side
 * effect: git state, terminal details, panel changes, the display selection, the bundled helper
 * and a failing save. A test first sets up the home folder, environment, screens and window layout
 * that ModelFixture offers and then calls make(), because construction already reads them. A call
 * on the model starts the work, settle() lets it finish, and a ChangeCounter tells how often a
 * value was announced. Ages are measured on the fixture's `clock`, which the tests move by hand.
 */
#include "ModelFixture.hpp"

#include <filesystem>
#include <fstream>

#include "Base/Subprocess.hpp"
#include "Support/ScopedLanguage.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using Value = AppModel::Value;
using test::ChangeCounter;

// Joins the test framework with the shared model fixture and adds a real git repository and simple
// displays for the loaders to work on.
class AppModelLoaders : public ::testing::Test, public test::ModelFixture {
 public:
  // A git repository with one committed file and one new file.
  std::string gitRepository() {
    // The same folder is named twice in this method: `root()` is the folder `code` of the test
    // home, so git works where `home.write` puts its files.
    std::string repo = root() + "/repo";
    home.write("code/repo/README.md", "hello\n");
    // An ASSERT needs a function that returns nothing, which this lambda is and the method around
    // it is not. It leaves only the lambda: after a failed step the test is marked as failed, but
    // the following steps still run.
    auto git = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"git", "-C", repo});
      auto result = Subprocess::run(args);
      ASSERT_TRUE(result.ok()) << result.err;
    };
    // Naming the branch keeps the expected "main" independent of git's configured default.
    git({"init", "-q", "-b", "main"});
    // The identity goes along on the command line, so the commit also works on a machine where git
    // has no user configured.
    git({"-c", "user.name=T", "-c", "user.email=t@example.org", "add", "README.md"});
    git({"-c", "user.name=T", "-c", "user.email=t@example.org", "commit", "-qm", "first"});
    // Written after the commit and never added, so it is the one file the git state has to list.
    home.write("code/repo/new.txt", "new\n");
    return repo;
  }

  // All displays are 1000 high and start at the top. The one at x = 0 gets the flag and the place
  // "left", any other one is "right".
  static ScreenInfo screen(std::string id, double x, double width) {
    return {std::move(id), "Display", QRectF(x, 0, width, 1000), x == 0, x == 0 ? "left" : "right"};
  }
};

TEST_F(AppModelLoaders, GitStateLoadsOnceAMinuteAndNeverForServerProjects) {
  std::string repo = gitRepository();
  auto model = make();
  ChangeCounter changes(*model);
  model->details().loadGit(repo);
  // The path is entered as loading at once, before any result. That is what lets the second call
  // below see that a load is under way.
  EXPECT_EQ(model->details().gitLoading(), std::set<std::string>{repo});
  model->details().loadGit(repo);  // already loading: nothing more
  settle(*model);
  EXPECT_EQ(changes[Value::git], 1);
  EXPECT_TRUE(model->details().gitLoading().empty());
  const GitInfo& info = model->details().git().at(repo);
  EXPECT_TRUE(info.isRepo);
  EXPECT_EQ(info.branch, "main");
  ASSERT_EQ(info.files.size(), 1u);
  EXPECT_EQ(info.files[0].path, "new.txt");

  // 59 s after the load its result is still young enough, so the call does nothing. With `true` it
  // loads whatever the age, and a full minute after the latest load a plain call loads again.
  clock += 59s;
  model->details().loadGit(repo);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 1);
  model->details().loadGit(repo, true);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 2);
  clock += 60s;
  model->details().loadGit(repo);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 3);

  // The path exists on this computer, so only the prefix of a server project keeps it from being
  // read here. Not even an empty entry is made for it.
  model->details().loadGit("srv-S:" + repo);
  settle(*model);
  EXPECT_EQ(changes[Value::git], 3);
  EXPECT_EQ(model->details().git().count("srv-S:" + repo), 0u);
}

TEST_F(AppModelLoaders, TerminalDetailsPlaceTabsOnDisplaysAndListIdleWindowsWithoutClaude) {
  env.set("WAYFELL_DEMO", "1");
  configure([&](WayfellConfig& c) { c.projectRoots = {root()}; });
  registry(3999999, "s1", root() + "/alpha", "busy");
  LiveRecord live("s1", root() + "/alpha", ProjectRef{"alpha", root() + "/alpha"}, LiveState::working, seconds());
  // The terminal ties things together: through it the session is matched with its tab in `layout`
  // and its window in `idle`.
  live.tty = "/dev/pts/7";
  LiveStore::save(live);
  screens = {screen("L", 0, 1000), screen("R", 1000, 1000)};
  // The last four numbers are left, top, right and bottom edge. The first two tabs share one
  // window, the third stands at x = 3000, beyond both displays, which end at 2000.
  layout = {{"/dev/pts/7", 1, 2, {1100, 100, 1500, 500}},
            {"/dev/pts/8", 2, 2, {1100, 100, 1500, 500}},
            {"/dev/pts/9", 1, 1, {3000, 0, 3400, 300}}};
  // Window 12 holds the terminal of session s1 and must drop out, although its other tab is idle.
  // Window 11 and window 13, which has no terminal at all, remain.
  idle = {{11, {"/dev/pts/9"}}, {12, {"/dev/pts/7", "/dev/pts/8"}}, {13, {}}};
  auto model = make();
  env.set("WAYFELL_DEMO", std::nullopt);  // the details are not read in demo mode
  model->sessionControl().refreshTerminalDetails();
  settle(*model);
  const auto& windows = model->sessionControl().windows();
  ASSERT_EQ(windows.size(), 3u);
  // Edges become a size: 1500 - 1100 = 400 wide and 500 - 100 = 400 high. From x = 1100 the window
  // lies on R, which spans 1000 to 2000.
  EXPECT_EQ(windows.at("/dev/pts/7").frame, (Rect{1100, 100, 400, 400}));
  EXPECT_EQ(windows.at("/dev/pts/8").frame, windows.at("/dev/pts/7").frame);
  EXPECT_EQ(windows.at("/dev/pts/7").screenId, "R");
  EXPECT_EQ(windows.at("/dev/pts/8").tabIndex, 2);
  EXPECT_EQ(windows.at("/dev/pts/9").screenId, std::nullopt);
  EXPECT_EQ(model->arrangement().idleWindows(), (std::vector<TerminalController::IdleWindow>{idle[0], idle[2]}));
  EXPECT_EQ(model->arrangement().terminalCount(), 1);
}

// A read that finds what is shown already announces nothing; the projects of the sessions shown get their git state.
TEST_F(AppModelLoaders, TerminalDetailsAnnounceOnlyWhatChangedAndLoadTheSessionsGitState) {
  test::ScopedLanguage english("en");
  env.set("WAYFELL_DEMO", "1");
  configure([&](WayfellConfig& c) { c.projectRoots = {root()}; });
  std::string alpha = root() + "/alpha";
  registry(3999999, "s1", alpha, "busy");
  LiveRecord live("s1", alpha, ProjectRef{"alpha", alpha}, LiveState::working, seconds());
  live.tty = "/dev/pts/7";
  LiveStore::save(live);
  // Opening the file for writing empties it, so the transcript holds just this one tool use and
  // the last action is the given command. The folder has to be made first, since a file stream
  // creates none.
  auto lastToolUse = [&](const std::string& command) {
    std::filesystem::path file = *TranscriptReader::transcriptPath("s1", alpha);
    std::filesystem::create_directories(file.parent_path());
    Json use = {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "Bash"}, {"input", {{"command", command}}}};
    Json line = {{"type", "assistant"},
                 {"timestamp", "2026-03-04T09:00:00.000Z"},
                 {"message", {{"role", "assistant"}, {"content", Json::array({use})}}}};
    std::ofstream(file) << line.dump() << "\n";
  };
  lastToolUse("make");
  screens = {screen("L", 0, 1000)};
  layout = {{"/dev/pts/7", 1, 1, {100, 100, 500, 500}}};
  auto model = make();
  env.set("WAYFELL_DEMO", std::nullopt);
  ChangeCounter changes(*model);
  SessionControl& control = model->sessionControl();
  ASSERT_FALSE(model->details().git().contains(alpha));

  control.refreshTerminalDetails();
  settle(*model);
  EXPECT_EQ(changes[Value::windows], 1);
  EXPECT_EQ(changes[Value::lastActions], 1);
  EXPECT_EQ(control.lastActions(), (std::map<std::string, std::string>{{"s1", "Bash: make"}}));
  EXPECT_TRUE(model->details().git().contains(alpha)) << "the card shows the project's branch";

  // The details are read again but compared with what is shown. Equal results leave both counters
  // at 1.
  control.refreshTerminalDetails();
  settle(*model);
  EXPECT_EQ(changes[Value::windows], 1) << "the same layout";
  EXPECT_EQ(changes[Value::lastActions], 1) << "the same last action";

  // Only the transcript changes and the layout stays, so one counter goes up and the other does
  // not: each value is compared on its own.
  lastToolUse("make test");
  control.refreshTerminalDetails();
  settle(*model);
  EXPECT_EQ(changes[Value::windows], 1);
  EXPECT_EQ(changes[Value::lastActions], 2);
  EXPECT_EQ(control.lastActions().at("s1"), "Bash: make test");
}

TEST_F(AppModelLoaders, TerminalDetailsNeedABackendAndStayOffInDemoMode) {
  // Without a terminal backend the refresh starts no work at all, so there is nothing to settle.
  withTerminal = false;
  auto model = make();
  model->sessionControl().refreshTerminalDetails();
  EXPECT_FALSE(model->hasPendingWork());
  withTerminal = true;
  env.set("WAYFELL_DEMO", "1");
  auto demo = make();
  demo->sessionControl().refreshTerminalDetails();
  settle(*demo);
  EXPECT_EQ(neighbours.layoutReads, 0);
}

TEST_F(AppModelLoaders, OpenWideExpansionsSearchAndTheFlyout) {
  std::string repo = gitRepository();
  auto model = make();
  bool madeKey = false;
  model->hooks.onMakeKey = [&] { madeKey = true; };
  // The three values are set to the opposite of what openWide() has to leave behind: wide, paused
  // projects open, and not only the active ones.
  model->panel().setMode(PanelMode::narrow);
  model->panel().setOnlyActive(true);
  model->panel().setPausedOpen(false);
  model->panel().openWide(std::nullopt, std::nullopt);
  EXPECT_EQ(model->panel().mode(), PanelMode::wide);
  EXPECT_TRUE(model->panel().pausedOpen());
  EXPECT_FALSE(model->panel().onlyActive());
  EXPECT_EQ(model->panel().expansion(), std::nullopt);
  // The info tab needs no git state, so nothing loads. Toggling the same project with another tab
  // switches to it, and the files tab starts the load; the same project and tab once more closes
  // the expansion.
  model->panel().openWide(repo, ExpansionTab::info);
  EXPECT_EQ(model->panel().expansion(), (Expansion{repo, ExpansionTab::info}));
  EXPECT_TRUE(model->details().gitLoading().empty());
  model->panel().toggleExpansion(repo, ExpansionTab::files);
  EXPECT_EQ(model->panel().expansion(), (Expansion{repo, ExpansionTab::files}));
  EXPECT_EQ(model->details().gitLoading(), std::set<std::string>{repo});
  model->panel().toggleExpansion(repo, ExpansionTab::files);
  EXPECT_EQ(model->panel().expansion(), std::nullopt);
  settle(*model);

  model->panel().setMode(PanelMode::narrow);
  model->panel().openSearch();
  EXPECT_EQ(model->panel().mode(), PanelMode::wide);
  EXPECT_TRUE(model->panel().searchVisible());
  EXPECT_TRUE(madeKey);

  model->panel().toggleText("t1");
  EXPECT_EQ(model->panel().expandedTexts(), std::set<std::string>{"t1"});
  model->panel().toggleText("t1");
  EXPECT_TRUE(model->panel().expandedTexts().empty());

  // Hiding is delayed: right after two requests the flyout is still there, and it goes only once
  // the event loop has run for a while.
  model->panel().setFlyout("/p");
  model->panel().scheduleFlyoutHide();
  model->panel().scheduleFlyoutHide();
  EXPECT_EQ(model->panel().flyout(), "/p");
  EXPECT_TRUE(test::waitUntil([&] { return !model->panel().flyout(); }));
  model->panel().setFlyout("/p");
  model->panel().flyoutHovered = true;
  model->panel().scheduleFlyoutHide();
  EXPECT_TRUE(test::runEventsThroughout([&] { return model->panel().flyout() == "/p"; }, 400ms)) << "hovered, it stays";
}

TEST_F(AppModelLoaders, DisplaySelectionFallsBackAndTogglesSaveTheConfiguration) {
  screens = {screen("A", 0, 1000), screen("B", 1000, 1000)};
  // The saved display is not connected, so the selection falls back to B, the right one of the
  // two. The configuration keeps "gone": a fallback alone is not saved.
  configure([](WayfellConfig& c) { c.arrangeScreens = {"gone"}; });
  auto model = make();
  EXPECT_EQ(model->arrangement().selection(), std::set<std::string>{"B"});
  EXPECT_EQ(model->settings().config().arrangeScreens, std::vector<std::string>{"gone"});
  // Toggling starts from the selection shown, so B is saved along with the new ones and "gone" is
  // dropped. The ids are sorted by character code, which puts the capital B before a1.
  model->arrangement().toggleScreen("b2");
  model->arrangement().toggleScreen("a1");
  EXPECT_EQ(WayfellConfig::load().arrangeScreens, (std::vector<std::string>{"B", "a1", "b2"}));
  // With the last display switched off an empty list is saved, and the next refresh falls back to
  // B again.
  model->arrangement().toggleScreen("B");
  model->arrangement().toggleScreen("a1");
  model->arrangement().toggleScreen("b2");
  EXPECT_TRUE(WayfellConfig::load().arrangeScreens.empty());
  model->arrangement().refreshScreens();
  EXPECT_EQ(model->arrangement().selection(), std::set<std::string>{"B"});
}

// A start with a newer bundled helper replaces the installed one and says so in the language of the settings.
TEST_F(AppModelLoaders, ANewerBundledHelperIsInstalledAndLoggedInTheLanguageOfTheSettings) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"en", "dunmerrow Murvo \u2013 Helper updated"},
      {"de", "dunmerrow Murvo \u2013 Hilfsprogramm aktualisiert"},
  };
  for (const auto& [language, line] : cases) {
    // Has to be in force before make(), because the helper is replaced and logged while the model
    // is being built.
    test::ScopedLanguage shown(language);
    home.write(".murvo/bin/murvo", "#!/bin/sh\necho installed\n");
    std::filesystem::permissions(home.path() / ".murvo/bin/murvo", std::filesystem::perms(0755));
    home.write(std::string("bundled-") + language, std::string("#!/bin/sh\necho ") + language + "\n");
    bundledHelper = home.path() / (std::string("bundled-") + language);
    // Exactly one line is expected in each round, so those of the round before must go.
    logLines.clear();
    auto model = make();
    EXPECT_EQ(logLines, std::vector<std::string>{line}) << language;
    EXPECT_EQ(home.read(".murvo/bin/murvo"), std::string("#!/bin/sh\necho ") + language + "\n");
  }
}

TEST_F(AppModelLoaders, AConfigurationThatCannotBeSavedIsLoggedAndShown) {
  test::ScopedLanguage en("en");
  auto model = make();
  // A data directory that became a plain file: nothing can be written into it.
  std::filesystem::remove_all(home.dataDir());
  // The model was built while the folder was still intact. From here on a save must fail, and
  // toggling a display is what triggers one.
  home.write(".murvo", "");
  logLines.clear();
  model->arrangement().toggleScreen("A");
  ASSERT_EQ(logLines.size(), 1u);
  // Only the start is compared, because the reason of the failure follows it.
  EXPECT_EQ(logLines[0].rfind("dunmerrow Murvo \u2013 Einstellungen nicht gespeichert: ", 0), 0u);
  ASSERT_TRUE(model->panel().toast());
  EXPECT_NE(model->panel().toast()->find("Settings could not be saved"), std::string::npos) << *model->panel().toast();
}

}  // namespace
