// What one tick of the desktop model costs the main thread: a fixture home with 200 projects, 50 running
// Claude Code sessions (registry entries counted in demo mode) and two servers' feed states. Prints the
// median and 90th percentile of the main thread's CPU time per tick, at rest and with one status file
// changing before every tick, and the time a tick's file reads take on their background queue.
// Run it under `strace -f -e trace=%file,read` (bench/model_tick_reads.sh) to see that the main thread opens no
// file after the first tick: it marks the ticks at rest with access() calls of "murvo-first-tick-done" and
// "murvo-at-rest-done".
//
//   model_tick [--ticks N]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "DesktopHome.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "ThreadTime.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace murvo::bench;
namespace fs = std::filesystem;

namespace {

constexpr int serverCount = 2;
constexpr int serverSessions = 20;
constexpr int serverProjects = 60;

std::string serverId(int server) { return "server-" + std::to_string(server); }
std::string serverHost(int server) { return "host-" + std::to_string(server); }

FeedState serverState(int server, Date now) {
  FeedState state;
  for (int i = 0; i < serverProjects; ++i) {
    std::string path = "/home/dev/srv" + std::to_string(server) + "-p" + std::to_string(i);
    state.statuses.push_back(statusFor(path, i, now));
    state.folders.push_back({fs::path(path).filename().string(), path});
    state.recent[path] = now - std::chrono::minutes(i);
  }
  for (int i = 0; i < serverSessions; ++i) {
    std::string path = state.statuses[i].projectPath;
    FeedSession session(1000 + i, "srv" + std::to_string(server) + "-s" + std::to_string(i), path,
                        ProjectRef{fs::path(path).filename().string(), path}, i % 3 == 0, now, now, std::nullopt,
                        std::nullopt, true);
    session.tmuxPane = "%" + std::to_string(i);
    session.tmuxSession = "w" + std::to_string(i);
    state.sessions.push_back(session);
    LiveRecord live(session.sessionId, path, ProjectRef{session.projectName, path}, LiveState::waiting, now);
    state.lives.push_back(live);
  }
  return state;
}

// The servers' demo states beside the home's own projects.
void addDemoServers(WayfellConfig& config, const fs::path& home, Date now) {
  Json demoServers = Json::object();
  for (int s = 0; s < serverCount; ++s) {
    config.servers.push_back({serverId(s), serverHost(s), "", true, true});
    demoServers[serverId(s)] = {{"hello", FeedHello().toJSON()}, {"state", serverState(s, now).toJSON()}};
  }
  writeFile(home / ".murvo/demo-servers.json", demoServers.dump());
}

struct Figures {
  std::vector<double> mainThread;
  std::vector<double> roundTrip;
};

Figures measure(AppModel& model, int ticks, const std::function<void(int)>& beforeTick) {
  Figures figures;
  for (int i = 0; i < ticks; ++i) {
    if (beforeTick) beforeTick(i);
    auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = threadCpuMilliseconds();
    model.tick();
    waitForTick(model, model.tickCount() + 1);
    figures.mainThread.push_back(threadCpuMilliseconds() - cpuStart);
    figures.roundTrip.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
  }
  return figures;
}

void print(const char* name, const Figures& f, size_t items) {
  std::printf("%-34s main thread median %.3f ms, p90 %.3f ms; tick round trip median %.1f ms (%zu items)\n", name,
              percentile(f.mainThread, 0.5), percentile(f.mainThread, 0.9), percentile(f.roundTrip, 0.5), items);
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = 60;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--ticks") ticks = std::max(1, std::atoi(argv[i + 1]));
  DesktopHome home("murvo-model-bench", addDemoServers);
  QCoreApplication app(argc, argv);
  AppModel::Options options;
  options.startTimers = false;
  options.preferencesFile = QString::fromStdString((home.path / "prefs.ini").string());
  options.log = [](const std::string&) {};
  AppModel model(std::move(options));
  model.remote().sync(model.settings().config().servers);  // demo mode: the servers' states come from demo-servers.json
  model.tick();
  waitForTick(model, 1);
  access((home.path / "murvo-first-tick-done").c_str(), F_OK);  // marker for the strace check

  print("at rest", measure(model, ticks, nullptr), model.projects().items().size());
  access((home.path / "murvo-at-rest-done").c_str(), F_OK);  // from here on the benchmark writes status files itself
  Date now = currentTime();
  print("one status changed per tick",
        measure(model, ticks,
                [&](int i) {
                  ProjectStatus st = statusFor(projectPath(home.root, i % projectCount), i % projectCount, now);
                  st.title = "changed " + std::to_string(i);
                  StatusStore::save(st);
                }),
        model.projects().items().size());
  return 0;
}
