// How long the panel's own work holds the main thread: the wide panel of a home with 200 projects and 50, 200 and
// 400 running sessions (the registry says half of them are busy), in-process, driven as the application's timers
// drive it: the tick every 1.5 s of the model's clock, the slow refresh every 45 s, now and then a project's state
// changing and a project joining. The model's clock runs `--speed` times faster than the wall clock, so that a few
// minutes of use pass in less; the rings' frames keep their own pace. For each count it prints the main thread's
// longest work for one event (processor time, and the wall time of that event), the number of events over 16 ms
// and over 32 ms, and the events that took longest, by receiver and event type.
//
//   panel_stalls [--sessions 50,200,400] [--seconds 60] [--speed 10]
//
// Each count runs in a process of its own. Offscreen unless QT_QPA_PLATFORM says otherwise (run it with
// QT_QPA_PLATFORM=xcb under Xvfb to include the frames sent to the X server).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QTimer>

#include "DesktopHome.hpp"
#include "PanelModel.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"

using namespace murvo;
using namespace murvo::bench;
namespace fs = std::filesystem;

namespace {

constexpr auto tickInterval = std::chrono::milliseconds(1500);
constexpr int changeEveryTicks = 4;   // a project's state changes
constexpr int joinEveryTicks = 40;    // a new project appears in the projects folder
constexpr int warmUpTicks = 4;        // the start's work (rows made after the first frame) is not measured
constexpr double frameBudget = 16.0;  // ms: one frame at 60 Hz
constexpr double longBudget = 32.0;

struct Stall {
  double cpu = 0;
  double wall = 0;
  std::string what;
};

// Times each event the main thread handles from the event loop (an event sent while one is handled counts to it).
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!measuring || depth_ > 0) {
      ++depth_;
      bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    // What the event is, read before it is handled: a deferred delete ends its receiver.
    const char* receiverClass = receiver->metaObject()->className();
    int type = event->type();
    double cpuBefore = threadCpuMilliseconds();
    QElapsedTimer wall;
    wall.start();
    ++depth_;
    bool handled = QApplication::notify(receiver, event);
    --depth_;
    if (!std::exchange(benchOwnWork, false)) record(cpuBefore, wall.nsecsElapsed() / 1e6, receiverClass, type);
    return handled;
  }

  bool measuring = false;
  bool benchOwnWork = false;  // the event being handled is the benchmark's own (writing a hook's files)

  long events = 0;
  std::vector<double> cpu;
  std::vector<Stall> longest;  // the five longest, longest first

 private:
  void record(double cpuBefore, double wallMs, const char* receiverClass, int type) {
    double spent = threadCpuMilliseconds() - cpuBefore;
    ++events;
    cpu.push_back(spent);
    if (longest.size() == 5 && spent <= longest.back().cpu) return;
    const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    Stall stall{spent, wallMs, std::string(receiverClass) + " " + (typeName ? typeName : std::to_string(type))};
    longest.insert(std::upper_bound(longest.begin(), longest.end(), stall,
                                    [](const Stall& a, const Stall& b) { return a.cpu > b.cpu; }),
                   stall);
    if (longest.size() > 5) longest.pop_back();
  }

  int depth_ = 0;
};

// The model's clock: from the start on, `speed` times as fast as the wall clock.
std::function<Instant()> fastClock(double speed) {
  auto wallStart = std::chrono::steady_clock::now();
  Instant modelStart = toInstant(currentTime());
  return [=] {
    auto passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart) * speed;
    return modelStart + std::chrono::duration_cast<std::chrono::milliseconds>(passed);
  };
}

// A running project's state changes as a hook would write it.
void changeState(const DesktopHome& home, int change) {
  int project = change * 3 % projectCount;
  ProjectStatus st = statusFor(projectPath(home.root, project), project, currentTime());
  st.title = "Change " + std::to_string(change);
  st.phase = change % 2 ? ProjectPhase::waiting : ProjectPhase::active;
  StatusStore::save(st);
}

void joinProject(const DesktopHome& home, int joined) {
  std::string path = projectPath(home.root, projectCount + joined);
  fs::create_directories(path);
  StatusStore::save(statusFor(path, projectCount + joined, currentTime()));
}

double share(const std::vector<double>& values, double above) {
  return static_cast<double>(std::count_if(values.begin(), values.end(), [&](double v) { return v > above; }));
}

int runCount(int argc, char** argv, int sessions, int seconds, double speed) {
  DesktopHome home("murvo-stalls-bench", {}, sessions);
  TimedApplication app(argc, argv);
  AppModel::Options options = panelModelOptions(home);
  options.clock = fastClock(speed);
  AppModel model(std::move(options));
  model.tick();
  waitForTick(model, 1);
  RootView panel(model.parts(), ColorScheme::light);
  panel.resize(420, 900);
  panel.show();
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();

  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (++ticks == warmUpTicks) {
      app.measuring = true;
      // Quitting closes every window, which is no work of the panel's.
      QTimer::singleShot(std::chrono::seconds(seconds), &app, [&app] {
        app.benchOwnWork = true;
        QCoreApplication::quit();
      });
    }
    app.benchOwnWork = true;
    if (ticks % changeEveryTicks == 0) changeState(home, ticks / changeEveryTicks);
    if (ticks % joinEveryTicks == 0) joinProject(home, ticks / joinEveryTicks);
    model.tick();  // it only hands the reading to the model's own thread
  });
  tick.start(std::chrono::duration_cast<std::chrono::milliseconds>(tickInterval / speed));
  app.exec();
  app.measuring = false;

  std::printf("%d sessions, %zu projects, %d s at %gx (%d ticks): %ld events\n", sessions,
              model.projects().items().size(), seconds, speed, ticks - warmUpTicks, app.events);
  if (app.cpu.empty()) return 0;
  std::printf("  longest %.1f ms (wall %.1f ms), p99.9 %.2f ms; over %.0f ms: %.0f, over %.0f ms: %.0f\n",
              app.longest.front().cpu, app.longest.front().wall, percentile(app.cpu, 0.999), frameBudget,
              share(app.cpu, frameBudget), longBudget, share(app.cpu, longBudget));
  for (const Stall& stall : app.longest)
    std::printf("    %7.1f ms (wall %7.1f ms)  %s\n", stall.cpu, stall.wall, stall.what.c_str());
  return 0;
}

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return argv[i + 1];
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  std::stringstream list(option(argc, argv, "--sessions", "50,200,400"));
  for (std::string count; std::getline(list, count, ',');) counts.push_back(std::max(1, std::atoi(count.c_str())));
  int seconds = std::max(1, std::atoi(option(argc, argv, "--seconds", "60").c_str()));
  double speed = std::max(1.0, std::atof(option(argc, argv, "--speed", "10").c_str()));
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // One process for each count: the model and its home start afresh.
  for (int sessions : counts) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      int status = runCount(argc, argv, sessions, seconds, speed);
      std::fflush(stdout);
      _exit(status);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the run with %d sessions failed\n", sessions);
      return 1;
    }
  }
  return 0;
}
