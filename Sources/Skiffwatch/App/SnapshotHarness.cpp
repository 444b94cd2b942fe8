/*
 * Walks the running application through a fixed list of scenes, saves a picture of each as a PNG
 * and then quits. Each scene has an action that brings the application into a state and a view
 * function that finds the widget to draw; `runScene` runs the first, waits, and only then calls
 * the second. The detached and board actions leave the chosen project paths in members, where the
 * view functions look them up. Scenes build on what earlier ones left open, so their order
 * matters. Apart from this, a timer can watch one project for a marker file and then end its first
 * session by two taps, as a user would.
 */
#include "Skiffwatch/App/SnapshotHarness.hpp"

#include <syslog.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "Skiffwatch/App/AppShell.hpp"
#include "Skiffwatch/App/AppWindows.hpp"
#include "Skiffwatch/App/PanelController.hpp"
#include "Skiffwatch/App/WayfellPanel.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"
#include "Skiffwatch/Views/Phone/PhoneSettingsSection.hpp"
#include "Skiffwatch/Views/Settings/ServerSettingsSection.hpp"

namespace murvo {

namespace {

constexpr int firstSceneDelayMs = 3000;
// The time between a scene's action and its picture. With 22 scenes and the first delay, a run
// takes at least 3 + 22 × 2.5 = 58 seconds.
constexpr int captureDelayMs = 2500;
constexpr int endCheckIntervalMs = 2000;
// The end action ignores a confirming tap within half a second of the first; the harness waits that out.
constexpr int confirmingTapDelayMs = 600;
constexpr int minimumCapturedWidth = 150;
constexpr int demoWindowWidth = 520;
// Appended directly to the project's path, hence the leading slash.
const char* const endMarker = "/.wayfell-end-now";

// Having a session is enough, whatever state that session is in.
bool running(const ProjectItem& item) { return !item.sessions.empty(); }

QString qstring(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

namespace Harness {

// Prefers the first running project, else takes the first of all; null only for an empty list. The
// pointer leads into `items` and holds only while that list is unchanged.
const ProjectItem* demoCard(const std::vector<ProjectItem>& items) {
  for (const ProjectItem& item : items)
    if (running(item)) return &item;
  return items.empty() ? nullptr : &items.front();
}

std::optional<std::string> detachedDemoPath(const std::vector<ProjectItem>& items) {
  const ProjectItem* kept = nullptr;
  std::size_t keptTodos = 0;
  for (const ProjectItem& item : items) {
    if (!running(item)) continue;
    std::size_t todos = item.status ? item.status->todos.size() : 0;
    if (!kept || (item.status && todos > keptTodos)) {
      kept = &item;
      keptTodos = todos;
    }
  }
  if (kept) return kept->path;
  if (items.empty()) return std::nullopt;
  return items.front().path;
}

// `index` counts from 0 among the matching projects only. For running, idle, running, index 1 with
// `wantRunning` gives the third project; too high an index gives none.
std::optional<std::string> boardCandidate(const std::vector<ProjectItem>& items, std::size_t index, bool wantRunning) {
  std::size_t seen = 0;
  for (const ProjectItem& item : items) {
    if (running(item) != wantRunning) continue;
    if (seen++ == index) return item.path;
  }
  return std::nullopt;
}

bool snapshot(QWidget* view, const QString& path) {
  if (!view) return false;
  // The widget draws itself into the pixmap, so windows lying over it do not show up in the
  // picture.
  QPixmap drawn = view->grab();
  if (drawn.isNull()) return false;
  QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
  // Set before painting, so that the painter works in the widget's own units: at a ratio of 2, a
  // 420 wide widget fills 840 pixels.
  image.setDevicePixelRatio(drawn.devicePixelRatio());
  // Lies behind the parts the widget leaves transparent, which would otherwise stay see-through in
  // the PNG.
  image.fill(view->palette().color(QPalette::Window));
  QPainter painter(&image);
  painter.drawPixmap(0, 0, drawn);
  // The painter has to let go of the image before it is saved.
  painter.end();
  return image.save(path, "PNG");
}

QWidget* largestOtherWindow(const std::vector<const QWidget*>& excluded) {
  QWidget* largest = nullptr;
  long largestArea = -1;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->width() <= minimumCapturedWidth) continue;
    if (std::find(excluded.begin(), excluded.end(), window) != excluded.end()) continue;
    long area = static_cast<long>(window->width()) * window->height();
    if (area > largestArea) {
      largest = window;
      largestArea = area;
    }
  }
  return largest;
}

// Without JSON from the engine it returns before opening the file, so an existing one keeps its
// content.
bool writeMobileSnapshot(const PhoneEngine& engine, const std::string& path) {
  std::optional<std::string> json = engine.snapshotJSON();
  if (!json) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << *json;
  // Flushing first makes a failed write show in the stream's state, which is the result.
  return static_cast<bool>(file.flush());
}

}  // namespace Harness

SnapshotHarness::SnapshotHarness(AppShell& shell) : shell_(shell) {}

// The demo windows are made without a parent, so no other widget deletes them.
SnapshotHarness::~SnapshotHarness() {
  delete mobileDemoWindow_;
  delete serversDemoWindow_;
}

// The actions and views keep `this` and the model by reference, so the list must not outlive the
// harness.
std::vector<SnapshotHarness::Scene> SnapshotHarness::scenes() {
  AppModel& model = shell_.model();
  auto panel = [this] { return static_cast<QWidget*>(&shell_.panel().panel()); };
  auto toggleDemoCard = [&model](ExpansionTab tab) {
    if (const ProjectItem* card = Harness::demoCard(model.projects().items()))
      model.panel().toggleExpansion(card->id, tab);
  };
  auto detached = [this] { return detachedWindow(detachedPath_); };
  auto board = [this](const std::string& scene) {
    // The name is copied into the returned function, which runs long after the argument of this
    // call has gone.
    return [this, scene]() -> QWidget* {
      auto path = boardPaths_.find(scene);
      return path == boardPaths_.end() ? nullptr : detachedWindow(path->second);
    };
  };
  // The same name goes to the action and the view: `boardDemo` stores the path under it and
  // `board` looks it up there.
  auto boardScene = [this, board](const std::string& name, std::size_t index, DetachedMode mode, bool running) {
    return Scene{name, [this, name, index, mode, running] { boardDemo(name, index, mode, running); }, board(name)};
  };
  // Scenes undo what earlier ones set up: "details" clears the query of "search", "terminals"
  // closes the expansion, and "settings" goes back to the wide mode after "narrow". When inserting
  // or moving one, check what state its neighbours expect.
  return {
      {"panel",
       [&model] {
         // Mode and sheet are set explicitly, so the first picture does not depend on how the
         // panel was left.
         model.panel().setMode(PanelMode::wide);
         model.panel().setSheet(Sheet::projects);
       },
       panel},
      {"search",
       [&model] {
         model.panel().setSearchVisible(true);
         model.panel().setSearchQuery("bav");
       },
       panel},
      {"details",
       [&model, toggleDemoCard] {
         model.panel().setSearchQuery("");
         model.panel().setSearchVisible(false);
         toggleDemoCard(ExpansionTab::info);
       },
       panel},
      {"files", [toggleDemoCard] { toggleDemoCard(ExpansionTab::files); }, panel},
      {"terminals",
       [&model] {
         model.panel().setExpansion(std::nullopt);
         model.panel().setSheet(Sheet::terminals);
       },
       panel},
      {"today", [&model] { model.panel().setSheet(Sheet::today); }, panel},
      {"calendar", [&model] { model.panel().setSheet(Sheet::calendar); }, panel},
      {"usage", [&model] { model.panel().setSheet(Sheet::usage); }, panel},
      {"narrow",
       [&model] {
         model.panel().setSheet(Sheet::projects);
         model.panel().setMode(PanelMode::narrow);
       },
       panel},
      {"settings",
       [this, &model] {
         model.panel().setMode(PanelMode::wide);
         shell_.windows().showSettings();
       },
       [this] { return shell_.windows().settingsWindow(); }},
      {"about", [this] { shell_.windows().showAbout(); },
       [this] {
         // The about window is found by size, with the panel and the settings window, opened by
         // the scene before, ruled out.
         return Harness::largestOtherWindow({&shell_.panel().panel(), shell_.windows().settingsWindow()});
       }},
      {"onboarding",
       [this] {
         // The about window is the only dialog besides the panel.
         for (QWidget* window : QApplication::topLevelWidgets())
           if (window->isVisible() && qobject_cast<QDialog*>(window)) {
             window->close();
             break;
           }
         shell_.windows().showOnboarding();
       },
       [this] { return shell_.windows().onboardingWindow(); }},
      {"detached-mini",
       [this, &model] {
         if (QWidget* onboarding = shell_.windows().onboardingWindow()) onboarding->close();
         detachDemo(Harness::detachedDemoPath(model.projects().items()), DetachedMode::mini);
       },
       detached},
      {"detached-todos",
       [this, &model] { detachDemo(Harness::detachedDemoPath(model.projects().items()), DetachedMode::todos); },
       detached},
      {"detached-full",
       [this, &model] { detachDemo(Harness::detachedDemoPath(model.projects().items()), DetachedMode::full); },
       detached},
      boardScene("board-1", 0, DetachedMode::mini, true),
      boardScene("board-2", 1, DetachedMode::mini, true),
      boardScene("board-3", 2, DetachedMode::todos, true),
      boardScene("board-4", 3, DetachedMode::mini, true),
      boardScene("board-5", 0, DetachedMode::full, false),
      {"mobile",
       [this, &model] {
         // Written before the demo status is shown, so the file holds the engine's snapshot from
         // before that call.
         Harness::writeMobileSnapshot(model.mobileEngine(), (prefix_ + "-mobile.json").toStdString());
         model.mobileEngine().showDemoStatus();
         showMobileDemo();
       },
       [this] { return mobileDemoWindow_.data(); }},
      {"servers",
       [this] {
         if (mobileDemoWindow_) mobileDemoWindow_->close();
         showServersDemo();
       },
       [this] { return serversDemoWindow_.data(); }},
  };
}

// Returns at once; the scenes run from timers and so need the application's event loop. The prefix
// must be set before the first of them, as file names and the JSON path are built from it.
void SnapshotHarness::runSnapshotTest(const QString& prefix) {
  prefix_ = prefix;
  scenes_ = scenes();
  QTimer::singleShot(firstSceneDelayMs, this, [this] { runScene(0); });
}

// Each scene starts the next from its timer callback, so the stack does not grow. The timers
// belong to this object and do not fire once it is gone.
void SnapshotHarness::runScene(std::size_t index) {
  if (index >= scenes_.size()) return QApplication::quit();
  scenes_[index].action();
  QTimer::singleShot(captureDelayMs, this, [this, index] {
    const Scene& scene = scenes_[index];
    // The result is not looked at: a scene without a widget leaves no file and the run goes on.
    // The prefix "out" gives "out-panel.png" for the first scene.
    Harness::snapshot(scene.view(), prefix_ + "-" + qstring(scene.name) + ".png");
    runScene(index + 1);
  });
}

// The scenes open their project's window as a user would and then choose its mode.
void SnapshotHarness::detachDemo(const std::optional<std::string>& path, DetachedMode mode) {
  // Stored even when empty, so that the view then finds no window instead of the one from an
  // earlier scene.
  detachedPath_ = path;
  auto windows = dynamic_cast<DetachedWindowManager*>(&shell_.model().detached());
  if (!path || !windows) return;
  windows->detach(*path, std::nullopt);
  windows->setMode(*path, mode);
}

// A board is a row of project windows, each in the mode its scene names.
void SnapshotHarness::boardDemo(const std::string& scene, std::size_t index, DetachedMode mode, bool running) {
  auto path = Harness::boardCandidate(shell_.model().projects().items(), index, running);
  // With only three running projects "board-4" ends here; nothing is stored under its name, and
  // its view gives null.
  if (!path) return;
  boardPaths_[scene] = *path;
  auto windows = dynamic_cast<DetachedWindowManager*>(&shell_.model().detached());
  if (!windows) return;
  windows->detach(*path, std::nullopt);
  windows->setMode(*path, mode);
}

QWidget* SnapshotHarness::detachedWindow(const std::optional<std::string>& path) const {
  auto windows = dynamic_cast<DetachedWindowManager*>(&shell_.model().detached());
  return path && windows ? windows->panel(*path) : nullptr;
}

void SnapshotHarness::showMobileDemo() {
  AppModel& model = shell_.model();
  // Null when the model's relay engine is of another type; the section is then built with that
  // null.
  auto* relay = dynamic_cast<RelayBridge*>(&model.relayEngine());
  if (mobileDemoWindow_) mobileDemoWindow_->close();
  mobileDemoWindow_ = settingsWindow(new PhoneSettingsSection(model.settings(), model.mobileEngine(), relay,
                                                              model.phoneSnapshot().macId(),
                                                              model.machines().localName(), editConfig()));
}

void SnapshotHarness::showServersDemo() {
  if (serversDemoWindow_) serversDemoWindow_->close();
  serversDemoWindow_ =
      settingsWindow(new ServerSettingsSection(shell_.model().settings(), shell_.model().remote(), editConfig()));
}

// The sections change the model's configuration as the settings window's do, without saving it.
std::function<void(const std::function<void(WayfellConfig&)>&)> SnapshotHarness::editConfig() {
  // Only the model is captured, so the function stays usable after the harness has gone, but not
  // after the model.
  AppModel& model = shell_.model();
  return [&model](const std::function<void(WayfellConfig&)>& change) {
    // The change is made on a copy and handed back in one piece, so the model never holds a
    // half-changed configuration.
    WayfellConfig config = model.settings().config();
    change(config);
    model.settings().setConfig(std::move(config));
  };
}

QWidget* SnapshotHarness::settingsWindow(QWidget* content) {
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  // Closing the window also deletes it, and the section inside goes with it.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(AppWindows::settingsTitle());
  auto* layout = new QVBoxLayout(window);
  // In the application's colour scheme, as the settings window draws the same sections.
  layout->addWidget(new Themed(content, std::nullopt, window));
  // The width is fixed before the size is adjusted, so that the height is worked out for text
  // wrapped at 520.
  window->setFixedWidth(demoWindowWidth);
  window->adjustSize();
  window->show();
  return window;
}

// To be called once, since each call connects the timer again. The first check comes after one
// full interval.
void SnapshotHarness::startEndCheck(const std::string& projectPath) {
  endPath_ = projectPath;
  endTimer_.setInterval(endCheckIntervalMs);
  connect(&endTimer_, &QTimer::timeout, this, &SnapshotHarness::checkEnd);
  endTimer_.start();
}

void SnapshotHarness::checkEnd() {
  // Each early return in this method leaves the timer running, so the conditions are tried again
  // two seconds later until they hold together in one check.
  if (!std::filesystem::exists(endPath_ + endMarker)) return;
  AppModel& model = shell_.model();
  auto project = std::find_if(model.projects().items().begin(), model.projects().items().end(),
                              [&](const ProjectItem& item) { return item.path == endPath_; });
  if (project == model.projects().items().end() || project->sessions.empty()) return;
  const SessionItem& session = project->sessions.front();
  // A session that is working or waiting for a permission is not interrupted; the check waits
  // until it has left both states.
  if (session.state == LiveState::working || session.state == LiveState::permission) return;
  // A session that already has a wrap-up gets no further taps from here.
  if (model.wrapUps().all().count(sessionKey(session))) return;
  syslog(LOG_NOTICE, "Wayfell-Test: Beenden für %s", project->name.c_str());
  // Copies, because the second tap comes later and the model's list may have changed by then,
  // which would leave `project` and `session` dangling.
  ProjectItem item = *project;
  SessionItem ending = session;
  model.wrapUps().endTapped(ending, item);
  // The model may go before the delay is over; the second tap is then dropped.
  QPointer<AppModel> target(&model);
  QTimer::singleShot(confirmingTapDelayMs, this, [target, ending, item] {
    if (target) target->wrapUps().endTapped(ending, item);
  });
  // Stopped right after the first tap, so that the next check cannot start a second ending. The
  // confirming tap has a timer of its own and still comes.
  endTimer_.stop();
}

}  // namespace murvo
