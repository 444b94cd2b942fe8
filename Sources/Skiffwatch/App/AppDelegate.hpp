#pragma once
// The application's start and its wiring: the one model with the hooks it calls back through, the floating
// panel, the tray item, the kept windows, the subscriptions to the model's values, and the developer
// harness when its environment variables ask for it.
#include <memory>

#include <QObject>
#include <QSettings>

#include "Skiffwatch/App/AppShell.hpp"
#include "Skiffwatch/App/AppWindows.hpp"
#include "Skiffwatch/App/Appearance.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

class QTimer;

namespace murvo {

class AppModel;
class PanelController;
class SnapshotHarness;
class StatusItem;
struct AppModelOptions;

class AppDelegate : public QObject, public AppShell {
  Q_OBJECT

 public:
  // The delegate's preferences live in the model's preferences file (the application's own when it is empty).
  explicit AppDelegate(AppModelOptions options);
  ~AppDelegate() override;

  // The launch sequence: hooks, appearance, panel and tray, first windows, subscriptions, harness.
  void launch();
  // A later start of the application: the panel comes to the front.
  void reopen();

  void showSettings() { windows_.showSettings(); }
  void showOnboarding() { windows_.showOnboarding(); }
  void showAbout() { windows_.showAbout(); }

  AppModel& model() override { return *model_; }
  PanelController& panel() override { return *panel_; }
  AppWindows& windows() override { return windows_; }

 private:
  void installHooks();
  void buildPanel();
  void buildStatusItem();
  void subscribe();
  void updateStatusItem();
  void showMenu(const Rect& anchor);
  void showPanelWithKeyboard();

  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<AppModel> model_;
  AppearanceSwitch appearance_;
  AppWindows windows_;
  std::unique_ptr<PanelController> panel_;
  std::unique_ptr<StatusItem> statusItem_;
  std::unique_ptr<SnapshotHarness> harness_;
};

}  // namespace murvo
