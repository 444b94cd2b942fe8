/*
 * Tests the rules by which Automation acts on the project list unasked: typing a status command
 * into a session that has settled, and passing alerts to the desktop and the phone. RulesWorld
 * holds the clock, settings, projects and recorders, and the callbacks it hands over read those
 * members when called. A test therefore changes a member, calls a rule again and compares what was
 * recorded, without waiting in real time.
 */
#include "Skiffwatch/Model/Automation.hpp"

#include <gtest/gtest.h>

#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Drops the click callback and counts the calls instead, so a repeated activation shows up.
struct RecordingNotifier : Notifier {
  int activations = 0;
  std::vector<Notification> posted;
  void activate(std::function<void(const std::string&)>) override { ++activations; }
  void post(const Notification& notification) override { posted.push_back(notification); }
};

struct ConnectedPhone : PhoneEngine {
  std::vector<PhoneAlert> posted;
  bool isConnected() const override { return true; }
  void post(const std::vector<PhoneAlert>& alerts) override {
    posted.insert(posted.end(), alerts.begin(), alerts.end());
  }
};

struct RulesWorld {
  test::TempHome home;
  // The toast is compared word for word, so its language is pinned.
  test::ScopedLanguage english{"en"};
  Instant now = Instant{} + 1000h;
  WayfellConfig config;
  std::vector<ProjectItem> items;
  std::map<std::string, SessionMetrics> metrics;
  RecordingNotifier notifier;
  PhoneEngine cloud;  // not connected
  ConnectedPhone relay;
  std::vector<std::pair<std::string, std::string>> typed;  // session, command
  std::vector<std::string> toasts;

  ModelContext context;

  // The callbacks capture this, so the world must neither move nor go before the Automation that
  // uses them; each test declares it first, which destroys it last.
  ModelContext& shared() {
    context.now = [this] { return now; };
    context.log = [](const std::string&) {};
    context.toast = [this](std::string text) { toasts.push_back(std::move(text)); };
    context.config = [this]() -> const WayfellConfig& { return config; };
    context.items = [this]() -> const std::vector<ProjectItem>& { return items; };
    context.metrics = [this]() -> const std::map<std::string, SessionMetrics>& { return metrics; };
    context.typeCommand = [this](const std::string& command, const SessionItem& session, CommandDone done) {
      typed.emplace_back(session.id, command);
      // Completes inside the call, so a test can check the outcome right after the rule returns.
      done(std::nullopt);
      return std::optional<std::string>();
    };
    context.terminal.missing = [] { return std::optional<std::string>("no terminal"); };
    return context;
  }
  Automation::Hands hands() {
    Automation::Hands hands;
    hands.titleControlInstalled = [] { return false; };
    hands.notifier = [this]() -> Notifier& { return notifier; };
    hands.cloud = [this]() -> PhoneEngine& { return cloud; };
    hands.relay = [this]() -> PhoneEngine& { return relay; };
    return hands;
  }
  // The project `name` with one session in `state` since `ago`.
  void project(const std::string& name, const std::string& session, LiveState state, std::chrono::seconds ago) {
    SessionItem item;
    item.id = session;
    item.tty = "/dev/pts/" + session;
    item.state = state;
    // A fixed instant, not an age: moving now forward afterwards lengthens the wait.
    item.since = now - ago;
    // A known name gets its session list replaced, so a second call moves the session to its new
    // state instead of adding another.
    auto found = std::find_if(items.begin(), items.end(), [&](const ProjectItem& p) { return p.name == name; });
    if (found == items.end()) items.push_back(ProjectItem{name, name, "/code/" + name, {item}});
    else found->sessions = {item};
  }
};

// Of the projects without a status, only one whose session was seen working and has waited two minutes since is
// asked, once; a session the phone asked already is left alone.
TEST(Automation, AsksAProjectForItsStatusOnceThroughASessionThatWorkedAndSettled) {
  RulesWorld world;
  world.config.integration.autoStatus = true;
  Automation rules(world.shared(), world.hands());
  world.project("app", "s1", LiveState::working, 0s);
  world.project("asked", "s2", LiveState::working, 0s);
  world.project("fresh", "s3", LiveState::waiting, 600s);
  // Must run while s1 and s2 are still working; s3 already waits here and so is never seen
  // working.
  rules.noteWorkingSessions();
  rules.checkAutoStatus();
  rules.markStatusRequested("s2");

  world.project("app", "s1", LiveState::waiting, 100s);
  world.project("asked", "s2", LiveState::waiting, 600s);
  rules.checkAutoStatus();
  EXPECT_TRUE(world.typed.empty()) << "not settled for two minutes yet";

  // The start of the wait stays put, so s1 has now waited 100 + 30 = 130 seconds, past the two
  // minutes. s3 at 630 seconds still lacks a sighting at work, and s2 is marked as asked.
  world.now += 30s;
  rules.checkAutoStatus();
  rules.checkAutoStatus();
  EXPECT_EQ(world.typed, (std::vector<std::pair<std::string, std::string>>{{"s1", "/murvo"}}));
  EXPECT_EQ(world.toasts, std::vector<std::string>{"\u201C/murvo\u201D sent to app (no status yet)"});
}

// The first check only learns what holds at start; later ones hand each new alert to the desktop, with the session
// a click brings forward, and to the connected relay by project path, never to a link that is down.
TEST(Automation, HandsOnlyNewAlertsToTheDesktopAndTheConnectedPhone) {
  RulesWorld world;
  Automation rules(world.shared(), world.hands());
  world.project("old", "s1", LiveState::permission, 10s);
  rules.checkNotifications();
  EXPECT_TRUE(world.notifier.posted.empty());
  EXPECT_TRUE(world.relay.posted.empty());

  world.project("app", "s2", LiveState::permission, 5s);
  rules.checkNotifications();
  rules.checkNotifications();
  ASSERT_EQ(world.notifier.posted.size(), 1u);
  // project() appended app last, so back() is the project whose alert was posted; the notification
  // carries the process key, not the bare session id.
  EXPECT_EQ(world.notifier.posted[0].session, processKey(world.items.back().sessions[0]));
  ASSERT_EQ(world.relay.posted.size(), 1u);
  EXPECT_EQ(world.relay.posted[0].project, "/code/app");
  EXPECT_EQ(world.notifier.activations, 1);
}

}  // namespace
