// How long the main thread stalls while the model acts on terminals: replies typed into 10 sessions, their 10
// windows arranged and the automatic status round, each against a real tmux server of its own (a stand-in claude in
// each session), once with the server answering and once with the server stopped (SIGSTOP). The main thread runs
// a 1 ms heartbeat; a stall is the longest gap between two beats from the action until its results are in. A run
// without any action gives the machine's own gaps for comparison, and so does a quiet stretch as long as each case
// right after it: on a loaded machine, and in a virtual one whose processors the host takes away now and then, even
// a thread that only sleeps in poll() misses its beat by up to about 100 ms. The program's own part of a stall is
// the longest time the main thread spent handling one event (an action, a result handed back from the terminal
// queue). While it waits, the main thread sleeps in its event loop as the application's does: a thread that spun
// would be pushed aside by the scheduler and measure that instead. Prints the median and the worst of each case.
//
//   terminal_stall [--rounds N] [--stopped-rounds N]
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "Platform/TmuxTerminal.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Support/FakeClaude.hpp"
#include "Support/PrivateTmux.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int sessions = 10;
// A stopped server answers no call: every call runs into the terminal's time-out, so results take long.
constexpr auto resultsWait = 200s;

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Displays for the arrangement without an X server.
struct OneScreen : Screens {
  std::vector<KeyedScreen> keyed() const override {
    return {{"main", QRectF(0, 0, 2560, 1440), QRectF(0, 0, 2560, 1440)}};
  }
  std::vector<ScreenInfo> all() const override { return {{"main", "Main", QRectF(0, 0, 2560, 1440), true, "Display"}}; }
  std::set<std::string> defaultSelection() const override { return {"main"}; }
};

// Runs the main thread's event loop, asleep between events, until the condition holds or the time is up.
void runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = SteadyClock::now() + limit;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done() || SteadyClock::now() >= deadline) loop.quit();
  });
  check.start(5);
  if (!done()) loop.exec();
}

// The application whose longest handling of one event is measured.
class TimedApplication : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    auto start = SteadyClock::now();
    bool handled = QCoreApplication::notify(receiver, event);
    longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    return handled;
  }
  // The longest since the last call, in ms.
  double takeLongest() { return std::exchange(longest_, 0.0); }

 private:
  double longest_ = 0;
};

// The longest gap between two beats of a 1 ms timer on the main thread.
class StallMeter {
 public:
  StallMeter() {
    beat_.setInterval(1);
    beat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat_, &QTimer::timeout, [this] { mark(); });
  }
  void start() {
    longest_ = 0;
    last_ = SteadyClock::now();
    beat_.start();
  }
  double stop() {
    mark();
    beat_.stop();
    return longest_;
  }

 private:
  void mark() {
    auto now = SteadyClock::now();
    longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }
  QTimer beat_;
  SteadyClock::time_point last_;
  double longest_ = 0;
};

// The longest gap between heartbeats, the longest event handled, and the longest gap in as long a time without action.
struct Stall {
  double gap = 0, busiest = 0, quiet = 0;
};

// The longest gap between heartbeats while the event loop runs for this long without any action.
double quietGap(StallMeter& meter, std::chrono::duration<double> length) {
  meter.start();
  auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(length);
  runEventsUntil([&] { return SteadyClock::now() >= until; }, resultsWait);
  return meter.stop();
}

// A home with 10 project folders, a tmux server of its own with one stand-in claude per folder, and their live records.
struct World {
  fs::path home;
  std::unique_ptr<test::PrivateTmux> tmux;
  std::vector<std::string> ids;

