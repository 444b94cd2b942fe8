#include "Skiffwatch/App/AppDelegate.hpp"

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtMath>

#include "Skiffwatch/App/Feedback.hpp"
#include "Skiffwatch/App/PanelController.hpp"
#include "Skiffwatch/App/SnapshotHarness.hpp"
#include "Skiffwatch/App/StatusItem.hpp"
#include "Skiffwatch/App/WayfellPanel.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Sheets/ProjectsSheet.hpp"
#include "Skiffwatch/Views/Strip/FlyoutView.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

const char* const automaticUpdatesKey = "automaticUpdateChecks";
constexpr int onboardingDelayMs = 500;

bool environmentHas(const char* name) { return std::getenv(name) != nullptr; }

// Runs `work` on the next turn of the main loop, unless the delegate is gone by then.
template <class Work>
void nextTurn(QObject* delegate, Work work) {
  QTimer::singleShot(0, delegate, std::move(work));
}

std::unique_ptr<QSettings> preferences(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// Asks for one folder, starting in the home folder. The chooser belongs to the window whose button asked (the
// settings or the assistant), so it stays in front of it.
std::optional<std::string> chooseFolder() {
  QString title = QString::fromStdString(L("Projektordner wählen", "Choose a project folder"));
  QFileDialog chooser(QApplication::activeWindow(), title, QDir::homePath());
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return chooser.selectedFiles().front().toStdString();
}

}  // namespace

AppDelegate::AppDelegate(AppModelOptions options)
    : settings_(preferences(options.preferencesFile)),
      model_(std::make_unique<AppModel>(std::move(options))),
      windows_(*model_) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::installHooks() {
  QPointer<AppDelegate> self(this);
  AppModel::Hooks& hooks = model_->hooks;
  hooks.panelFrame = [self]() -> std::optional<Rect> {
    if (!self || !self->panel_) return std::nullopt;
    auto frame = self->panel_->visibleFrame();
    if (!frame) return std::nullopt;
    return Rect{frame->x(), frame->y(), frame->width(), frame->height()};
  };
  hooks.onOpenSettings = [self] {
    if (self) self->showSettings();
  };
  hooks.onShowAbout = [self] {
    if (self) self->showAbout();
  };
  hooks.onShowOnboarding = [self] {
    if (self) self->showOnboarding();
  };
  hooks.onCheckUpdates = [self] {
    if (self) self->windows_.showUpdateNote();
  };
  hooks.automaticUpdates = [self] { return self && self->settings_->value(automaticUpdatesKey, true).toBool(); };
  hooks.setAutomaticUpdates = [self](bool on) {
    if (self) self->settings_->setValue(automaticUpdatesKey, on);
  };
  hooks.onMakeKey = [self] {
    if (self && self->panel_) self->panel_->panel().makeKey();
  };
  hooks.onApplyAppearance = [self](const std::string& appearance) {
    if (self) self->appearance_.apply(appearance);
  };
  hooks.onSendFeedback = [] { sendFeedback(); };
  hooks.chooseFolder = [] { return chooseFolder(); };
}

void AppDelegate::buildPanel() {
  AppModel& model = *model_;
  // The panel's first frame does not wait for the rows below it.
  ProjectsSheet::holdBackRowsOfNextSheet(PanelController::firstFrame(*settings_).toRect().size());
  panel_ = std::make_unique<PanelController>(model, *settings_, new RootView(model.parts()),
                                             [&model] { return new Themed(new FlyoutView(model.parts())); });
  windows_.setPanel(&panel_->panel());
}

