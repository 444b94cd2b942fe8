#pragma once
// The developer harness. With WAYFELL_SNAPSHOT it walks 22 fixed scenes (panel tabs, the strip, the kept
// windows, detached and board windows, the phone and server settings), draws each into "<prefix>-<scene>.png",
// writes the phone snapshot to "<prefix>-mobile.json", and quits. With WAYFELL_TEST_END it starts the
// documented end of that project's waiting session once the file ".wayfell-end-now" appears in its folder.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"
#include "WayfellCore/Config.hpp"

class QWidget;

namespace murvo {

class AppShell;

namespace Harness {

// The first project with a running session, else the first project.
const ProjectItem* demoCard(const std::vector<ProjectItem>& items);
// Among the running projects the one with the most todos (the earlier on equal counts), else the first project.
std::optional<std::string> detachedDemoPath(const std::vector<ProjectItem>& items);
// The `index`-th project with (or without) running sessions.
std::optional<std::string> boardCandidate(const std::vector<ProjectItem>& items, std::size_t index, bool running);
// Draws `view` on its window colour into a PNG file; false (and no file) when anything fails.
bool snapshot(QWidget* view, const QString& path);
// The largest shown window wider than 150 that is none of `excluded`; the first on equal areas.
QWidget* largestOtherWindow(const std::vector<const QWidget*>& excluded);
// Writes the phone snapshot that `engine` gives to `path`; false (and no file) when it gives none.
bool writeMobileSnapshot(const PhoneEngine& engine, const std::string& path);

}  // namespace Harness

class SnapshotHarness : public QObject {
  Q_OBJECT

 public:
  explicit SnapshotHarness(AppShell& shell);
  ~SnapshotHarness() override;

  // Starts the scenes 3 seconds from now; the run ends by quitting the application.
  void runSnapshotTest(const QString& prefix);
  // Looks for the end marker of `projectPath` every 2 seconds until the end was requested once.
  void startEndCheck(const std::string& projectPath);
  // The phone's and the servers' settings sections, each in a settings window of its own (replacing the last).
  void showMobileDemo();
  void showServersDemo();
  QWidget* mobileDemoWindow() const { return mobileDemoWindow_; }
  QWidget* serversDemoWindow() const { return serversDemoWindow_; }

 private:
  struct Scene {
    std::string name;
    std::function<void()> action;
    std::function<QWidget*()> view;
  };
  std::vector<Scene> scenes();
  void runScene(std::size_t index);
  void checkEnd();
  void detachDemo(const std::optional<std::string>& path, DetachedMode mode);
  void boardDemo(const std::string& scene, std::size_t index, DetachedMode mode, bool running);
  QWidget* detachedWindow(const std::optional<std::string>& path) const;
  std::function<void(const std::function<void(WayfellConfig&)>&)> editConfig();
  // A settings window that shows `content` alone.
  QWidget* settingsWindow(QWidget* content);

  AppShell& shell_;
  QString prefix_;
  std::vector<Scene> scenes_;
  std::map<std::string, std::string> boardPaths_;
  std::optional<std::string> detachedPath_;
  QPointer<QWidget> mobileDemoWindow_;
  QPointer<QWidget> serversDemoWindow_;
  std::string endPath_;
  QTimer endTimer_;
};

}  // namespace murvo
