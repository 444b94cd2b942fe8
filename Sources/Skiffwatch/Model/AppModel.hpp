#pragma once
// The application's one model: everything the panel, the tray, detached windows and the phone engines
// show, kept current by a 1.5-second tick on the main thread. Views read its published values and call
// its operations; `changed` names each published value that was assigned. File reads, git, the index
// pass and terminal reads run on named serial queues and come back through queued calls.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QTimer>

#include "Base/SerialQueue.hpp"
#include "Platform/Screens.hpp"
#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/Arrangement.hpp"
#include "Skiffwatch/Model/Automation.hpp"
#include "Skiffwatch/Model/ModelAdvisor.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelReads.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectListState.hpp"
#include "Skiffwatch/Model/ProjectWork.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/Todos.hpp"
#include "WayfellCore/TranscriptIndex.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {

struct AppModelOptions;
class RemoteHub;

class AppModel : public QObject {
  Q_OBJECT

  // Declared first: the parts below hold the context, and the public references into the panel's state are bound
  // to it.
  std::function<Instant()> clock_;
  std::function<void(const std::string&)> log_;
  ModelContext context_;
  PanelState panel_;

 public:
  // The published values; `changed` carries the one that was assigned.
  using Value = ModelValue;

  using Clock = std::function<Instant()>;

  // How the model is put together (AppModelOptions.hpp).
  using Options = AppModelOptions;

  // The delegate's hooks into the model; each default does what the model needs without a delegate.
  struct Hooks {
    std::function<std::optional<Rect>()> panelFrame = [] { return std::optional<Rect>(); };
    std::function<void()> onMakeKey = [] {};
    std::function<void()> onOpenSettings = [] {};
    std::function<void()> onShowAbout = [] {};
    std::function<void()> onQuit;  // default: quit the application
    std::function<void()> onShowOnboarding = [] {};
    std::function<void()> onCheckUpdates = [] {};
    std::function<bool()> automaticUpdates = [] { return false; };
    std::function<void(bool)> setAutomaticUpdates = [](bool) {};
    std::function<void(const std::string& appearance)> onApplyAppearance = [](const std::string&) {};
    std::function<void()> onSendFeedback = [] {};
    // Opens the application's menu below or beside `anchor` (desktop coordinates, y down); unset while the
    // desktop's tray offers the menu, so the panel shows no menu button of its own.
    std::function<void(const Rect& anchor)> onShowMenu;
    // Asks the user for one folder (after bringing the application to the front); none when cancelled.
    std::function<std::optional<std::string>()> chooseFolder = [] { return std::optional<std::string>(); };
  };

  explicit AppModel(Options options, QObject* parent = nullptr);
  ~AppModel() override;

  Hooks hooks;

