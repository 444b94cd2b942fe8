#pragma once
// The model's view of its servers: the configured server list, each server's link status, its last hello
// and its last feed state. The ssh links that fill it live with the server links themselves; the model
// reads these values on the main thread and is told of new states through `onChange`.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/FeedProtocol.hpp"

namespace murvo {

// The state of one server's link; only `connected` counts as connected.
struct ServerLinkStatus {
  enum class Kind { connected, problem, off, connecting, notInstalled, authFailed, incompatible };
  Kind kind = Kind::off;
  Instant since{};   // connected: since when
  std::string text;  // problem: what went wrong
  bool isConnected() const { return kind == Kind::connected; }
  friend bool operator==(const ServerLinkStatus&, const ServerLinkStatus&) = default;
};

class RemoteHub : public QObject {
  Q_OBJECT

 public:
  explicit RemoteHub(QObject* parent = nullptr) : QObject(parent) {}

  // Called on every tick with the configured servers; brings the links in line with the enabled ones.
  void sync(const std::vector<ServerConfig>& servers);
  // The first server of the list the last `sync` received (enabled or not) with this id.
  std::optional<ServerConfig> server(std::string_view id) const;

  // Each server's last feed state, hello and link status, by server id.
  const std::map<std::string, FeedState>& states() const { return states_; }
  const std::map<std::string, FeedHello>& hellos() const { return hellos_; }
  const std::map<std::string, ServerLinkStatus>& status() const { return status_; }

  bool isConnected(std::string_view server) const;
  // The session and the live record with this id in the server's last feed state.
  std::optional<FeedSession> session(std::string_view sessionId, std::string_view server) const;
  std::optional<LiveRecord> live(std::string_view sessionId, std::string_view server) const;

  // Hands a command to the server's link and keeps `done` for its result; false at once when the server is not
  // connected or its link does not take it (then `done` is never called).
  bool send(const FeedCommand& command, const std::string& server,
            std::function<void(const FeedResult&)> done = {});
  // A result line from a server's link: runs, on the main thread, what `send` kept for its id.
  void receiveResult(const FeedResult& result);
  // How a command line reaches a server's link; set by the links (until then no server can be reached).
  std::function<bool(const std::string& server, const std::string& line)> writeLine;

  // What the links report. A new state and the end of a link call `onChange`.
  void receiveHello(const std::string& server, FeedHello hello);
  void receiveState(const std::string& server, FeedState state);
  void setStatus(const std::string& server, ServerLinkStatus status);
  void linkEnded(const std::string& server);

  // Run on the main thread after a new state and after a link ended; the model sets it.
  std::function<void()> onChange;

 signals:
  // Status or hello of a server changed.
  void linksChanged();

 private:
  void notify();

  std::vector<ServerConfig> servers_;
  std::map<std::string, FeedState> states_;
  std::map<std::string, FeedHello> hellos_;
  std::map<std::string, ServerLinkStatus> status_;
  std::map<std::string, std::function<void(const FeedResult&)>> waiting_;  // by command id
};

}  // namespace murvo
