// The panel and the settings by keyboard alone, in the real application under Xvfb with a window manager: a second
// start gives the panel the keyboard, Tab reaches the card and its reply button, Enter opens the field, what is
// typed and sent with Enter reaches the session's pane; Ctrl+, opens the settings, Tab walks down the form, and
// Escape or Ctrl+W close it and give the keyboard back to the panel. Enter also presses the button a screen reader
// put the focus on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SessionPaneApp.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

struct KeyboardApp : PanelApp {
  // A first start: the set-up assistant opens beside the panel and takes the keyboard.
  void SetUp() override {
    startStandInPane();
    ASSERT_FALSE(HasFatalFailure());
    nlohmann::json config = nlohmann::json::parse(world.home().read(".murvo/config.json"));
    config["onboardingDone"] = false;
    world.home().write(".murvo/config.json", config.dump());
    startApp();
  }
  // The control of the window with this title that holds the keyboard.
  std::optional<Accessible> focusedIn(const std::string& title) const {
    auto window = desk().window(title);
    if (!window) return std::nullopt;
    return window->find([](const Accessible& w) { return w.focused() && w.showing(); });
  }
  std::string activeWindow() { return world.display().run({"xdotool", "getactivewindow", "getwindowname"}); }
  // Presses Tab and waits until the keyboard has moved on from `from` in the window with this title.
  std::optional<Accessible> tab(const std::string& title, const std::optional<Accessible>& from) const {
    auto place = [](const std::optional<Accessible>& w) {
      return w ? std::pair(w->role() + " " + w->name(), w->bounds())
               : std::pair(std::string(), decltype(w->bounds())());
    };
    auto before = place(from);
    desk().key("Tab");
    std::optional<Accessible> now;
    eventually([&] { return (now = focusedIn(title)) && place(now) != before; }, 10s);
    return now;
  }
  // The card of alpha with its reply button on the screen.
  void waitForTheReplyButton() const {
    ASSERT_TRUE(world.panelBoundsWhen([](const std::array<int, 4>& b) { return b[2] - b[0] == 420; }));
    ASSERT_TRUE(eventually([&] { return replyButton().has_value(); }, 90s))
        << "the card of alpha never showed its reply button";
  }
  std::optional<Accessible> replyButton() const {
    return desk().find([](const Accessible& w) { return w.description() == replyHelp && w.showing(); });
  }
  // Another window (the set-up assistant of this first start) has the keyboard; a second start of the program gives
  // it to the panel.
  void handTheKeyboardToThePanel() {
    ASSERT_TRUE(eventually([&] {
      std::string active = activeWindow();
      return !active.empty() && !active.starts_with(panelTitle + "\n");
    })) << "no other window has the keyboard: "
        << activeWindow();
    auto second = world.start(environment);
    EXPECT_EQ(second->waitExit(90s), 0) << "a second start hands over to the running one and ends";
    ASSERT_TRUE(eventually([&] { return activeWindow().starts_with(panelTitle + "\n"); }, 30s))
        << "the active window is " << activeWindow();
    ASSERT_TRUE(eventually([&] { return focusedIn(panelTitle).has_value(); }, 30s))
        << "no control of the panel has the keyboard";
  }
  // Tabs on in the window until `wanted` holds for the control with the keyboard; none after `limit` Tabs.
  std::optional<Accessible> tabTo(const std::string& title, const std::function<bool(const Accessible&)>& wanted,
                                  int limit, std::vector<std::string>* visited = nullptr) const {
    std::optional<Accessible> now = focusedIn(title);
    for (int i = 0; i < limit; ++i) {
      if (now && wanted(*now)) return now;
      now = tab(title, now);
      if (now && visited) visited->push_back(now->name());
    }
    return std::nullopt;
  }
};

