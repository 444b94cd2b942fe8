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

#include "Skiffwatch/Model/AppModel.hpp"
#include "ThreadTime.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

constexpr int projectCount = 200;
constexpr int sessionCount = 50;
constexpr int serverCount = 2;
constexpr int serverSessions = 20;
constexpr int serverProjects = 60;

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string projectPath(const fs::path& root, int i) { return (root / ("project-" + std::to_string(i))).string(); }

ProjectStatus statusFor(const std::string& path, int i, Date now) {
  ProjectStatus st(ProjectRef{fs::path(path).filename().string(), path}, now - std::chrono::minutes(i));
  st.phase = i % 7 == 0 ? std::optional(ProjectPhase::waiting) : std::optional(ProjectPhase::active);
  st.title = "Work on part " + std::to_string(i);
  st.nextSteps = {"first step of " + std::to_string(i), "second step"};
  for (int t = 1; t <= 6; ++t) st.todos.push_back(TodoItem(t, "todo " + std::to_string(t), TodoState::open, t == 1, now));
  return st;
}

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

struct Home {
  fs::path path;
  fs::path root;

  Home() {
    char pattern[] = "/tmp/murvo-model-bench-XXXXXX";
    path = mkdtemp(pattern);
    root = path / "code";
    setenv("WAYFELL_HOME", path.c_str(), 1);
    setenv("WAYFELL_DEMO", "1", 1);
    Date now = currentTime();
    WayfellConfig config;
    config.projectRoots = {root.string()};
    Json demoServers = Json::object();
    for (int s = 0; s < serverCount; ++s) {
      config.servers.push_back({serverId(s), serverHost(s), "", true, true});
      demoServers[serverId(s)] = {{"hello", FeedHello().toJSON()}, {"state", serverState(s, now).toJSON()}};
    }
    config.save();
    writeFile(path / ".murvo/demo-servers.json", demoServers.dump());
    for (int i = 0; i < projectCount; ++i) {
      std::string project = projectPath(root, i);
      fs::create_directories(project);
      StatusStore::save(statusFor(project, i, now));
    }
    for (int i = 0; i < sessionCount; ++i) {
      std::string project = projectPath(root, i * 3 % projectCount);
      std::string id = "session-" + std::to_string(i);
      Json entry = {{"pid", 200000 + i}, {"sessionId", id}, {"cwd", project}, {"kind", "interactive"},
                    {"status", i % 2 ? "busy" : "idle"}, {"statusUpdatedAt", Dates::toMilliseconds(toInstant(now))}};
      writeFile(path / ".claude/sessions" / (std::to_string(200000 + i) + ".json"), entry.dump());
      LiveRecord live(id, project, ProjectRef{fs::path(project).filename().string(), project},
                      i % 5 == 0 ? LiveState::permission : LiveState::waiting, now);
      LiveStore::save(live);
    }
  }
  ~Home() { fs::remove_all(path); }
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1))];
}

void waitForTick(AppModel& model, int count) {
  while (model.tickCount() < count || model.hasPendingWork()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    figures.roundTrip.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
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
  Home home;
  QCoreApplication app(argc, argv);
  AppModel::Options options;
  options.startTimers = false;
  options.preferencesFile = QString::fromStdString((home.path / "prefs.ini").string());
  options.log = [](const std::string&) {};
  AppModel model(std::move(options));
  model.remote().sync(model.config().servers);  // demo mode: the servers' states come from demo-servers.json
  model.tick();
  waitForTick(model, 1);
  access((home.path / "murvo-first-tick-done").c_str(), F_OK);  // marker for the strace check

  print("at rest", measure(model, ticks, nullptr), model.items().size());
  access((home.path / "murvo-at-rest-done").c_str(), F_OK);  // from here on the benchmark writes status files itself
  Date now = currentTime();
  print("one status changed per tick", measure(model, ticks, [&](int i) {
          ProjectStatus st = statusFor(projectPath(home.root, i % projectCount), i % projectCount, now);
          st.title = "changed " + std::to_string(i);
          StatusStore::save(st);
        }),
        model.items().size());
  return 0;
}
