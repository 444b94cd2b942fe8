#pragma once
// The application's value types that the model publishes and every surface exchanges: display states,
// panel mode and tabs, card wells, wrap-ups, the session and project items of the list, machines and the
// state of a server's link.
// Each record compares equal exactly when all its fields are equal.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Dates.hpp"
#include "WayfellCore/Models.hpp"

namespace murvo {

// A moment to the millisecond: registry times carry milliseconds, our own files whole seconds.
using Instant = Dates::Milliseconds;

// The first instant of year 1, standing in for "no time known" where a time must be compared.
Instant distantPastInstant();
Instant toInstant(std::chrono::sys_seconds date);
// The instant cut to its whole second, as dates in our files are kept.
std::chrono::sys_seconds wholeSeconds(Instant time);

// A rectangle in screen points.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// How urgently a project wants the user; smaller is more urgent.
enum class DisplayState : int {
  permission = 0,
  waitingUser = 1,
  working = 2,
  waitingExternal = 3,
  paused = 4,
  done = 5
};
std::optional<DisplayState> displayStateFromRaw(int raw);
std::string label(DisplayState state);  // in the interface language
// The project state a session's state stands for.
DisplayState displayState(LiveState state);

enum class PanelMode { wide, narrow };
std::string_view rawValue(PanelMode mode);
std::optional<PanelMode> panelModeFromRaw(std::string_view raw);

// The tabs of the wide panel, in the tab bar's order.
enum class Sheet { projects, terminals, today, calendar, usage };
inline constexpr Sheet allSheets[] = {Sheet::projects, Sheet::terminals, Sheet::today, Sheet::calendar, Sheet::usage};
std::string_view rawValue(Sheet sheet);
std::optional<Sheet> sheetFromRaw(std::string_view raw);
std::string label(Sheet sheet);

// The well of a project card that is open.
enum class ExpansionTab { files, info };

struct Expansion {
  std::string id;  // the project item's id
  ExpansionTab tab = ExpansionTab::info;
  friend bool operator==(const Expansion&, const Expansion&) = default;
};

// The model advisor's finding for one session.
struct ModelHint {
  int minutes = 0;  // whole minutes the session has only been reading
  friend bool operator==(const ModelHint&, const ModelHint&) = default;
};

// Where one terminal tab is.
struct TerminalWindowInfo {
  std::string tty;
  int tabIndex = 0;
  int tabCount = 0;
  Rect frame;
  std::optional<std::string> screenId;  // the display holding the window's centre
  friend bool operator==(const TerminalWindowInfo&, const TerminalWindowInfo&) = default;
};

// One session being ended with a documented wrap-up.
struct WrapUp {
  struct Phase {
    enum class Kind { confirming, documenting, exiting, failed };
    Kind kind = Kind::confirming;
    Instant time{};    // confirming: until; documenting, exiting: since
    std::string text;  // failed: why

    static Phase confirming(Instant until) { return {Kind::confirming, until, {}}; }
    static Phase documenting(Instant since) { return {Kind::documenting, since, {}}; }
    static Phase exiting(Instant since) { return {Kind::exiting, since, {}}; }
    static Phase failed(std::string why) { return {Kind::failed, {}, std::move(why)}; }
    // The case name with its value, as the log shows it.
    std::string description() const;
    // Same case and equal value; the value a case does not carry plays no part.
    friend bool operator==(const Phase& a, const Phase& b);
  };

  Phase phase;
  std::string sessionId;
  std::int32_t pid = 0;
  std::string tty;
  std::string projectName;
  std::optional<std::string> server;
  // When the local process `pid` started, in clock ticks since boot; 0 when it was not known. The id names the
  // session's process only together with that start, and its tab is the one that was open on `tty` before then.
  std::uint64_t processStarted = 0;
  friend bool operator==(const WrapUp&, const WrapUp&) = default;
};

// One running Claude Code session as the panel shows it.
struct SessionItem {
  std::string id;
  std::int32_t pid = 0;
  std::optional<std::string> tty;  // a device path; on a server "srv-<server>:<tmux pane>"
  LiveState state = LiveState::waiting;
  std::optional<Instant> since;
  std::optional<std::string> message;
  std::optional<Instant> started;
  std::string cwd;
  std::optional<std::string> remoteURL;
  std::optional<std::string> server;
  std::optional<std::string> tmuxSession;
  std::optional<std::string> question;  // a question other than a permission that Claude Code holds open
  friend bool operator==(const SessionItem&, const SessionItem&) = default;
};

// What names one session across the machines: its id, on a server with the server in front ("srv-<server>:<id>").
// One conversation may run on this computer and on a server under one id.
std::string sessionKey(const SessionItem& session);
// The key of the session a wrap-up ends.
std::string sessionKey(const WrapUp& wrapUp);
// What names one process of a session: its key and its process id.
std::string processKey(const SessionItem& session);
// The session key within a process key.
std::string sessionKeyOfProcess(const std::string& processKey);

// One project of the list. Its id equals its path: a folder here, or "srv-<server>:<path>" on a server.
struct ProjectItem {
  std::string id;
  std::string name;
  std::string path;
  std::vector<SessionItem> sessions;
  // The other processes of those sessions: a conversation resumed beside itself runs in two, and `sessions` holds
  // the one whose status changed last. What was about the other (a notification's click) still finds it here.
  std::vector<SessionItem> otherProcesses;
  std::optional<ProjectStatus> status;
  std::vector<std::string> fallbackSteps;
  std::optional<Instant> lastActivity;
  std::optional<std::string> planFile;
  std::optional<std::string> changelogFile;

  // With sessions, the most urgent of their states; without, what the status says.
  DisplayState displayState() const;
  bool isServerProject() const;
  friend bool operator==(const ProjectItem&, const ProjectItem&) = default;
};
// The project as one of its sessions shows it (a strip tile, a notification): with that session alone, so its
// state, texts and actions are that session's.
ProjectItem withOnlySession(const ProjectItem& item, const SessionItem& session);

// One machine of the machine filter: "local" for this computer, else a server's configuration id.
struct Machine {
  std::string id;
  std::string name;
  bool isServer = false;
  bool connected = false;
  friend bool operator==(const Machine&, const Machine&) = default;
};

inline constexpr std::string_view localMachineId = "local";

// The state of one server's link; only `connected` counts as connected.
struct ServerLinkStatus {
  enum class Kind { connected, problem, off, connecting, notInstalled, authFailed, incompatible };
  Kind kind = Kind::off;
  Instant since{};   // connected: the time of the last accepted hello or state
  std::string text;  // problem: why, in the interface language
  bool isConnected() const { return kind == Kind::connected; }
  friend bool operator==(const ServerLinkStatus&, const ServerLinkStatus&) = default;
};

// A path of a project on a server, split into the server's id and the path there.
struct RemotePath {
  std::string server;
  std::string path;
  // "srv-<server>:<path>" taken apart; nothing for any other text.
  static std::optional<RemotePath> split(std::string_view text);
  // "srv-" + server + ":" + path.
  static std::string join(std::string_view server, std::string_view path);
};

}  // namespace murvo
