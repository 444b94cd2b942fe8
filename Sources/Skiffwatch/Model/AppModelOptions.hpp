#pragma once
// How the application's model is put together: its clock, log, preferences and the neighbours it owns. Only
// the code that makes a model (the application's start-up, the developer tool, tests) needs this header, and
// with it the server hub's links and set-up.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "Platform/Screens.hpp"
#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/ModelReads.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Model/Services.hpp"

namespace murvo {

// Everything has a default for the real application.
struct AppModelOptions {
  std::function<Instant()> clock;                      // the tick's and every rule's "now"; default: the system clock
  std::function<void(const std::string&)> log;         // one diagnostic line; default: the system log
  QString preferencesFile;                             // empty: the application's own preferences
  std::optional<std::filesystem::path> bundledHelper;  // the helper program found for the application
  bool startTimers = true;                             // the 1.5-second tick and the delayed first index run
  std::future<FastData> firstRead;  // the first fast read, begun before the model was made; none: made by the model
  std::unique_ptr<Notifier> notifier;
  std::unique_ptr<PhoneEngine> mobile;
  std::unique_ptr<PhoneEngine> relay;
  std::unique_ptr<DetachedWindows> detached;
  std::unique_ptr<TerminalController> terminal;  // none: no terminal backend, so no terminal details
  std::unique_ptr<Screens> screens;              // none: no displays
  RemoteHub::Options remote;                     // the server hub's links and set-up; its clock and log default
                                                 // to the model's
};

}  // namespace murvo
