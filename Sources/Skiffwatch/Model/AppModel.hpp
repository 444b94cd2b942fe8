#pragma once
// The application's one model: it builds the parts that the panel, the tray, detached windows and the phone engines
// show (the panel's state, the project list, the machines, the user's account, the projects' details and actions,
// session control, history, settings, the arrangement, the advisor, wrap-ups, automation), keeps them current by
// a 1.5-second tick on the main thread and wires them to each other. Views take the part they show; the context's
// `changed` names each published value that any part assigned. File reads, git, the index pass and terminal reads run
// on named serial queues and come back through queued calls.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QTimer>

#include "Base/SerialQueue.hpp"
#include "Platform/Screens.hpp"
#include "Skiffwatch/Model/AppHooks.hpp"
#include "Skiffwatch/Model/Arrangement.hpp"
#include "Skiffwatch/Model/Automation.hpp"
#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/ModelAdvisor.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/ModelReads.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/ProjectListState.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Model/UserAccount.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Model/WrapUpEngine.hpp"

namespace murvo {

struct AppModelOptions;
class PhoneCommandRunner;
class PhoneSnapshotBuilder;
class RemoteHub;

class AppModel : public QObject {
  Q_OBJECT

  // Declared first: the parts below hold the context.
  std::function<Instant()> clock_;
  std::function<void(const std::string&)> log_;
  ModelContext context_;
  PanelState panel_;

 public:
  // The published values; the context's `changed` carries the one that was assigned.
  using Value = ModelValue;

  using Clock = std::function<Instant()>;

  // How the model is put together (AppModelOptions.hpp).
  using Options = AppModelOptions;

  // The application's callbacks (AppHooks.hpp).
  using Hooks = AppHooks;

  explicit AppModel(Options options, QObject* parent = nullptr);
  ~AppModel() override;

  Hooks hooks;
  // No tray holds the application's menu: the panel's toolbar offers it from now on, opened through `open`.
  void offerMenuInPanel(std::function<void(const Rect& anchor)> open);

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
  bool hasPendingWork() const {
    return pendingWork_ > 0 || projectList_.busy() || session_->hasPendingWork() || history_.busy();
  }

  // The model's "now" (the injected clock in tests).
  Instant currentTime() const { return now(); }
  // Where every part announces the values it publishes.
  const ModelContext& context() const { return context_; }

  // ---- Parts the views show ----
  // Every part the views show, with the clock, the change signal and the application's callbacks they use.
  ModelParts& parts() { return *parts_; }
  const ViewContext& viewContext() const { return viewContext_; }
  Arrangement& arrangement() { return arrangement_; }
  const Arrangement& arrangement() const { return arrangement_; }
  ModelAdvisor& advisor() { return advisor_; }
  const ModelAdvisor& advisor() const { return advisor_; }
  WrapUpEngine& wrapUps() { return wrapUpEngine_; }
  const WrapUpEngine& wrapUps() const { return wrapUpEngine_; }
  Automation& automation() { return automation_; }
  const Automation& automation() const { return automation_; }
  PanelState& panel() { return panel_; }
  const PanelState& panel() const { return panel_; }
  SessionControl& sessionControl() { return *session_; }
  const SessionControl& sessionControl() const { return *session_; }
  HistoryState& history() { return history_; }
  const HistoryState& history() const { return history_; }
  SettingsState& settings() { return settings_; }
  const SettingsState& settings() const { return settings_; }
  ProjectLookup& projects() { return projects_; }
  const ProjectLookup& projects() const { return projects_; }
  MachineList& machines() { return machines_; }
  const MachineList& machines() const { return machines_; }
  UserAccount& account() { return account_; }
  const UserAccount& account() const { return account_; }
  ProjectDetails& details() { return details_; }
  const ProjectDetails& details() const { return details_; }
  ProjectActions& projectActions() { return projectActions_; }
  const ProjectActions& projectActions() const { return projectActions_; }

  // What both phone links publish and carry out: the phone snapshot and the phones' commands.
  PhoneSnapshotBuilder& phoneSnapshot() { return *phoneSnapshot_; }
  PhoneCommandRunner& phoneCommands() { return *phoneCommands_; }

  // ---- Neighbours ----
  PhoneEngine& mobileEngine() { return *mobile_; }
  PhoneEngine& relayEngine() { return *relay_; }
  DetachedWindows& detached() { return *detached_; }
  const DetachedWindows& detached() const { return *detached_; }
  RemoteHub& remote() { return *remote_; }
  const RemoteHub& remote() const { return *remote_; }

  // How an action on a session ended, as session control tells it.
  using Outcome = SessionControl::Outcome;

  // ---- Documented wrap-up and ending sessions ----
  // The phone's end of the session of the project at `projectPath` (the same id may run on another machine too):
  // documented, or at once; true when it started or is under way.
  bool endRemotely(const std::string& projectPath, const std::string& sessionId, bool immediately, Outcome done = {});

  // ---- Session automation: run from the tick and the fast refresh; their rules live in their own units ----
  // A state prefix joined to what a tab showed before, without an earlier prefix of this program.
  static std::string composeTitle(const std::string& prefix, const std::string& current);