  World() {
    std::string pattern = "/tmp/terminal-stall-XXXXXX";
    home = mkdtemp(pattern.data());
    writeFile(home / "bin/claude", test::fakeClaude);
    fs::permissions(home / "bin/claude", fs::perms::owner_all);
    writeFile(home / ".profile", "PATH=\"" + (home / "bin").string() + ":$PATH\"; export PATH\n");
    setenv("WAYFELL_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("SHELL", "/bin/sh", 1);
    setenv("PATH", ((home / "bin").string() + ":/usr/local/bin:/usr/bin:/bin").c_str(), 1);
    setenv("TMUX_TMPDIR", home.c_str(), 1);
    unsetenv("TMUX");
    unsetenv("TMUX_PANE");
    unsetenv("DISPLAY");
    unsetenv("WAYFELL_DEMO");
    WayfellConfig config;
    config.projectRoots = {(home / "code").string()};
    config.language = "en";
    config.integration.autoStatus = true;
    config.terminalTitles = false;
    config.save();
    tmux = std::make_unique<test::PrivateTmux>(home.string());
    for (int i = 0; i < sessions; ++i) {
      std::string id = "stall-" + std::to_string(i);
      fs::create_directories(folder(i));
      tmux->run({"new-session", "-d", "-s", id, "-c", folder(i), "claude --session-id " + id});
      ids.push_back(id);
    }
    // Each stand-in registers itself once its shell started it.
    runEventsUntil([this] { return registered() >= sessions; }, resultsWait);
  }
  ~World() {
    ::kill(serverPid(), SIGCONT);  // a round that did not finish may leave it stopped
    tmux.reset();
    fs::remove_all(home);
  }

  std::string folder(int i) const { return (home / "code" / ("project-" + std::to_string(i))).string(); }
  int registered() const {
    std::error_code error;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(home / ".claude/sessions", error))
      count += entry.path().extension() == ".json";
    return count;
  }
  // The stand-ins' registry entries say they are busy (or idle again), as Claude Code's own do while it works.
  void registryStatus(const std::string& from, const std::string& to) const {
    for (const auto& entry : fs::directory_iterator(home / ".claude/sessions")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto at = text.find("\"status\":\"" + from + "\"");
      if (at == std::string::npos) continue;
      text.replace(at, from.size() + 11, "\"status\":\"" + to + "\"");
      writeFile(entry.path(), text);
    }
  }
  void lives(LiveState state) const {
    for (int i = 0; i < sessions; ++i) {
      LiveStore::save(LiveRecord(ids[i], folder(i), ProjectRef{"project-" + std::to_string(i), folder(i)}, state,
                                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
    }
  }
  pid_t serverPid() const {
    if (!server) server = std::stoi(tmux->run({"display-message", "-p", "#{pid}"}).out);
    return server;
  }

 private:
  mutable pid_t server = 0;
};

struct Round {
  Stall reply, arrange, autoStatus;
};

// Runs the actions inside the event loop, each as an event of its own (as clicks arrive), and returns the longest
// stall until the model's work is done.
Stall stallOf(AppModel& model, StallMeter& meter, TimedApplication& app,
              const std::vector<std::function<void()>>& actions) {
  std::size_t acted = 0;
  auto start = SteadyClock::now();
  meter.start();
  app.takeLongest();
  for (const auto& action : actions) {
    QTimer::singleShot(0, [&] {
      action();
      ++acted;
    });
  }
  runEventsUntil([&] { return acted == actions.size() && !model.hasPendingWork(); }, resultsWait);
  Stall stall;
  stall.gap = meter.stop();
  stall.busiest = app.takeLongest();
  stall.quiet = quietGap(meter, SteadyClock::now() - start);
  return stall;
}

Round measureRound(World& world, StallMeter& meter, TimedApplication& app, bool stopped) {
  pid_t server = world.serverPid();
  world.lives(LiveState::working);
  world.registryStatus("idle", "busy");
  Instant now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  AppModel::Options options;
  options.clock = [&now] { return now; };
  options.startTimers = false;
  options.terminal = std::make_unique<TmuxTerminal>();
  options.screens = std::make_unique<OneScreen>();
  AppModel model(std::move(options));
  auto settled = [&model] { return !model.hasPendingWork(); };
  runEventsUntil(settled, resultsWait);
  model.automation().checkAutoStatus();  // the sessions were seen working
  world.lives(LiveState::waiting);
  world.registryStatus("busy", "idle");
  model.refreshFast();
  runEventsUntil(settled, resultsWait);
  now += 121s;  // they have waited long enough for a status request

  if (stopped) ::kill(server, SIGSTOP);
  Round round;
  std::vector<std::function<void()>> replies;
  for (const ProjectItem& project : model.projects().items())
    for (const SessionItem& session : project.sessions)
      replies.push_back([&model, project, session] {
        model.sessionControl().sendReply("reply to " + project.name, session, project);
      });
  if (replies.size() != sessions) std::fprintf(stderr, "only %zu of %d sessions listed\n", replies.size(), sessions);
  // One tick's round first, while every session still waits: each one due is asked in the same call.
  round.autoStatus = stallOf(model, meter, app, {[&] { model.automation().checkAutoStatus(); }});
  round.reply = stallOf(model, meter, app, replies);
  round.arrange = stallOf(model, meter, app, {[&] { model.arrangement().arrange(false); }});
  if (stopped) ::kill(server, SIGCONT);
  return round;
}

// "median / worst" of one figure over the rounds.
std::string spread(const std::vector<Stall>& stalls, double Stall::*figure) {
  std::vector<double> values;
  for (const Stall& stall : stalls) values.push_back(stall.*figure);
  char text[64];
  std::snprintf(text, sizeof text, "%6.1f / %6.1f", median(values), *std::max_element(values.begin(), values.end()));
  return text;
}

void printStalls(const char* name, const std::vector<Stall>& stalls) {
  std::printf("  %-12s longest gap between heartbeats %s   as long without action %s   longest event handled %s\n",
              name, spread(stalls, &Stall::gap).c_str(), spread(stalls, &Stall::quiet).c_str(),
              spread(stalls, &Stall::busiest).c_str());
}

void report(const char* label, const std::vector<Round>& rounds) {
  std::printf("%s, %zu rounds, median / worst in ms:\n", label, rounds.size());
  const std::pair<const char*, Stall Round::*> actions[] = {
      {"reply to 10", &Round::reply}, {"arrange", &Round::arrange}, {"auto status", &Round::autoStatus}};
  for (const auto& [name, action] : actions) {
    std::vector<Stall> stalls;
    for (const Round& round : rounds) stalls.push_back(round.*action);
    printStalls(name, stalls);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5, stoppedRounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--stopped-rounds") == 0) stoppedRounds = std::atoi(argv[i + 1]);
  }
  TimedApplication app(argc, argv);
  World world;
  world.serverPid();  // asked while it answers
  StallMeter meter;

  std::vector<double> idle;
  for (int i = 0; i < rounds; ++i) idle.push_back(quietGap(meter, 1s));
  std::printf(
      "machine: longest gap between heartbeats in 1 s without any action, median / worst of %d: %.1f / %.1f ms\n",
      rounds, median(idle), *std::max_element(idle.begin(), idle.end()));

  std::vector<Round> healthy, stopped;
  for (int i = 0; i < rounds; ++i) healthy.push_back(measureRound(world, meter, app, false));
  report("tmux healthy", healthy);
  for (int i = 0; i < stoppedRounds; ++i) stopped.push_back(measureRound(world, meter, app, true));
  report("tmux stopped", stopped);
  return 0;
}
