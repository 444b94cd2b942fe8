#pragma once
// The sessions' terminal windows as a whole: the displays and which of them take part, the windows spread over
// them by project name and clear of the panel (again on their own shortly after the set of terminals changed),
// and the idle windows found by the terminals tab, closed on request.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTimer>

#include "Platform/Screens.hpp"
#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

class Arrangement {
 public:
  // What the arrangement works with; each is set by the model that owns it.
  struct Hands {
    // Stores the chosen displays' keys in the configuration and saves it.
    std::function<void(std::vector<std::string> keys)> keepSelection;
    // The device of the local tab that shows the session.
    std::function<std::optional<std::string>(const SessionItem& session)> localTTY;
    // Where the panel is on the desktop, so that no window covers it.
    std::function<std::optional<Rect>()> panelFrame;
    std::function<Screens*()> screens;  // none: no displays
  };

  Arrangement(ModelContext& context, Hands hands);
  Arrangement(const Arrangement&) = delete;
  Arrangement& operator=(const Arrangement&) = delete;

  const std::vector<ScreenInfo>& screens() const { return screens_; }
  const std::set<std::string>& selection() const { return selection_; }
  const std::vector<TerminalController::IdleWindow>& idleWindows() const { return idleWindows_; }
  // The local sessions' terminals, the windows an arrangement spreads.
  int terminalCount() const;
  // Where the arrangement announces what it publishes.
  ModelContext& context() const { return context_; }

  // Reads the connected displays again and takes the configured ones among them (else the default one).
  void refreshScreens();
  // Takes a display in or out of the arrangement and stores the choice.
  void toggleScreen(const std::string& key);
  // The idle windows as the terminals were last read, announced as `idleWindowIds`.
  void setIdleWindows(std::vector<TerminalController::IdleWindow> windows);

  // Spreads the sessions' windows over the chosen displays; `quiet` reports only failures.
  void arrange(bool quiet);
  // Arranges the windows again shortly after the set of the sessions' terminals changed, when that is wanted.
  void checkAutoArrange();
  // Closes those of `asked` (the idle windows as the user was asked about them) that are still idle and hold no
  // session's terminal.
  void closeIdleWindows(const std::vector<TerminalController::IdleWindow>& asked);

 private:
  // The local terminal devices of all sessions.
  std::set<std::string> sessionTerminals() const;
  void closedIdleWindows(std::size_t count);

  ModelContext& context_;
  Hands hands_;
  std::vector<ScreenInfo> screens_;
  std::set<std::string> selection_;
  std::vector<TerminalController::IdleWindow> idleWindows_;
  std::optional<std::set<std::string>> knownTtys_;
  QTimer autoArrange_;
};

}  // namespace murvo
