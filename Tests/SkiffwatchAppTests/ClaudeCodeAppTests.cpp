// The real application acting on two sessions of the real Claude Code in one project, under Xvfb with a window
// manager: the card shows the session asking for an approval and its reply reaches that session, and the End of a
// strip tile's flyout ends that tile's session alone.
#include <gtest/gtest.h>

#include "ClaudeCodePanes.hpp"
#include "Desk.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

const std::string flyoutTitle = "Murvo Flyout";

struct ClaudeCodeApp : ::testing::Test {
  AppWorld world{{.windowManager = true}};
  PrivateTmux tmux{world.home().path().string()};
  std::optional<ClaudeCodePanes> claude;
  std::optional<AccessibleApp> app;
  std::string paneA, paneB;
  std::string idA, idB;

  void SetUp() override {
    if (auto missing = claudeCodeMissing()) GTEST_SKIP() << *missing;
    claude.emplace(world, tmux);
    ASSERT_FALSE(HasFatalFailure());
  }

  const Desk& desk() const { return *app->desk; }

  // Project `alpha` with two sessions: B asks for an approval of `ls /`, then A answers a short turn, so A's state
  // is the newer one. Then the application starts.
  void bAsksThenAAnswers() {
    auto b = claude->start("b", "alpha");
    ASSERT_TRUE(b) << "B did not come to its prompt";
    auto a = claude->start("a", "alpha");
    ASSERT_TRUE(a) << "A did not come to its prompt";
    paneA = *a;
    paneB = *b;
    std::optional<std::string> id;
    ASSERT_TRUE(eventually([&] { return (id = claude->sessionId(paneA)).has_value(); })) << "no registry entry of A";
    idA = *id;
    ASSERT_TRUE(eventually([&] { return (id = claude->sessionId(paneB)).has_value(); })) << "no registry entry of B";
    idB = *id;
    claude->type(paneB, "please use a TOOL");
    ASSERT_TRUE(claude->shows(paneB, "Do you want to proceed?")) << claude->screen(paneB);
    claude->type(paneA, "hello from A");
    ASSERT_TRUE(claude->conversationHas("hello from A"));
    ASSERT_TRUE(claude->shows(paneA, "from the stand-in.")) << claude->screen(paneA);
    app.emplace(world, appEnvironment(world, tmux));
    ASSERT_TRUE(app->desk);
  }

  std::optional<Accessible> shown(const std::function<bool(const Accessible&)>& accept) const {
    return desk().find([&](const Accessible& w) { return w.showing() && accept(w); });
  }
  // Clicks the widget until `done` holds: a click that lands while the list still settles can miss. A widget that
  // went was hit, and what it started is awaited.
  bool clickUntil(const std::function<std::optional<Accessible>()>& widget, const std::function<bool()>& done,
                  const std::string& windowTitle) const {
    for (int click = 0; click < 3; ++click) {
      auto found = widget();
      if (!found) return eventually(done, 30s);
      if (!desk().click(*found, windowTitle)) return false;
      if (eventually(done, 5s)) return true;
    }
    return false;
  }

  // The names and help texts of the widgets on the screen, for a failure's message.
  std::string shownTexts() const {
    std::string texts;
    for (const Accessible& w : desk().findAll([](const Accessible& w) { return w.showing(); }))
      if (!w.name().empty() || !w.description().empty())
        texts += w.role() + " \"" + w.name() + "\" \"" + w.description() + "\"\n";
    return texts;
  }

  bool flyoutShows() {
    return world.display().run({"xwininfo", "-name", flyoutTitle}).find("IsViewable") != std::string::npos;
  }
  void pointAt(const Bounds& bounds) {
    world.display().run({"xdotool", "mousemove", std::to_string((bounds[0] + bounds[2]) / 2),
                         std::to_string((bounds[1] + bounds[3]) / 2)});
  }

  // Rests the pointer on the strip's tile of B, which shows B's flyout: of the project's two tiles, the one whose
  // flyout says its session waits for the user (A asks for an approval). Each tile is pointed at with no flyout
  // open, so that what shows is its own flyout. False when neither tile's flyout says so.
  bool pointAtTileOfB() {
    std::vector<Accessible> tiles;
    if (!eventually([&] {
          tiles = desk().findAll([](const Accessible& w) { return w.description() == "alpha" && w.showing(); });
          return tiles.size() == 2;
        }))
      return false;
    auto strip = world.display().windowBounds(panelTitle);
    if (!strip) return false;
    for (const Accessible& tile : tiles) {
      auto bounds = tile.bounds();
      if (!bounds) continue;
      // Away from the strip, on the desktop beside it, until no flyout shows.
      int x = (*strip)[0] > 400 ? (*strip)[0] - 300 : (*strip)[2] + 300, y = (*strip)[1] + 300;
      pointAt({x, y, x, y});
      if (!eventually([&] { return !flyoutShows(); }, 10s)) return false;
      pointAt(*bounds);
      auto waits = [&] {
        return flyoutShows() &&
               shown([](const Accessible& w) { return w.name().starts_with("waiting for you"); }).has_value();
      };
      if (eventually(waits, 5s)) return true;
    }
    return false;
  }
};