void AppDelegate::buildStatusItem() {
  StatusItem::Actions actions;
  actions.showAbout = [this] { showAbout(); };
  actions.checkForUpdates = [this] { windows_.showUpdateNote(); };
  actions.sendFeedback = [this] { model_->hooks.onSendFeedback(); };
  actions.showOnboarding = [this] { showOnboarding(); };
  actions.togglePanel = [this] {
    if (panel_->onScreen()) panel_->togglePanel();
    else showPanelWithKeyboard();
  };
  actions.showSettings = [this] { showSettings(); };
  actions.quit = [] { QApplication::quit(); };
  statusItem_ = std::make_unique<StatusItem>(*model_, std::move(actions));
  // Without a tray the menu stays reachable from a button in the panel's toolbar. Asking the desktop for its tray
  // takes a few bus and display round trips, which the panel's first frame does not wait for.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    model_->offerMenuInPanel([this](const Rect& anchor) { showMenu(anchor); });
}

void AppDelegate::showMenu(const Rect& anchor) {
  // Below the button; the menu moves itself above it where the screen ends.
  statusItem_->menu().popup(QPoint(static_cast<int>(anchor.x), static_cast<int>(anchor.y + anchor.height)));
}

void AppDelegate::launch() {
  installHooks();
  model_->settings().applyAppearance();
  buildPanel();
  QPointer<AppDelegate> self(this);
  if (!model_->settings().config().onboardingDone && !environmentHas("WAYFELL_SNAPSHOT"))
    QTimer::singleShot(onboardingDelayMs, this, [self] {
      if (self) self->showOnboarding();
    });
  panel_->showPanel();
  panel_->applyMode(false);
  // The panel's first frame does not wait for the tray item.
  nextTurn(this, [this] { buildStatusItem(); });
  subscribe();
  if (const char* end = std::getenv("WAYFELL_TEST_END")) {
    if (!harness_) harness_ = std::make_unique<SnapshotHarness>(*this);
    harness_->startEndCheck(end);
  }
  if (auto size = PanelController::snapshotSize()) panel_->resizeKeepingTopLeft(*size);
  if (const char* prefix = std::getenv("WAYFELL_SNAPSHOT")) {
    if (!harness_) harness_ = std::make_unique<SnapshotHarness>(*this);
    harness_->runSnapshotTest(prefix);
    return;
  }
  if (model_->settings().config().projectRoots.empty() || !model_->settings().integrationInstalled()) showSettings();
}

void AppDelegate::reopen() { showPanelWithKeyboard(); }

// The panel the user asked for from the keyboard (a later start, the tray's entry) takes the keys at once.
void AppDelegate::showPanelWithKeyboard() {
  panel_->showPanel();
  panel_->panel().makeKey();
  if (auto* root = qobject_cast<RootView*>(panel_->panel().content())) root->takeKeyboard();
}

void AppDelegate::updateStatusItem() {
  if (statusItem_) statusItem_->update();
}

void AppDelegate::subscribe() {
  using Value = AppModel::Value;
  auto fitAndFlyout = [this] {
    panel_->fitNarrowHeight();
    panel_->updateFlyout();
  };
  connect(&model_->context(), &ModelContext::changed, this, [this, fitAndFlyout](Value value) {
    switch (value) {
      case Value::mode:
        nextTurn(this, [this] { panel_->applyMode(true); });
        break;
      case Value::toast:
        nextTurn(this, [this] { panel_->updateStripToast(); });
        break;
      case Value::items:
        nextTurn(this, fitAndFlyout);
        updateStatusItem();
        break;
      case Value::onlyActive:
      case Value::wrapUps:
        nextTurn(this, fitAndFlyout);
        break;
      case Value::flyout:
        nextTurn(this, [this] { panel_->updateFlyout(); });
        break;
      case Value::config:
        updateStatusItem();
        break;
      case Value::language:
        updateStatusItem();
        windows_.retranslate();
        break;
      case Value::usage:
        updateStatusItem();
        break;
      default:
        break;
    }
  });
  // Every subscription but the mode's settles once with the values current now.
  nextTurn(this, fitAndFlyout);
  nextTurn(this, [this] { panel_->updateFlyout(); });
  updateStatusItem();
  nextTurn(this, [this] { updateStatusItem(); });
}

}  // namespace murvo