  // ---- Published values ----
  bool showAll() const { return panel_.showAll(); }
  PanelMode mode() const { return panel_.mode(); }
  Sheet sheet() const { return panel_.sheet(); }
  bool onlyActive() const { return panel_.onlyActive(); }
  bool pausedOpen() const { return panel_.pausedOpen(); }
  const std::optional<Expansion>& expansion() const { return panel_.expansion(); }
  const std::set<std::string>& expandedTexts() const { return panel_.expandedTexts(); }
  const std::optional<std::string>& replyOpen() const { return panel_.replyOpen(); }
  const std::shared_ptr<const TranscriptIndexData>& index() const { return index_; }
  std::optional<double> indexProgress() const { return indexProgress_; }
  const std::vector<UsagePoint>& usageHistory() const { return usageHistory_; }
  Instant calendarMonth() const { return panel_.calendarMonth(); }
  const std::string& calendarDay() const { return panel_.calendarDay(); }
  const std::set<std::string>& collapsedCards() const { return panel_.collapsedCards(); }
  const std::optional<std::string>& machineFilter() const { return panel_.machineFilter(); }
  bool searchVisible() const { return panel_.searchVisible(); }
  const std::string& searchQuery() const { return panel_.searchQuery(); }
  const std::vector<WayfellEvent>& events() const { return events_; }
  const std::map<std::string, TerminalWindowInfo>& windows() const { return windows_; }
  const std::map<std::string, std::string>& lastActions() const { return lastActions_; }
  const std::optional<std::string>& flyout() const { return panel_.flyout(); }
  const std::optional<std::string>& toast() const { return panel_.toast(); }
  const WayfellConfig& config() const { return config_; }
  bool integrationInstalled() const { return integrationInstalled_; }
  bool statusLineInstalled() const { return statusLineInstalled_; }
  bool titleControlInstalled() const { return titleControlInstalled_; }
  const std::optional<UsageSnapshot>& usage() const { return usage_; }
  bool dockedLeft() const { return panel_.dockedLeft(); }
  // Why the last configuration save failed; none once a save succeeded.
  const std::optional<std::string>& configSaveProblem() const { return configSaveProblem_; }
  // No notification service on the session bus takes the desktop notifications.
  bool notificationServiceMissing() const { return notificationServiceMissing_; }
  // Where the configuration file found at start went when it could not be read (the model started on defaults).
  const std::optional<std::filesystem::path>& unreadableConfigCopy() const { return unreadableConfigCopy_; }

  // ---- Assignments the views and rules make; each publishes, some do more ----
  void setMode(PanelMode mode);                               // stores "panelMode", clears the flyout
  void setSheet(Sheet sheet);                                 // starts the tab's loaders
  void setShowAll(bool showAll);                              // rebuilds at once
  void setOnlyActive(bool onlyActive);                        // stores "onlyActive"; the next rebuild applies it
  void setPausedOpen(bool open);                              // stores "pausedCollapsed"
  void setCollapsedCards(std::set<std::string> ids);          // stores "collapsedCards"
  void setMachineFilter(std::optional<std::string> machine);  // stores or removes "machineFilter"
  void setExpansion(std::optional<Expansion> expansion);
  void setExpandedTexts(std::set<std::string> ids);
  void setReplyOpen(std::optional<std::string> id);
  void setCalendarMonth(Instant month);
  void setCalendarDay(std::string dayKey);
  void setSearchVisible(bool visible);
  void setSearchQuery(std::string query);
  void setFlyout(std::optional<std::string> id);
  // Publishes only; saving is the configuration save's job. A new language is put in force at once and announced
  // after the configuration, with the displays' names in it.
  void setConfig(WayfellConfig config);
  void setDockedLeft(bool left);
  // Shows a short message for 4 seconds.
  void showToast(std::string text);

  // The hovered tile and whether the pointer rests on the flyout (set by the narrow strip's views).
  Rect& flyoutAnchor = panel_.flyoutAnchor;
  bool& flyoutHovered = panel_.flyoutHovered;

  // ---- Construction and the tick ----
  // One step of the heartbeat: reads the fast data in the background, then runs the tick's steps.
  void tick();
  // Re-reads the running sessions, live records and statuses in the background, then merges usage,
  // advances wrap-ups and rebuilds the list.
  void refreshFast();
  // Starts a background slow refresh unless one runs.
  void refreshSlow();
  int tickCount() const { return tickCount_; }
  // The model's clock, which the views' time windows follow too.
  Instant now() const { return clock_(); }
  // True while any background read of the model is under way (for tests and the developer tool).
  bool hasPendingWork() const { return pendingWork_ > 0 || projectList_.busy() || session_->hasPendingWork(); }

  // ---- Loaders ----
  void reloadEvents();
  void reloadUsageHistory();
  void runIndex();
  void refreshTerminalDetails();