 private:
  void log(const std::string& line) const;
  void publish(Value value) { context_.publish(value); }
  // The bodies of these two are in AppModel.inc, for the model's own units.
  template <class Work, class Apply, class Failed>
  void background(SerialQueue& queue, Work work, Apply apply, Failed failed);
  // Session control's `onTerminal`, with the model handed to `apply(AppModel&, Result)`.
  template <class Call, class Apply>
  void onTerminal(Call call, Apply apply, SerialQueue::Place place = SerialQueue::Place::ahead);

  void construct(Options& options);
  // Makes the phone snapshot and command runner of this model, its phone id kept in `preferencesFile`.
  void makePhoneParts(const QString& preferencesFile);
  void applyFast(FastData& data);
  // The fast refresh's steps after its reads: usage merge, wrap-ups, rebuild (with `local` as this machine's
  // projects where they were built with the reads).
  void finishFastRefresh(std::optional<std::vector<ProjectItem>> local = std::nullopt);
  // What this machine's projects are built from besides the fast data, as the model holds it now.
  LocalSources localSources() const;
  // This machine's projects built with the fast data, when they were built from the sources the model holds now.
  std::optional<std::vector<ProjectItem>> currentLocalProjects(FastData& data) const;
  void runTickSteps(int n, FastData data);
  // The project list's hold on the model's reads, settings and filters.
  ProjectListState::Hands projectListHands();
  HistoryState::Hands historyHands();
  // The machine list's and the project lookup's: the server hub and the machine filter.
  MachineList::Hands machineHands();
  ProjectDetails::Hands detailsHands();
  ProjectActions::Hands projectActionHands();
  void applySlow(SlowData data);

  // What all parts share: the clock, the log, the toast, the configuration, the list, typing and the terminal.
  void fillContext();
  // Runs work on one of the model's queues, counted as pending until its end is handed back.
  RunInBackground onQueue(std::unique_ptr<SerialQueue> AppModel::*queue);
  // What each part needs of the model beyond the shared context; these and the context are filled in
  // AppModelWiring.cpp.
  PanelState::Hands panelHands();
  // Follows the panel: a tab opened starts its loaders, a changed "show all" rebuilds the list.
  void followPanel(Value value);
  void startLoaders(Sheet sheet);
  SessionControl::Hands sessionHands();
  WrapUpEngine::Hands wrapUpHands();
  WrapUpEngine::Probe probe(const WrapUp& wrapUp) const;
  // Closes the tab of an ended session a moment later, once its shell took it back: tries again while it is busy,
  // until `giveUp`.
  void closeTabOnceIdle(const std::string& tty, std::uint64_t processStarted,
                        std::chrono::steady_clock::time_point giveUp);
  Automation::Hands automationHands();
  ModelAdvisor::Hands advisorHands();
  Arrangement::Hands arrangementHands();
  SettingsState::Hands settingsHands();
  TerminalAccess terminalAccess();
  bool endNow(const ProjectItem& project, const SessionItem& session);
  // The registry entry (of the last read) that lists the session under its process id, when that process is
  // Claude Code.
  const ClaudeSession* registryEntryOf(const SessionItem& session) const;
  // The registry entry of the session's Claude Code while it still runs under its process id: the registry lists
  // it there, the program is Claude Code, and the process is no younger than the session (a reused id never is).
  std::optional<ClaudeSession> ownProcess(const SessionItem& session) const;

  // Published values.
  ProjectListState projectList_{context_, projectListHands()};
  HistoryState history_{context_, historyHands()};
  MachineList machines_{context_, machineHands()};
  UserAccount account_{context_};
  ProjectLookup projects_{context_, projectList_, machines_, machineHands()};
  ProjectDetails details_{context_, detailsHands()};
  ProjectActions projectActions_{context_, projectList_, projectActionHands()};
  WrapUpEngine wrapUpEngine_{context_, wrapUpHands()};
  SettingsState settings_{context_, settingsHands()};

  // Made by the wiring, which alone knows their units (they read the whole model).
  std::shared_ptr<PhoneSnapshotBuilder> phoneSnapshot_;
  std::shared_ptr<PhoneCommandRunner> phoneCommands_;

  // What the views take of the model; made before the neighbours, so the detached windows' views can use them
  // until the windows go.
  ViewContext viewContext_{context_, hooks, [this] { refreshFast(); }, [this] { refreshSlow(); }};
  std::unique_ptr<ModelParts> parts_;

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
  std::shared_ptr<const FolderFacts> folderFacts_ = std::make_shared<const FolderFacts>();  // shared with reads
  int tickCount_ = 0;
  bool tickReading_ = false;
  Instant lastSlowRefresh_;
  bool slowRunning_ = false;
  int pendingWork_ = 0;

  // The automation rules, the model advisor and the terminal arrangement.
  Automation automation_{context_, automationHands()};
  ModelAdvisor advisor_{context_, advisorHands()};
  Arrangement arrangement_{context_, arrangementHands()};

  QTimer timer_;

  // Declared last, so they stop (and join) first when the model goes.
  std::unique_ptr<SerialQueue> fastQueue_;
  std::unique_ptr<SerialQueue> slowQueue_;
  std::unique_ptr<SerialQueue> gitQueue_;
  std::unique_ptr<SerialQueue> utilityQueue_;
};

}  // namespace murvo
