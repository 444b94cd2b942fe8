#pragma once
// The rules the tick runs on the sessions by itself: new alerts handed to the desktop's notifications and the
// phones, the status command typed into a project's session that settled without a status, and each local
// session's state as a marked prefix of its terminal tab's title.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Skiffwatch/Model/Alerts.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

class Automation {
 public:
  // What the rules work with; each is set by the model that owns them.
  struct Hands {
    std::function<bool()> titleControlInstalled;
    std::function<Notifier&()> notifier;
    // The phone links: the private cloud store's and the relay's.
    std::function<PhoneEngine&()> cloud;
    std::function<PhoneEngine&()> relay;
  };

  Automation(ModelContext& context, Hands hands);

  // Starts the desktop's notifications when they are switched on; a snapshot run stays quiet.
  void startNotifications();
  // Raises the alerts that came up since the last check; the first check only learns what holds already.
  void checkNotifications();

  // Learns which sessions have worked, from every list of projects the model makes (from the hooks' records and
  // Claude Code's registry), so that a short turn between two requests for a status is not missed.
  void noteWorkingSessions();
  // Asks a project without a status for one, through a session that worked and then waited two minutes.
  void checkAutoStatus();
  // Every idle session (waiting or ended, with a terminal) of each project that has no status yet.
  std::vector<std::pair<ProjectItem, SessionItem>> sessionsWithoutStatus() const;
  // Types the status command into all of them and tells in a toast how many took it.
  void requestStatusFromAll();
  // Sessions that were asked for a status (also by the phone) are not asked again automatically.
  void markStatusRequested(const std::string& sessionId) { statusRequested_.insert(sessionId); }

  // Writes the state prefixes into the titles of the local sessions' tabs that need them, and takes back the ones
  // it wrote into tabs that need them no more.
  void syncTerminalTitles();

 private:
  bool notifying() const;

  ModelContext& context_;
  Hands hands_;
  AlertMemory alerts_;
  bool notificationsAllowed_;  // not a snapshot run, which stays quiet
  bool notifierActive_ = false;
  std::set<std::string> seenWorking_;
  std::set<std::string> statusRequested_;
  bool titlesDisabledByError_ = false;
  bool titleSyncRunning_ = false;
  std::set<std::string> markedTabs_;  // the devices of the tabs that the title passes marked
};

}  // namespace murvo