  // ---- Small operations of the panel ----
  void openWide(const std::optional<std::string>& projectId, std::optional<ExpansionTab> tab);
  void scheduleFlyoutHide();
  // The pointer came back to a tile or the flyout: a pending hide does not happen.
  void cancelFlyoutHide();
  void toggleText(const std::string& id);
  std::vector<std::string> doneEntries(const std::string& path, const std::string& dayKey) const;
  void openSearch();
  void toggleCollapsed(const std::string& id);
  void toggleExpansion(const std::string& id, ExpansionTab tab);

  // ---- Derived texts and display selection ----
  // The model's "now" (the injected clock in tests).
  Instant currentTime() const { return now(); }
  std::vector<UsageLimit> visibleUsage() const;
  // Makes the application light, dark or follow the system, as the configuration says.
  void applyAppearance() { hooks.onApplyAppearance(config_.appearance); }
  // Opens a prepared feedback mail in the user's mail program.
  void sendFeedback() { hooks.onSendFeedback(); }

  // ---- Parts the views show ----
  Arrangement& arrangement() { return arrangement_; }
  const Arrangement& arrangement() const { return arrangement_; }
  ModelAdvisor& advisor() { return advisor_; }
  const ModelAdvisor& advisor() const { return advisor_; }
  WrapUpEngine& wrapUps() { return wrapUpEngine_; }
  const WrapUpEngine& wrapUps() const { return wrapUpEngine_; }
  Automation& automation() { return automation_; }
  const Automation& automation() const { return automation_; }
  ProjectWork& projects() { return projects_; }
  const ProjectWork& projects() const { return projects_; }

  // ---- Neighbours ----
  PhoneEngine& mobileEngine() { return *mobile_; }
  PhoneEngine& relayEngine() { return *relay_; }
  DetachedWindows& detached() { return *detached_; }
  const DetachedWindows& detached() const { return *detached_; }
  RemoteHub& remote() { return *remote_; }
  const RemoteHub& remote() const { return *remote_; }
  TerminalController* terminal() { return session_->terminal(); }

  // ---- Typing into sessions, focus and terminal problems: session control's (see there) ----
  using Typed = SessionControl::Typed;
  using Outcome = SessionControl::Outcome;

  static std::string terminalProblem(const TerminalError& error) { return SessionControl::terminalProblem(error); }
  std::optional<std::string> type(const std::string& text, const std::string& sessionId, const std::string& tty,
                                  const std::optional<std::string>& server, Typed done = {}) {
    return session_->type(text, sessionId, tty, server, std::move(done));
  }
  void focus(const SessionItem& session) { session_->focus(session); }
  void attachTab(const ServerConfig& server, const std::string& tmuxSession) {
    session_->attachTab(server, tmuxSession);
  }
  std::optional<std::string> localTTY(const SessionItem& session) const { return session_->localTTY(session); }
  bool sendReply(const std::string& text, const SessionItem& session, const ProjectItem& project, Outcome done = {}) {
    return session_->sendReply(text, session, project, std::move(done));
  }
  const std::optional<std::pair<std::string, Instant>>& remoteProblem() const { return session_->remoteProblem(); }
  std::string terminalProblemText() const { return session_->terminalProblemText(); }

  // ---- Starting and resuming sessions ----
  bool resume(const std::string& path, const std::optional<std::string>& profileId = std::nullopt, Outcome done = {}) {
    return session_->resume(path, profileId, std::move(done));
  }
  bool newSession(const std::string& path, const std::optional<std::string>& profileId = std::nullopt,
                  Outcome done = {}) {
    return session_->newSession(path, profileId, std::move(done));
  }
  std::optional<StartProfile> profileWithId(const std::string& id) const { return session_->profileWithId(id); }
  std::optional<StartProfile> profileFor(const std::string& path) const { return session_->profileFor(path); }

  // ---- Projects that may be started and their profiles ----
  void setProjectProfile(const std::optional<std::string>& profileId, const std::string& path);
  // Saves the configuration and applies what follows from it: language, skills, lists and the phone links.
  void saveConfig();