TEST_F(KeyboardApp, ThePanelAndTheSettingsWorkByKeyboardAlone) {
  waitForTheReplyButton();
  ASSERT_FALSE(HasFatalFailure());
  handTheKeyboardToThePanel();
  ASSERT_FALSE(HasFatalFailure());

  // Tab to alpha's card, then on to its reply button; Enter opens the field, which takes the keyboard.
  ASSERT_TRUE(tabTo(
      panelTitle, [](const Accessible& w) { return w.name().starts_with("alpha"); }, 40))
      << "Tab never reached the card of alpha";
  ASSERT_TRUE(tabTo(
      panelTitle, [](const Accessible& w) { return w.description() == replyHelp; }, 15))
      << "Tab never reached the card's reply button";
  desk().key("Return");
  std::optional<Accessible> replyField;
  ASSERT_TRUE(eventually([&] { return (replyField = field(replyNames)) && replyField->focused(); }))
      << "Enter did not open the reply field with the keyboard in it";
  type("sent by keyboard alone");
  desk().key("Return");
  ASSERT_TRUE(eventually([&] { return !linesGiven(pane()).empty(); })) << pane();
  EXPECT_EQ(linesGiven(pane()), std::vector<std::string>{"sent by keyboard alone"}) << pane();

  // Ctrl+, opens the settings with the keyboard; Tab goes down the form as it reads.
  desk().key("ctrl+comma");
  ASSERT_TRUE(eventually([&] { return activeWindow().starts_with(settingsTitle + "\n"); }, 30s))
      << "Ctrl+, did not bring the settings; the active window is " << activeWindow();
  ASSERT_TRUE(eventually([&] { return focusedIn(settingsTitle).has_value(); }, 30s));
  const std::vector<std::string> landmarks = {"Add folder \u2026", "Auto-arrange Claude terminals",
                                              "Start command for Claude", "Launch at login"};
  std::vector<std::string> visited;
  ASSERT_TRUE(tabTo(
      settingsTitle, [](const Accessible& w) { return w.name() == "Launch at login"; }, 150, &visited))
      << "Tab never reached the form's end";
  std::vector<std::ptrdiff_t> order;
  for (const std::string& landmark : landmarks) {
    auto at = std::find(visited.begin(), visited.end(), landmark);
    ASSERT_NE(at, visited.end()) << landmark << " was never reached";
    EXPECT_EQ(std::count(visited.begin(), visited.end(), landmark), 1) << landmark << " was reached again";
    order.push_back(at - visited.begin());
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "the form's controls came out of their order";

  // Escape and Ctrl+W each close the settings, and the keyboard goes back to the panel they were opened from.
  for (const char* closing : {"Escape", "ctrl+w"}) {
    if (!activeWindow().starts_with(settingsTitle + "\n")) {
      desk().key("ctrl+comma");
      ASSERT_TRUE(eventually([&] { return activeWindow().starts_with(settingsTitle + "\n"); }, 30s))
          << "Ctrl+, in the panel did not bring the settings again; the active window is " << activeWindow();
    }
    desk().key(closing);
    EXPECT_TRUE(eventually([&] {
      return world.display().run({"xwininfo", "-name", settingsTitle}).find("IsViewable") == std::string::npos;
    })) << closing
        << " did not close the settings";
    EXPECT_TRUE(eventually([&] { return activeWindow().starts_with(panelTitle + "\n"); }, 30s))
        << "after " << closing << " the active window is " << activeWindow();
    EXPECT_TRUE(eventually([&] { return focusedIn(panelTitle).has_value(); }, 30s))
        << "after " << closing << " no control of the panel has the keyboard";
  }
}

// A screen reader moves the user with its own "grab focus", which the toolkit carries out as a program's focus: the
// keys then press the control the reader put the user on, as they press one that Tab reached.
TEST_F(KeyboardApp, TheKeysPressTheControlAScreenReaderPutTheFocusOn) {
  waitForTheReplyButton();
  ASSERT_FALSE(HasFatalFailure());
  handTheKeyboardToThePanel();
  ASSERT_FALSE(HasFatalFailure());
  std::optional<Accessible> reply = replyButton();
  ASSERT_TRUE(reply);
  QDBusMessage grabbed = reply->ask("org.a11y.atspi.Component", "GrabFocus", {});
  ASSERT_EQ(grabbed.type(), QDBusMessage::ReplyMessage) << grabbed.errorMessage().toStdString();
  ASSERT_TRUE(eventually([&] {
    auto focused = focusedIn(panelTitle);
    return focused && focused->description() == replyHelp;
  })) << "the reader's grab did not move the focus to the reply button";
  desk().key("Return");
  std::optional<Accessible> replyField;
  EXPECT_TRUE(eventually([&] { return (replyField = field(replyNames)) && replyField->focused(); }))
      << "Return did not press the button the reader's focus was on";
}

}  // namespace
