// The terminal arrangement without a model, on a real tmux server of the test's own: closing the idle windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "Platform/TmuxTerminal.hpp"
#include "Skiffwatch/Model/Arrangement.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"

using namespace murvo;

namespace {

struct IdleWindowTest : ::testing::Test {
  test::TempHome home;
  test::TerminalWorld world{home};
  test::ScopedLanguage english{"en"};
  TmuxTerminal terminal;
  WayfellConfig config;
  std::vector<ProjectItem> items;
  std::vector<std::string> toasts;
  std::vector<ModelValue> announced;

  ModelContext context;

  // The terminal's calls run on the test's thread; the arrangement does not care where they run.
  ModelContext& shared() {
    QObject::connect(&context, &ModelContext::changed, [this](ModelValue value) { announced.push_back(value); });
    context.toast = [this](std::string text) { toasts.push_back(std::move(text)); };
    context.config = [this]() -> const WayfellConfig& { return config; };
    context.items = [this]() -> const std::vector<ProjectItem>& { return items; };
    context.terminal.missing = [] { return std::optional<std::string>(); };
    context.terminal.run = [this](TerminalCall call, TerminalAnswer answer) { answer(call(terminal)); };
    context.terminal.problem = [](const TerminalError& error) { return error.detail; };
    return context;
  }
  Arrangement::Hands hands() {
    Arrangement::Hands hands;
    hands.keepSelection = [](std::vector<std::string>) {};
    hands.localTTY = [](const SessionItem& session) { return session.tty; };
    hands.panelFrame = [] { return std::optional<Rect>(); };
    hands.screens = [] { return static_cast<Screens*>(nullptr); };
    return hands;
  }
  // A window whose shell printed "done" and waits; its tab's device.
  std::string open(const std::string& name) {
    auto opened = terminal.open("echo done", world.folder("code/" + name), name);
    EXPECT_TRUE(opened.ok());
    EXPECT_TRUE(world.shows(opened.value, "done"));
    return opened.value;
  }
  int windowOf(const std::string& name) {
    return std::stoi(world.tmux.run({"display-message", "-p", "-t", "murvo-" + name, "#{session_id}"}).out.substr(1));
  }
  bool listedIdle(const std::string& name) {
    auto idle = terminal.idleWindows().value;
    return std::any_of(idle.begin(), idle.end(), [&](const auto& window) { return window.name == "murvo-" + name; });
  }
};

// The list is as old as the last look at the terminals: a window listed then is closed only when it is still idle
// and holds no session's terminal; a window that became idle since stays until it is listed.
TEST_F(IdleWindowTest, ClosesOnlyListedWindowsThatAreStillIdleAndHoldNoSession) {
  open("idle");
  auto held = open("held");
  auto busy = open("busy");
  Arrangement arrangement(shared(), hands());
  arrangement.setIdleWindows(terminal.idleWindows().value);
  ASSERT_EQ(arrangement.idleWindows().size(), 3u);
  open("unlisted");
  world.tmux.run({"send-keys", "-t", world.paneOn(busy), "sleep 60", "Enter"});
  ASSERT_TRUE(test::eventually([&] { return !listedIdle("busy"); }));
  SessionItem session;
  session.id = "s1";
  session.tty = held;
  items.push_back(ProjectItem{"p1", "held", world.folder("code/held"), {session}});
  announced.clear();

  arrangement.closeIdleWindows(arrangement.idleWindows());
  EXPECT_FALSE(world.tmux.hasSession("murvo-idle"));
  for (const char* kept : {"murvo-held", "murvo-busy", "murvo-unlisted"})
    EXPECT_TRUE(world.tmux.hasSession(kept)) << kept;
  EXPECT_EQ(toasts, std::vector<std::string>{"1 empty window closed"});
  EXPECT_TRUE(arrangement.idleWindows().empty());
  EXPECT_EQ(announced, std::vector<ModelValue>{ModelValue::idleWindowIds});
}

// tmux numbers the sessions of a server from 0 again once it ended: a listed number may name another window by now,
// also one of the same name, which stays.
TEST_F(IdleWindowTest, AWindowThatTookAListedNumberSinceStays) {
  Arrangement arrangement(shared(), hands());
  for (const char* name : {"new", "gone"}) {
    world.tmux.run({"kill-server"});
    toasts.clear();
    open("gone");
    arrangement.setIdleWindows(terminal.idleWindows().value);
    ASSERT_EQ(arrangement.idleWindows().size(), 1u);
    const auto listed = arrangement.idleWindows().front();
    world.tmux.run({"kill-server"});
    // tmux tells the time a window was made in whole seconds.
    ASSERT_TRUE(test::eventually([&] { return std::time(nullptr) > listed.made; }));
    open(name);
    ASSERT_EQ(windowOf(name), listed.id) << name;

    arrangement.closeIdleWindows(arrangement.idleWindows());
    EXPECT_TRUE(world.tmux.hasSession(std::string("murvo-") + name)) << name;
    EXPECT_EQ(toasts, std::vector<std::string>{"0 empty windows closed"}) << name;
  }
}

}  // namespace