  // ---- Documented wrap-up and ending sessions ----
  // The phone's end: documented, or at once; true when it started or is under way.
  bool endRemotely(const std::string& sessionId, bool immediately, Outcome done = {});

  // ---- Session automation: run from the tick and the fast refresh; their rules live in their own units ----
  // A state prefix joined to what a tab showed before, without an earlier prefix of this program.
  static std::string composeTitle(const std::string& prefix, const std::string& current);

  // ---- Settings and the integration; the installer's texts come back for the caller to show ----
  void setUsageLimit(const std::string& key, bool visible);
  void addRootViaPanel();
  void removeRoot(const std::string& root);
  std::string installIntegration();
  // Removes the integration, then takes over the configuration and flags as the uninstaller left them.
  std::string removeIntegration();
  // The setup assistant's sequence: the integration with the helper first, then the status line (only over an
  // installed helper) and the title switch when asked for; each step's lines, joined by line feeds.
  std::string setUpIntegration(bool withStatusLine, bool withTitles);
  // The helper program is installed in the data directory.
  bool helperInstalled() const;
  std::string setStatusLine(bool on);
  std::string setTitleControl(bool on);
  // Whether the terminal (tmux) can be driven, told through `done`; there is nothing to ask the user for.
  void requestTerminalAccess(Outcome done);
  void setLaunchAtLogin(bool on);
  // The application is registered to start at login (its autostart entry exists).
  bool launchesAtLogin() const;

 signals:
  void changed(murvo::AppModel::Value value);

 private:
  void log(const std::string& line) const;
  // Saves the configuration; a failure is logged and shown once as a toast.
  bool saveConfigFile();
  // Publishes the configuration and the integration's flags as the installer left them.
  void reloadConfigAfterInstaller();
  // The helper program the integration installs: the one found beside the application, else the installed one.
  std::optional<std::filesystem::path> helperSource() const;
  static std::string helperMissingText();
  std::optional<std::string> typeCommand(const std::string& command, const SessionItem& session, Typed done = {}) {
    return session_->typeCommand(command, session, std::move(done));
  }
  void publish(Value value) { context_.publish(value); }
  template <class T>
  void publishIfChanged(T& field, T value, Value which) {
    if (field == value) return;
    field = std::move(value);
    publish(which);
  }
  // The bodies of these two are in AppModel.inc, for the model's own units.
  template <class Work, class Apply, class Failed>
  void background(SerialQueue& queue, Work work, Apply apply, Failed failed);
  // Session control's `onTerminal`, with the model handed to `apply(AppModel&, Result)`.
  template <class Call, class Apply>
  void onTerminal(Call call, Apply apply, SerialQueue::Place place = SerialQueue::Place::ahead);
  void followSessionProcesses() { session_->followProcesses(sessions_); }

  void construct(Options& options);
  // Reads the configuration; one that cannot be read is kept aside and the defaults are taken.
  void loadConfig();
  void refreshIntegrationState(const Options& options);
  void applyFast(FastData& data);
  // The fast refresh's steps after its reads: usage merge, wrap-ups, rebuild.
  void finishFastRefresh();
  void runTickSteps(int n, FastData data);
  void refreshUsage();
  // The project list's hold on the model's reads, settings and filters.
  ProjectListState::Hands projectListHands();
  ProjectWork::Hands projectWorkHands();
  void applySlow(SlowData data);

