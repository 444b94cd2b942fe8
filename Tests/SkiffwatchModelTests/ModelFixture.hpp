#pragma once
// A model over a throw-away home with an injected clock, captured log lines and neighbours that record
// how the tick drives them; plus writers for the home's real files.
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ModelTestSupport.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Support/FakeFeedLinks.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo::test {

// The wall clock's time, for tests that run real processes beside the model.
inline Instant realNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

// What the fake neighbours saw, in order ("mobile", "relay", "restore", "detached", ...).
struct NeighbourLog {
  std::vector<std::string> calls;
  bool notifierActivated = false;
  int layoutReads = 0;
  std::vector<Notification> notifications;
  std::function<void(const std::string&)> click;  // what the model does with a click on a notification
  std::function<void(bool)> serviceAnswers;       // how the model learns whether a notification service answers
  std::set<std::string> connectedEngines;         // "mobile", "relay"
  std::map<std::string, std::vector<std::vector<PhoneAlert>>> phonePosts;  // by engine
};

struct RecordingEngine : PhoneEngine {
  RecordingEngine(NeighbourLog& log, std::string name) : log(log), name(std::move(name)) {}
  void tick() override { log.calls.push_back(name); }
  void settingsChanged() override { log.calls.push_back(name + " settings"); }
  bool isConnected() const override { return log.connectedEngines.count(name) > 0; }
  void post(const std::vector<PhoneAlert>& alerts) override { log.phonePosts[name].push_back(alerts); }
  NeighbourLog& log;
  std::string name;
};

struct RecordingDetached : DetachedWindows {
  explicit RecordingDetached(NeighbourLog& log) : log(log) {}
  void restore() override { log.calls.push_back("restore"); }
  void tick() override { log.calls.push_back("detached"); }
  NeighbourLog& log;
};

struct RecordingNotifier : Notifier {
  explicit RecordingNotifier(NeighbourLog& log) : log(log) {}
  void activate(std::function<void(const std::string&)>) override { log.notifierActivated = true; }
  void setClickHandler(std::function<void(const std::string&)> handler) override { log.click = std::move(handler); }
  void setServiceHandler(std::function<void(bool)> handler) override { log.serviceAnswers = std::move(handler); }
  void post(const Notification& notification) override { log.notifications.push_back(notification); }
  NeighbourLog& log;
};

// Displays given by the test, left to right.
struct FixedScreens : Screens {
  std::vector<ScreenInfo> list;
  std::vector<KeyedScreen> keyed() const override {
    std::vector<KeyedScreen> out;
    for (const auto& s : list) out.push_back({s.id, s.frame, s.frame});
    return out;
  }
  std::vector<ScreenInfo> all() const override { return list; }
  std::set<std::string> defaultSelection() const override {
    if (list.empty()) return {};
    return {list.back().id};
  }
};

// A terminal backend that reports a fixed layout and refuses everything else.
struct FixedTerminal : TerminalController {
  explicit FixedTerminal(NeighbourLog& log) : log(log) {}
  NeighbourLog& log;
  std::vector<RawWindow> layout;
  std::vector<IdleWindow> idle;
  static TerminalError refused() { return {TerminalError::Kind::unavailable, "test", ""}; }
  TerminalResult<std::string> open(const std::string&, const std::optional<std::string>&, const std::string&) override {
    return {{}, refused()};
  }
  TerminalResult<std::map<std::string, std::string>> tabTitles() override { return {{}, refused()}; }
  std::optional<TerminalError> setTitles(const std::map<std::string, std::string>&) override { return refused(); }
  std::optional<TerminalError> restoreTitles(const std::set<std::string>&) override { return refused(); }
  TerminalResult<std::vector<RawWindow>> readWindowLayout() override {
    ++log.layoutReads;
    return {layout, std::nullopt};
  }
  TerminalResult<std::vector<IdleWindow>> idleWindows() override { return {idle, std::nullopt}; }
  std::optional<TerminalError> closeWindows(const std::vector<int>&) override { return refused(); }
  TerminalResult<int> setBounds(const std::vector<Placement>&) override { return {0, refused()}; }
  std::optional<TerminalError> focus(const std::string&) override { return refused(); }
  std::optional<TerminalError> type(const std::string&, const std::string&) override { return refused(); }
  std::optional<TerminalError> press(const std::string&, const std::string&) override { return refused(); }
  TerminalResult<std::string> screen(const std::string&) override { return {{}, refused()}; }
  TerminalResult<ScreenWithHistory> screenWithHistory(const std::string&) override { return {{}, refused()}; }
  std::optional<TerminalError> closeTab(const std::string&, std::uint64_t) override { return refused(); }
  TerminalResult<std::uint64_t> tabOpened(const std::string&) override { return {0, refused()}; }
};

class ModelFixture {
 public:
  ModelFixture() {
    application();
    env.set("WAYFELL_SNAPSHOT", std::nullopt);
    env.set("WAYFELL_DEMO", std::nullopt);
  }

  TempHome home;
  ScopedEnv env;
  Instant clock{realNow()};
  std::vector<std::string> logLines;
  NeighbourLog neighbours;
  std::vector<ScreenInfo> screens;
  std::vector<TerminalController::RawWindow> layout;
  std::vector<TerminalController::IdleWindow> idle;
  std::optional<std::filesystem::path> bundledHelper;
  bool withTerminal = true;
  std::unique_ptr<TerminalController> terminal;  // a backend of the test's own, else a FixedTerminal
  FakeFeedLinks links;                           // the servers' feed links: the test speaks for the servers
  std::chrono::milliseconds feedAnswerWait = RemoteHub::defaultRequestTimeout;  // a command's wait for its answer
  std::unique_ptr<Notifier> notifier;  // a notifier of the test's own, else a RecordingNotifier

  QString preferencesFile() const { return QString::fromStdString((home.path() / "prefs.ini").string()); }

  // The model's parts as `make` puts them together (the application's delegate takes them too).
  AppModel::Options options() {
    AppModel::Options options;
    options.clock = [this] { return clock; };
    options.log = [this](const std::string& line) { logLines.push_back(line); };
    options.preferencesFile = preferencesFile();
    options.startTimers = false;
    options.bundledHelper = bundledHelper;
    if (notifier) options.notifier = std::move(notifier);
    else options.notifier = std::make_unique<RecordingNotifier>(neighbours);
    options.mobile = std::make_unique<RecordingEngine>(neighbours, "mobile");
    options.relay = std::make_unique<RecordingEngine>(neighbours, "relay");
    options.detached = std::make_unique<RecordingDetached>(neighbours);
    if (terminal) {
      options.terminal = std::move(terminal);
    } else if (withTerminal) {
      auto fixed = std::make_unique<FixedTerminal>(neighbours);
      fixed->layout = layout;
      fixed->idle = idle;
      options.terminal = std::move(fixed);
    }
    auto fixedScreens = std::make_unique<FixedScreens>();
    fixedScreens->list = screens;
    options.screens = std::move(fixedScreens);
    options.remote.links = links.factory();
    options.remote.requestTimeout = feedAnswerWait;
    return options;
  }

  std::unique_ptr<AppModel> make() {
    auto model = std::make_unique<AppModel>(options());
    settle(*model);
    return model;
  }

  static bool settle(const AppModel& model) {
    return waitUntil([&] { return !model.hasPendingWork(); });
  }
  static void tick(AppModel& model, int times = 1) {
    for (int i = 0; i < times; ++i) {
      model.tick();
      settle(model);
    }
  }

  // ---- Real files of the home ----
  std::chrono::sys_seconds seconds(std::chrono::seconds ago = std::chrono::seconds(0)) const {
    return std::chrono::floor<std::chrono::seconds>(clock) - ago;
  }
  // A running Claude Code session as its registry entry (counted without a process test in demo mode), written once
  // its process runs, as Claude Code writes it.
  void registry(int pid, const std::string& id, const std::string& cwd, const std::string& status) const {
    Json entry = {{"pid", pid},
                  {"sessionId", id},
                  {"cwd", cwd},
                  {"status", status},
                  {"kind", "interactive"},
                  {"statusUpdatedAt", Dates::toMilliseconds(clock) - 60000},
                  {"startedAt", Dates::toMilliseconds(realNow())}};
    home.write(".claude/sessions/" + std::to_string(pid) + ".json", entry.dump());
  }
  void liveRecord(const std::string& id, const std::string& path, LiveState state,
                  std::chrono::seconds ago = std::chrono::seconds(0)) const {
    LiveRecord record(id, path, ProjectRef{path.substr(path.rfind('/') + 1), path}, state, seconds(ago));
    LiveStore::save(record);
  }
  ProjectStatus status(const std::string& path, std::optional<ProjectPhase> phase,
                       std::chrono::seconds ago = std::chrono::seconds(0)) const {
    ProjectStatus st(ProjectRef{path.substr(path.rfind('/') + 1), path}, seconds(ago));
    st.phase = phase;
    return st;
  }
  std::string root() const { return (home.path() / "code").string(); }
  void configure(const std::function<void(WayfellConfig&)>& change) const {
    WayfellConfig config = WayfellConfig::load();
    change(config);
    config.save();
  }
};

// Counts the model's change announcements per value.
class ChangeCounter {
 public:
  explicit ChangeCounter(AppModel& model) {
    QObject::connect(&model.context(), &ModelContext::changed, &context_,
                     [this](AppModel::Value value) { ++counts_[value]; });
  }
  int operator[](AppModel::Value value) const {
    auto it = counts_.find(value);
    return it == counts_.end() ? 0 : it->second;
  }
  void reset() { counts_.clear(); }

 private:
  QObject context_;  // ends the connection with the counter
  std::map<AppModel::Value, int> counts_;
};

}  // namespace murvo::test
