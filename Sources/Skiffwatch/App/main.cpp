// The desktop application: moves a former data folder, lets one instance run per user, copies the former
// application's preferences once, and launches the delegate before the event loop runs.
#include <malloc.h>
#include <syslog.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

#include <QApplication>

#include "Platform/DBusNotifier.hpp"
#include "Platform/IdleTime.hpp"
#include "Platform/LogindInhibitor.hpp"
#include "Platform/QtScreens.hpp"
#include "Platform/TmuxTerminal.hpp"
#include "Platform/WindowHints.hpp"
#include "Skiffwatch/App/AppDelegate.hpp"
#include "Skiffwatch/App/BuiltHelper.hpp"
#include "Skiffwatch/App/HelperLocation.hpp"
#include "Skiffwatch/App/SingleInstance.hpp"
#include "Skiffwatch/App/Startup.hpp"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Skiffwatch/Model/CloudBridge.hpp"
#include "Skiffwatch/Model/ModelReads.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/Controls/ItemViewAccessibility.hpp"
#include "Skiffwatch/Views/Controls/ScrollAreaAccessibility.hpp"
#include "Skiffwatch/Views/Controls/TextAccessibility.hpp"
#include "Skiffwatch/Views/Controls/WindowAccessibility.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;

namespace {

// Somewhat more than the main thread allocates until the panel is first on screen: about 1.5 MB with 50 sessions, 2 MB
// with 200.
constexpr std::size_t startHeapBytes = 3 << 20;

AppModelOptions modelOptions(std::future<FastData> firstRead) {
  AppModelOptions options;
  options.firstRead = std::move(firstRead);
  options.bundledHelper = HelperLocation::find(QCoreApplication::applicationDirPath().toStdString(), builtHelper());
  TmuxTerminal::Options terminal;
  terminal.emulator = TmuxTerminal::emulatorFor(WayfellConfig::load().terminalApp);
  options.terminal = std::make_unique<TmuxTerminal>(std::move(terminal));
  options.screens = std::make_unique<QtScreens>();
  options.notifier = std::make_unique<DBusNotifier>();
  DetachedWindowManager::Options detached = DetachedWindowManager::applicationOptions();
  detached.onShown = [](QWidget& window) { floatOnAllDesktops(window.windowHandle()); };
  options.detached = std::make_unique<DetachedWindowManager>(std::move(detached));
  CloudBridge::Options phone;
  phone.keepAwake = std::make_unique<LogindInhibitor>(&QDBusConnection::systemBus, [](const std::string& problem) {
    syslog(LOG_NOTICE, "dunmerrow Murvo \u2013 %s", problem.c_str());
  });
  phone.idleSeconds = IdleTime::seconds;
  options.mobile = std::make_unique<CloudBridge>(std::move(phone));
  RelayBridge::Options relay;
  relay.idleSeconds = IdleTime::seconds;
  options.relay = std::make_unique<RelayBridge>(std::move(relay));
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // The C library gives each thread that allocates a memory pool of its own (up to eight per processor), and a pool
  // keeps what it once held. Two pools in all, shared by the threads, save about 1 MB with 200 sessions, and more on
  // machines whose many processors each run an index reader.
  mallopt(M_ARENA_MAX, 2);
  Startup::mapHeapForStart(startHeapBytes);
  std::signal(SIGPIPE, SIG_IGN);
  Startup::openSystemLog();
  if (auto moved = Paths::migrateDataDir()) syslog(LOG_NOTICE, "dunmerrow Murvo \u2013 %s", moved->c_str());
  // The records are read while Qt connects to the display.
  std::future<FastData> firstRead = startFirstFastRead();
  Startup::chooseWindowSystem();
  Startup::nameApplication();
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  installScrollAreaAccessibility();
  installItemViewAccessibility();
  installTextAccessibility();
  installWindowAccessibility();
  installToolButtonAccessibility();
  // A snapshot run is a throw-away instance of its own: it neither shows another's panel nor takes the lock.
  bool snapshotRun = std::getenv("WAYFELL_SNAPSHOT") != nullptr;
  SingleInstance instance;
  SingleInstance::Claim claim = snapshotRun ? SingleInstance::Claim::unavailable : instance.claim();
  if (claim == SingleInstance::Claim::taken) {
    // However long the running instance takes to answer, this start ends: two would both act on every file.
    if (!SingleInstance::askRunningInstanceToShow())
      syslog(LOG_NOTICE, "dunmerrow Murvo \u2013 %s",
             L("läuft bereits (das Panel ließ sich nicht zeigen)", "is already running (its panel could not be shown)")
                 .c_str());
    return 0;
  }
  if (claim == SingleInstance::Claim::foreign) {
    // Obeying it would let another user end every start of this one.
    std::string lock = SingleInstance::lockPath().toStdString();
    syslog(LOG_NOTICE, "dunmerrow Murvo \u2013 %s",
           L("Einzelinstanz: " + lock + " gehört einem anderen Benutzer – läuft ohne Sperre",
             "single instance: " + lock + " belongs to another user – running without the lock")
               .c_str());
  }
  if (!snapshotRun && claim == SingleInstance::Claim::unavailable)
    syslog(LOG_NOTICE, "dunmerrow Murvo \u2013 %s",
           L("Einzelinstanz: Sperrdatei nicht verfügbar", "single instance: lock file not available").c_str());
  std::array<std::jthread, 2> warmingUp = Startup::warmUp();
  Startup::protectPreferences(QSettings().fileName());
  {
    QSettings current;
    QSettings legacy = Startup::legacyDefaults();
    Startup::migrateLegacyDefaults(current, legacy);
  }
  AppDelegate delegate(modelOptions(std::move(firstRead)));
  if (claim == SingleInstance::Claim::ours && !instance.listen([&delegate] { delegate.reopen(); }))
    syslog(LOG_NOTICE, "dunmerrow Murvo \u2013 %s",
           L("Einzelinstanz: Socket nicht verfügbar", "single instance: socket not available").c_str());
  // The panel is on screen before the event loop starts: Qt's loop first connects its accessibility bridge to the
  // session bus, which need not hold up the first frame.
  delegate.launch();
  return application.exec();
}