  TerminalController* liveTerminal(std::string* problem = nullptr) { return session_->live(problem); }
  // What all parts share: the clock, the log, the toast, the configuration, the list, typing and the terminal.
  void fillContext();
  // Runs work on one of the model's queues, counted as pending until its end is handed back.
  RunInBackground onQueue(std::unique_ptr<SerialQueue> AppModel::*queue);
  // What each part needs of the model beyond the shared context.
  SessionControl::Hands sessionHands();
  WrapUpEngine::Hands wrapUpHands();
  WrapUpEngine::Probe probe(const WrapUp& wrapUp) const;
  // Closes the tab of an ended session a moment later, once its shell took it back: tries again while it is busy,
  // until `giveUp`.
  void closeTabOnceIdle(const std::string& tty, std::chrono::steady_clock::time_point giveUp);
  Automation::Hands automationHands();
  ModelAdvisor::Hands advisorHands();
  Arrangement::Hands arrangementHands();
  TerminalAccess terminalAccess();
  bool endNow(const ProjectItem& project, const SessionItem& session);
  // The session's Claude Code still runs under its process id: the registry lists it there, the program is
  // Claude Code, and the process is no younger than the session (a reused id never is).
  bool ownsProcess(const SessionItem& session) const;

  // Published values.
  ProjectListState projectList_{context_, projectListHands()};
  ProjectWork projects_{context_, projectList_, projectWorkHands()};
  std::shared_ptr<const TranscriptIndexData> index_;
  std::optional<double> indexProgress_;
  std::vector<UsagePoint> usageHistory_;
  std::vector<WayfellEvent> events_;
  std::map<std::string, TerminalWindowInfo> windows_;
  std::map<std::string, std::string> lastActions_;
  WrapUpEngine wrapUpEngine_{context_, wrapUpHands()};
  WayfellConfig config_;
  bool integrationInstalled_ = false;
  bool statusLineInstalled_ = false;
  bool titleControlInstalled_ = false;
  std::optional<UsageSnapshot> usage_;
  std::optional<std::string> configSaveProblem_;
  bool notificationServiceMissing_ = false;
  std::optional<std::filesystem::path> unreadableConfigCopy_;

  // Owned neighbours, made in this order.
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<PhoneEngine> mobile_;
  std::unique_ptr<PhoneEngine> relay_;
  std::unique_ptr<DetachedWindows> detached_;
  std::unique_ptr<RemoteHub> remote_;
  std::unique_ptr<SessionControl> session_;
  std::unique_ptr<Screens> screenSource_;

  // Plain state of the refreshes.
  std::vector<ClaudeSession> sessions_;
  std::map<std::int32_t, std::string> ttys_;
  std::map<std::string, LiveRecord> lives_;
  std::map<std::string, ProjectStatus> statuses_;
  std::optional<UsageSnapshot> localUsage_;
  std::map<std::string, Instant> recent_;
  std::map<std::string, std::vector<std::string>> fallback_;
  std::map<std::string, ProjectScanner::DocFiles> docs_;
  int tickCount_ = 0;
  bool tickReading_ = false;
  Instant lastSlowRefresh_;
  bool slowRunning_ = false;
  Instant lastIndexRun_;
  bool indexRunning_ = false;
  bool detailsRunning_ = false;
  int pendingWork_ = 0;
  // What the skills were last written for; none while the settings in use were not read from their file (missing,
  // or kept aside as unreadable): the skills then stay as they are until the settings are saved.
  struct SkillSettings {
    std::string language;
    IntegrationFeatures integration;
    bool operator==(const SkillSettings&) const = default;
  };
  std::optional<SkillSettings> skillsWrittenFor_;

  // Plain state of session automation.
  std::optional<std::filesystem::path> bundledHelper_;
  // The automation rules, the model advisor and the terminal arrangement.
  Automation automation_{context_, automationHands()};
  ModelAdvisor advisor_{context_, advisorHands()};
  Arrangement arrangement_{context_, arrangementHands()};

  QTimer timer_;

  // Declared last, so they stop (and join) first when the model goes.
  std::unique_ptr<SerialQueue> fastQueue_;
  std::unique_ptr<SerialQueue> slowQueue_;
  std::unique_ptr<SerialQueue> gitQueue_;
  std::unique_ptr<SerialQueue> indexQueue_;
  std::unique_ptr<SerialQueue> utilityQueue_;
};

}  // namespace murvo
