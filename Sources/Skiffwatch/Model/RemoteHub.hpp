#pragma once
// The application's hub of server connections: one feed link per enabled server, a status per server for the
// views, each server's last hello and state, growing delays before a failed link is tried again, commands to
// connected servers and the set-up of the helper on a server. Everything runs on the main thread; links report
// there, and a set-up's work runs on a thread of its own and reports back there. States replaced or dropped are
// freed on a queue of their own, in one batch per `sync`, so that a server's large state costs the main thread
// neither its freeing nor a wake-up of another thread each time.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QObject>

#include "Base/SerialQueue.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/RemoteLink.hpp"
#include "Skiffwatch/Model/RemoteSetup.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/FeedProtocol.hpp"

namespace murvo {

class RemoteHub : public QObject {
  Q_OBJECT

 public:
  struct Options {
    std::function<Instant()> clock;               // "now" of statuses and retry times; default: the system clock
    LinkFactory links;                            // default: ssh links through /usr/bin/ssh
    std::function<void(const std::string&)> log;  // one line for the system log; default: syslog
    SetupTools setup;                             // what a set-up runs and where it finds the helper's builds
    // How long a command's completion waits for the server's answer before it gets `noAnswerText` as a failure;
    // default (zero): `defaultRequestTimeout`.
    std::chrono::milliseconds requestTimeout;
  };
  // The failure a command gets when its server did not answer in time.
  static std::string noAnswerText();

  // Delays before a failed server gets a new link: by the count of failures in a row, and after a missing
  // helper, a refused login or a failed set-up.
  static constexpr std::chrono::seconds retryDelays[] = {std::chrono::seconds(5), std::chrono::seconds(15),
                                                         std::chrono::seconds(60), std::chrono::seconds(120)};
  static constexpr std::chrono::seconds longRetryDelay{300};
  static constexpr std::chrono::seconds defaultRequestTimeout = FeedProtocol::resultWait;

  explicit RemoteHub(Options options = {}, QObject* parent = nullptr);
  // Stops every link and every set-up under way: their ssh commands are killed and their threads joined, so that
  // nothing reports after the hub (and the application object after it) is gone.
  ~RemoteHub() override;

  // Called on every tick with the configured servers; brings the links in line with the enabled ones and starts
  // the links whose retry time has come. In demo mode it loads the demo servers once and starts nothing.
  void sync(const std::vector<ServerConfig>& servers);
  // The first server of the list the last `sync` received (enabled or not) with this id.
  std::optional<ServerConfig> server(std::string_view id) const;

  // Published: every change emits `linksChanged`.
  const std::map<std::string, ServerLinkStatus>& status() const { return status_; }
  const std::map<std::string, FeedHello>& hellos() const { return hellos_; }
  const std::map<std::string, std::vector<std::string>>& setupLog() const { return setupLog_; }
  const std::set<std::string>& setupRunning() const { return setupRunning_; }
  // Each connected server's last feed state, never changed once stored (so it can be read on another thread);
  // a new or dropped state calls `onChange`.
  const std::map<std::string, std::shared_ptr<const FeedState>>& states() const { return states_; }
  // The server's status, `off` when the hub has none.
  ServerLinkStatus statusOf(std::string_view server) const;

  bool isConnected(std::string_view server) const;
  // The session with this id running in that process, and the live record with this id, in the server's last feed
  // state.
  std::optional<FeedSession> session(std::string_view sessionId, std::int32_t pid, std::string_view server) const;
  std::optional<LiveRecord> live(std::string_view sessionId, std::string_view server) const;

  // Hands a command to the server's link; false at once when the server is not connected or its link does not
  // take it. `done` runs once on the main thread: with the server's answer, or with a failure when none came within
  // `requestTimeout` (a later answer is then dropped).
  bool send(const FeedCommand& command, const std::string& server, std::function<void(const FeedResult&)> done = {});
  // Starts the server's link afresh at once and forgets its failures.
  void reconnect(const std::string& server);
  // Installs or updates the helper on the server in the background, logging each step into `setupLog`; a second
  // call while the server's set-up runs is ignored. Success reconnects; failure drops the server's state, shows
  // why as its status and waits `longRetryDelay` before a new link.
  void setup(const ServerConfig& server, const std::vector<std::string>& roots);

  // Run on the main thread after a server's state was stored or dropped; the model sets it.
  std::function<void()> onChange = [] {};

 signals:
  // A status, hello, set-up log or set-up flag changed.
  void linksChanged();

 private:
  Instant now() const { return options_.clock(); }
  void connect(const ServerConfig& server);
  void linkHello(const std::string& id, FeedLink* link, const FeedHello& hello);
  void linkState(const std::string& id, FeedLink* link, FeedState state);
  void linkExit(ServerConfig server, FeedLink* link, int code, const std::string& errors);
  void setupEnded(const std::string& id, const std::optional<ServerLinkStatus>& failure);
  // Stops the server's link and lets it go after the current event (its own handler may be running).
  void dropLink(const std::string& id);
  // Drops the server's state; true when there was one.
  bool dropState(const std::string& id);
  // Lets the replaced states go on the release queue.
  void freeReleased();
  void setStatus(const std::string& id, ServerLinkStatus status);
  void loadDemo(const std::vector<ServerConfig>& servers);

  Options options_;
  std::map<std::string, ServerLinkStatus> status_;
  std::map<std::string, FeedHello> hellos_;
  std::map<std::string, std::vector<std::string>> setupLog_;
  std::set<std::string> setupRunning_;
  std::map<std::string, std::shared_ptr<const FeedState>> states_;
  std::vector<std::shared_ptr<const FeedState>> released_;  // replaced states, freed on the next `sync`
  SerialQueue releases_{"wayfell.feeds", SerialQueue::Priority::background};
  std::vector<ServerConfig> servers_;
  std::map<std::string, std::unique_ptr<FeedLink>> links_;
  std::vector<std::unique_ptr<FeedLink>> retired_;  // stopped links, freed on the next turn of the event loop
  std::map<std::string, Instant> retryAt_;
  std::map<std::string, int> failures_;
  Subprocess::Stopper setupStop_;  // stops every set-up when the hub goes
  std::map<std::string, std::thread> setups_;
  bool demoLoaded_ = false;
};

}  // namespace murvo