TEST_F(ClaudeCodeApp, TheCardsReplyApprovesTheAskingSessionAndItsTilesEndEndsItAlone) {
  ASSERT_NO_FATAL_FAILURE(bAsksThenAAnswers());
  ASSERT_TRUE(world.panelBoundsWhen([](const std::array<int, 4>& b) { return b[2] - b[0] == 420; }));

  // The card of alpha shows B's approval; "1" from its reply field approves it.
  ASSERT_TRUE(eventually(
      [&] {
        return shown([](const Accessible& w) {
                 return w.name().find("Grant the approval in Terminal") != std::string::npos;
               })
            .has_value();
      },
      90s))
      << "the card of alpha never showed B's approval";
  desk().focusWindow(panelTitle);
  auto replyButton = [&] {
    return shown([](const Accessible& w) { return w.description() == "Send a reply directly to Claude"; });
  };
  auto replyField = [&] {
    return shown([](const Accessible& w) { return w.role() == "text" && w.description() == "Reply to Claude \u2026"; });
  };
  ASSERT_TRUE(clickUntil(
      replyButton, [&] { return replyField().has_value(); }, panelTitle))
      << "the card's reply field did not open";
  // The opened field takes the keyboard; where the card was made anew just then, the user clicks into it.
  std::optional<Accessible> field;
  auto fieldHasKeyboard = [&] { return (field = replyField()) && field->focused(); };
  if (!eventually(fieldHasKeyboard, 5s) && field) {
    ASSERT_TRUE(desk().click(*field, panelTitle));
  }
  ASSERT_TRUE(eventually(fieldHasKeyboard)) << "the reply field has not taken the keyboard";
  desk().type("1");
  desk().key("Return");
  EXPECT_TRUE(claude->shows(paneB, "The tool ran.")) << claude->screen(paneB);
  EXPECT_EQ(claude->userMessages(idA), std::vector<std::string>{"hello from A"}) << "A's conversation got a message";
  EXPECT_EQ(claude->userMessages(idB), std::vector<std::string>{"please use a TOOL"})
      << "the approval became a message";

  // A asks for an approval in its turn and comes first; in the strip, B's tile ends B alone.
  claude->type(paneA, "please use a TOOL");
  ASSERT_TRUE(claude->shows(paneA, "Do you want to proceed?")) << claude->screen(paneA);
  auto narrowButton = [&] { return shown([](const Accessible& w) { return w.description() == "Narrow mode"; }); };
  auto panelWidth = [&] {
    auto bounds = world.display().windowBounds(panelTitle);
    return bounds ? (*bounds)[2] - (*bounds)[0] : 0;
  };
  bool narrowed = clickUntil(
      narrowButton, [&] { return panelWidth() != 420; }, panelTitle);
  if (!narrowed) desk().picture(panelTitle, "claude-code-app-stayed-wide");
  ASSERT_TRUE(narrowed) << "the panel stayed wide (snapshots/claude-code-app-stayed-wide.png):\n" << shownTexts();
  ASSERT_TRUE(eventually([&] { return panelWidth() == 56; }, 60s))
      << "the panel did not become the strip: " << panelWidth() << " wide";
  ASSERT_TRUE(pointAtTileOfB()) << "no tile of alpha with a waiting session:\n" << shownTexts();
  auto endButton = [&](const std::string& title) {
    return shown([&](const Accessible& w) { return w.role() == "push button" && w.name() == title; });
  };
  // End asks again. The button itself is asked for its title: a search of the whole application takes longer than
  // the question stays on a busy machine.
  auto end = endButton("End");
  ASSERT_TRUE(end) << "the flyout of B's tile has no End";
  ASSERT_TRUE(desk().click(*end, flyoutTitle));
  EXPECT_TRUE(eventually([&] { return end->name() == "Really end?"; }, 3s)) << "the End of B's tile asked nothing";
  // A second click ends after a short rest (a double click counts once) and within a few seconds: the user clicks
  // again while nothing happens.
  auto bIsWrappingUp = [&] { return claude->screen(paneB).find("/abschluss") != std::string::npos; };
  for (int click = 0; click < 3 && !eventually(bIsWrappingUp, 1s); ++click)
    ASSERT_TRUE(desk().click(*end, flyoutTitle));

  EXPECT_TRUE(claude->conversationHas("# Wrap up the session"));
  EXPECT_TRUE(claude->shows(paneB, "/abschluss")) << claude->screen(paneB);
  for (const std::string& message : claude->userMessages(idA))
    EXPECT_EQ(message.find("abschluss"), std::string::npos) << "the wrap-up reached A: " << message;
  EXPECT_TRUE(claude->paneExists(paneA)) << "A's pane went";
  EXPECT_TRUE(claude->shows(paneA, "Do you want to proceed?")) << claude->screen(paneA);
}

}  // namespace
