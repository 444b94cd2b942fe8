// Twenty servers' feeds over pipes into one model: each server is this program standing in for ssh, which sends a
// hello and then every second its state of 50 sessions, one of whose status changed. Prints the main thread's time
// per 1.5-second tick (handling the feed messages and the model's tick) and the feed bytes parsed per minute.
// Usage: remote_feeds [--seconds N]
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "ThreadTime.hpp"
#include "WayfellCore/FeedProtocol.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

constexpr int serverCount = 20;
constexpr int sessionsPerServer = 50;

// The state line of a server after `step` changes: session `step % 50` is busy, the rest idle.
std::string stateLine(const std::string& host, int step, Date now) {
  FeedState state;
  for (int i = 0; i < sessionsPerServer; ++i) {
    std::string path = "/home/dev/" + host + "/project-" + std::to_string(i);
    ProjectRef project{"project-" + std::to_string(i), path};
    FeedSession session(1000 + i, host + "-s" + std::to_string(i), path, project, i == step % sessionsPerServer, now,
                        now, std::nullopt, "/dev/pts/" + std::to_string(i), true);
    session.tmuxPane = "%" + std::to_string(i);
    session.tmuxSession = "murvo-project-" + std::to_string(i);
    state.sessions.push_back(session);
    state.lives.emplace_back(session.sessionId, path, project,
                             i == step % sessionsPerServer ? LiveState::working : LiveState::waiting, now);
    ProjectStatus status(project, now);
    status.phase = ProjectPhase::active;
    status.title = "Work on part " + std::to_string(i) + (i == step % sessionsPerServer ? " (changed)" : "");
    state.statuses.push_back(status);
  }
  state.sortLists();
  return FeedMessage::makeState(std::move(state)).encode() + "\n";
}

// The server side: a hello, then a changed state every second until the link's input ends.
int serve(const std::string& host) {
  FeedHello hello;
  hello.hostName = host;
  hello.murvoVersion = "0.17.0";
  std::string line = FeedMessage::makeHello(hello).encode() + "\n";
  ::write(STDOUT_FILENO, line.data(), line.size());
  Date start = currentTime();
  for (int step = 0;; ++step) {
    line = stateLine(host, step, start);
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return 0;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 1000) > 0) return 0;  // the link's end: end of input
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "-T") return serve(argv[argc - 2]);  // as ssh: ... -- <host> <command>
  int seconds = 30;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--seconds") seconds = std::max(5, std::atoi(argv[i + 1]));

  char pattern[] = "/tmp/murvo-remote-bench-XXXXXX";
  fs::path home = mkdtemp(pattern);
  setenv("WAYFELL_HOME", home.c_str(), 1);
  unsetenv("WAYFELL_DEMO");
  WayfellConfig config;
  for (int s = 0; s < serverCount; ++s)
    config.servers.push_back({"server-" + std::to_string(s), "host-" + std::to_string(s), "", true, true});
  config.save();

  QCoreApplication app(argc, argv);
  AppModel::Options options;
  options.startTimers = false;
  options.preferencesFile = QString::fromStdString((home / "prefs.ini").string());
  options.log = [](const std::string&) {};
  options.remote.links = sshLinks(fs::read_symlink("/proc/self/exe").string());
  {
    AppModel model(std::move(options));
    model.remote().sync(model.settings().config().servers);
    auto& hub = model.remote();
    auto connected = [&] {
      return std::count_if(config.servers.begin(), config.servers.end(),
                           [&](const ServerConfig& s) { return hub.isConnected(s.id); });
    };
    // A server that never says hello ends the run with a message instead of holding it up.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QTimer wake;
    wake.start(200);
    while (connected() < serverCount) {
      if (std::chrono::steady_clock::now() > giveUp) {
        std::fprintf(stderr, "only %ld of %d servers connected within 60 s\n", static_cast<long>(connected()),
                     serverCount);
        fs::remove_all(home);
        return 1;
      }
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    wake.stop();
    // Every accepted state renews its server's status time, so the hub's signal counts the states.
    int states = 0;
    QObject::connect(&hub, &RemoteHub::linksChanged, [&] { ++states; });

    std::vector<double> perTick, tickCalls;
    double windowStart = threadCpuMilliseconds();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      double before = threadCpuMilliseconds();
      model.tick();
      double after = threadCpuMilliseconds();
      tickCalls.push_back(after - before);
      perTick.push_back(after - windowStart);
      windowStart = after;
    });
    ticker.start(1500);
    int startStates = states;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    double minutes = seconds / 60.0;
    double lineBytes = static_cast<double>(stateLine("host-10", 7, currentTime()).size());
    std::printf("%d servers x %d sessions, one change per server per second, %d s\n", serverCount, sessionsPerServer,
                seconds);
    std::printf("main thread per 1.5 s tick (feed messages + tick): median %.2f ms\n", median(perTick));
    std::printf("model tick call alone: median %.2f ms\n", median(tickCalls));
    std::printf("states handled: %.0f per minute; bytes parsed: %.1f MB per minute (%.0f bytes a state line)\n",
                (states - startStates) / minutes, (states - startStates) / minutes * lineBytes / 1e6, lineBytes);
  }
  fs::remove_all(home);
  return 0;
}
