#pragma once
// The feed between a server's helper and the application: one compact JSON object per line, server to
// application (hello, state, ping, result) and application to server (commands).
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/Models.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {

namespace FeedProtocol {
inline constexpr int version = 1;
// How long the application waits for a command's result before it tells the user that the command was not run.
inline constexpr std::chrono::seconds resultWait{30};
}  // namespace FeedProtocol

struct FeedHello {
  int protocolVersion = FeedProtocol::version;
  std::string murvoVersion;
  std::string os;
  std::string arch;
  std::string hostName;
  std::string home;
  std::string userName;
  bool tmux = false;
  bool claudeFound = false;
  std::optional<std::string> machineId;

  friend bool operator==(const FeedHello&, const FeedHello&) = default;
  Json toJSON() const;
  static FeedHello fromJSON(const Json& json);
};

struct FeedSession {
  std::int32_t pid = 0;
  std::string sessionId;
  std::string cwd;
  std::string projectPath;
  std::string projectName;
  bool busy = false;
  std::optional<Date> statusDate;
  std::optional<Date> started;
  std::optional<std::string> bridgeSessionId;
  std::optional<std::string> tty;
  std::optional<std::string> tmuxPane;
  std::optional<std::string> tmuxSession;
  std::optional<bool> tmuxAttached;
  bool hasStatus = false;
  std::optional<std::int64_t> window;
  std::optional<std::string> waitingFor;  // what the registry says a waiting session waits for

  FeedSession() = default;
  // The tmux fields and window stay absent; the feed server fills the tmux fields when it finds the pane.
  FeedSession(std::int32_t pid, std::string sessionId, std::string cwd, const ProjectRef& project, bool busy,
              std::optional<Date> statusDate, std::optional<Date> started, std::optional<std::string> bridgeSessionId,
              std::optional<std::string> tty, bool hasStatus);

  // The session's address in Claude's web app, when it is linked to it.
  std::optional<std::string> remoteURL() const;

  friend bool operator==(const FeedSession&, const FeedSession&) = default;
  Json toJSON() const;
  static FeedSession fromJSON(const Json& json);
};

struct FeedFolder {
  std::string name;
  std::string path;

  friend bool operator==(const FeedFolder&, const FeedFolder&) = default;
  Json toJSON() const;
  static FeedFolder fromJSON(const Json& json);
};

struct FeedState {
  std::vector<FeedSession> sessions;
  std::vector<LiveRecord> lives;
  std::vector<ProjectStatus> statuses;
  std::optional<UsageSnapshot> usage;
  std::vector<FeedFolder> folders;
  std::map<std::string, Date> recent;
  std::map<std::string, std::vector<std::string>> planSteps;
  std::vector<std::string> withHistory;
  std::map<std::string, std::int64_t> inbox;

  // Puts the lists in their fixed orders (sessions and lives by sessionId, statuses by projectPath,
  // folders by path, withHistory by text; texts compared by the scalars of their NFC form), so the same
  // data always compares equal.
  void sortLists();

  // Element by element, in order; lives compare with LiveRecord's own equality.
  friend bool operator==(const FeedState&, const FeedState&) = default;
  Json toJSON() const;
  static FeedState fromJSON(const Json& json);
};

struct FeedResult {
  std::string id;
  bool ok = false;
  std::string message;

  friend bool operator==(const FeedResult&, const FeedResult&) = default;
  Json toJSON() const;
  static FeedResult fromJSON(const Json& json);
};

// Server to application.
struct FeedMessage {
  enum class Kind { hello, state, ping, result };
  Kind t = Kind::ping;
  std::optional<FeedHello> hello;
  std::optional<FeedState> state;
  std::optional<FeedResult> result;

  static FeedMessage makeHello(FeedHello hello);
  static FeedMessage makeState(FeedState state);
  static FeedMessage makeResult(FeedResult result);
  static FeedMessage ping();

  // One compact line without the ending line feed: sorted keys, unescaped slashes. Throws when a value
  // cannot be encoded (a number that is not finite).
  std::string encode() const;
  // Nothing when the line is not a message (not JSON, a missing key, an unknown kind, a fractional date).
  static std::optional<FeedMessage> decode(std::string_view line);

  Json toJSON() const;
  static FeedMessage fromJSON(const Json& json);
};

// Application to server.
struct FeedCommand {
  // `focus` brings the session's pane to the front of its tmux session.
  enum class Kind { send, start, kill, murvo, todos, focus };
  std::string id;
  Kind kind = Kind::send;
  std::optional<std::string> session;
  std::optional<std::string> text;
  std::optional<std::string> path;
  std::optional<std::vector<std::string>> args;
  std::optional<bool> resume;
  std::optional<std::string> input;
  std::optional<std::vector<TodoItem>> todos;
  // The process of the session a send, kill or focus is for: one session id can run in two processes at once (resumed
  // in a second terminal), and the application acts on the one it shows.
  std::optional<std::int32_t> pid;

  // A new command with a fresh upper-case UUID as its id.
  explicit FeedCommand(Kind kind, std::optional<std::string> session = std::nullopt,
                       std::optional<std::string> text = std::nullopt, std::optional<std::string> path = std::nullopt,
                       std::optional<std::vector<std::string>> args = std::nullopt,
                       std::optional<bool> resume = std::nullopt, std::optional<std::string> input = std::nullopt,
                       std::optional<std::vector<TodoItem>> todos = std::nullopt);
  // A send (with `text`), kill or focus for the session running in process `pid`.
  static FeedCommand forProcess(Kind kind, std::string sessionId, std::int32_t pid,
                                std::optional<std::string> text = std::nullopt);

  std::string encode() const;
  static std::optional<FeedCommand> decode(std::string_view line);

  Json toJSON() const;
  static FeedCommand fromJSON(const Json& json);

 private:
  FeedCommand() = default;
};

// What can be read of a command line that does not decode (cut short, of an unknown kind, with a field of the
// wrong type): its top-level "id" and "kind" texts, as far as the line is JSON up to them.
struct FeedCommandHead {
  std::optional<std::string> id;
  std::optional<std::string> kind;

  // A kind that names none of the commands.
  bool unknownKind() const;
  static FeedCommandHead read(std::string_view line);
};

std::string_view rawValue(FeedMessage::Kind kind);
std::string_view rawValue(FeedCommand::Kind kind);

}  // namespace murvo
