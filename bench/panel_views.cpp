// What the panel's views cost the main thread: a home with 200 projects and 50 running sessions shown in the
// panel (the wide panel and the narrow strip with its 50 tiles) and in two project windows. Prints the median
// and 90th percentile of the main thread's CPU time from the model publishing a changed project list until the
// changed widgets are painted, with the number of widgets painted per change; and of one frame of a long list
// scrolling by 24 px (the file browser's 200 search results, the longest list the views have so far).
//
//   panel_views [--changes N] [--frames N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "DesktopHome.hpp"
#include "PanelModel.hpp"
#include "Platform/Workspace.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"
#include "Skiffwatch/Views/Files/FileBrowser.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"

using namespace murvo;
using namespace murvo::bench;
namespace fs = std::filesystem;

namespace {

constexpr int scrollStep = 24;
constexpr int browserFiles = 4000;

// Counts the paint events the widgets get.
class PaintCounter : public QObject {
 public:
  int painted = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++painted;
    return false;
  }
};

// Delivers every posted event, the deferred paints included, until none is left.
void settlePaints() {
  for (int round = 0; round < 4; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

struct Figures {
  std::vector<double> cpu;
  std::vector<double> painted;
};

void print(const char* name, const Figures& f) {
  if (f.cpu.empty()) return (void)std::printf("%-46s no change reached the views\n", name);
  std::printf("%-46s median %.3f ms, p90 %.3f ms; widgets painted: median %.0f\n", name, percentile(f.cpu, 0.5),
              percentile(f.cpu, 0.9), percentile(f.painted, 0.5));
}

// One project's status changes, the model's tick publishes the list, and the views bring it to the screen: the
// CPU time from the publishing on, and the widgets painted for the tick.
Figures modelChanges(AppModel& model, const DesktopHome& home, PaintCounter& counter, int changes,
                     const std::string& phase) {
  Figures figures;
  double published = 0;
  QObject context;
  QObject::connect(&model.context(), &ModelContext::changed, &context, [&](AppModel::Value value) {
    if (value == AppModel::Value::items) published = threadCpuMilliseconds();
  });
  Date now = currentTime();
  for (int i = 0; i < changes; ++i) {
    int project = i * 3 % projectCount;  // a project with a running session, shown everywhere
    ProjectStatus st = statusFor(projectPath(home.root, project), project, now);
    st.title = phase + " change " + std::to_string(i);
    st.todos[static_cast<std::size_t>(i % 6)].state = TodoState::done;
    StatusStore::save(st);
    published = 0;
    counter.painted = 0;
    model.tick();
    waitForTick(model, model.tickCount());
    settlePaints();
    if (published == 0) continue;  // the tick found nothing new
    figures.cpu.push_back(threadCpuMilliseconds() - published);
    figures.painted.push_back(counter.painted);
  }
  return figures;
}

Figures scrollFrames(QScrollArea& area, PaintCounter& counter, int frames) {
  Figures figures;
  QScrollBar* bar = area.verticalScrollBar();
  int direction = 1;
  for (int i = 0; i < frames; ++i) {
    if (bar->value() + direction * scrollStep > bar->maximum() || bar->value() + direction * scrollStep < 0)
      direction = -direction;
    counter.painted = 0;
    double start = threadCpuMilliseconds();
    bar->setValue(bar->value() + direction * scrollStep);
    settlePaints();
    figures.cpu.push_back(threadCpuMilliseconds() - start);
    figures.painted.push_back(counter.painted);
  }
  return figures;
}

int option(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::max(1, std::atoi(argv[i + 1]));
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  int changes = option(argc, argv, "--changes", 40);
  int frames = option(argc, argv, "--frames", 200);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  DesktopHome home("murvo-views-bench");
  QApplication app(argc, argv);
  AppModel model(panelModelOptions(home));
  model.tick();
  waitForTick(model, 1);
  std::printf("%zu projects, %d sessions\n", model.projects().items().size(), sessionCount);

  PaintCounter counter;
  app.installEventFilter(&counter);
  RootView panel(model.parts(), ColorScheme::light);
  panel.resize(420, 900);
  panel.show();
  auto& windows = static_cast<DetachedWindowManager&>(model.detached());
  windows.detach(projectPath(home.root, 0), std::nullopt);
  windows.detach(projectPath(home.root, 3), std::nullopt);
  settlePaints();

  print("model change to screen, wide panel", modelChanges(model, home, counter, changes, "wide"));
  model.panel().setMode(PanelMode::narrow);
  panel.resize(56, 900);
  settlePaints();
  print("model change to screen, narrow strip", modelChanges(model, home, counter, changes, "narrow"));

  fs::path project = home.path / "browsed";
  for (int i = 0; i < browserFiles; ++i)
    writeFile(project / ("src/module" + std::to_string(i % 40)) / ("file" + std::to_string(i) + ".cpp"), "x");
  FileBrowserView browser("browsed", project.string(), Workspace::desktop());
  browser.show();
  while (browser.index().loading() || browser.index().files().empty())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  browser.queryField()->setText("file");
  settlePaints();
  QScrollArea* list = browser.findChild<QScrollArea*>();
  print("scroll frame, 200 rows of the file browser", scrollFrames(*list, counter, frames));
  return 0;
}
