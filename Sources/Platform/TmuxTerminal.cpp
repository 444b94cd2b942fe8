#include "Platform/TmuxTerminal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstring>
#include <set>
#include <thread>

#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "Base/Tmux.hpp"
#include "Platform/PaneProcesses.hpp"
#include "Platform/X11Windows.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"

extern char** environ;

namespace murvo {

struct TmuxTerminal::Pane {
  std::string tty;
  std::string id;
  pid_t pid = 0;
  std::string windowId;
  int windowIndex = 0;
  std::string sessionId;
  int sessionWindows = 1;
  bool attached = false;
  bool titled = false;  // set-titles is on: attached emulators show the session's title
  bool own = false;     // the session was started here; the user's own sessions keep their options
  std::optional<std::array<int, 4>> storedBounds;
  std::string socketPath;
  std::string sessionName;
  std::int64_t sessionMade = 0;  // when the session was made, in seconds
  int tab = 1;
  int tabCount = 1;
};

namespace {

using namespace std::chrono_literals;

// A pane's device; none for a pane that tmux keeps after its program ended (remain-on-exit): the device it still
// names is free and may be another terminal's by now.
#define MURVO_PANE_DEVICE "#{?pane_dead,,#{pane_tty}}"

// The session name comes last: only it may hold blanks.
constexpr const char* paneFormat = MURVO_PANE_DEVICE
    "\t#{pane_id}\t#{pane_pid}\t#{window_id}\t#{window_index}\t#{session_id}\t#{session_windows}\t"
    "#{session_attached}\t#{set-titles}\t#{@murvo_bounds}\t#{socket_path}\t#{@murvo_own}\t#{session_created}\t"
    "#{session_name}";
constexpr std::size_t paneFields = 14;
constexpr const char* boundsOption = "@murvo_bounds";
constexpr const char* ownOption = "@murvo_own";
// A window's name as `setTitles` gave it, and how the window was named before: by tmux from its program (auto
// "1"), else the name it had.
constexpr const char* titleOption = "@murvo_title";
constexpr const char* titleBeforeOption = "@murvo_title_before";
constexpr const char* titleAutoOption = "@murvo_title_auto";
// Whether the window still has the name `setTitles` gave it; the window's name comes last, as only it may hold
// blanks and tabs.
constexpr const char* titledTabFormat = MURVO_PANE_DEVICE
    "\t#{socket_path}\t#{window_id}\t#{automatic-rename}\t"
    "#{?#{@murvo_title},#{==:#{window_name},#{@murvo_title}},0}\t#{@murvo_title_auto}\t#{window_name}";
constexpr std::size_t titledTabFields = 7;
constexpr auto titlePoll = 50ms;
// Without a usable shell of the user's the command runs in this one.
constexpr const char* fallbackShell = "/bin/sh";
// Lines above the visible part that a read with the history takes along: what scrolled away while a command was
// answered.
constexpr int screenHistory = 200;
// Written by tmux between the history and the screen of one read. tmux keeps no control character in a pane's
// text, so no program in the pane can print it.
constexpr std::string_view historyEnd = "\x1f";

std::vector<std::string> split(const std::string& text, char separator, std::size_t maxPieces = SIZE_MAX) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (pieces.size() + 1 < maxPieces) {
    auto end = text.find(separator, start);
    if (end == std::string::npos) break;
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

template <class Int>
std::optional<Int> number(std::string_view text) {
  Int value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::array<int, 4>> parseBounds(const std::string& text) {
  auto pieces = split(text, ',');
  if (pieces.size() != 4) return std::nullopt;
  std::array<int, 4> bounds{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto value = number<int>(pieces[i]);
    if (!value) return std::nullopt;
    bounds[i] = *value;
  }
  return bounds;
}

std::string boundsText(const std::array<int, 4>& bounds) {
  return std::to_string(bounds[0]) + "," + std::to_string(bounds[1]) + "," + std::to_string(bounds[2]) + "," +
         std::to_string(bounds[3]);
}

// A session's ids are numbered per server: with its server's socket it is one of its own.
std::string sessionKey(const TmuxTerminal::Pane& pane) { return pane.socketPath + "\n" + pane.sessionId; }

// Tabs are numbered from 1 in the order of their window indexes, whatever tmux's base-index.
void numberTabs(std::vector<TmuxTerminal::Pane>& panes) {
  std::map<std::string, std::set<int>> indexesBySession;
  for (const auto& pane : panes) indexesBySession[sessionKey(pane)].insert(pane.windowIndex);
  for (auto& pane : panes) {
    const auto& indexes = indexesBySession[sessionKey(pane)];
    pane.tab = static_cast<int>(std::distance(indexes.begin(), indexes.find(pane.windowIndex))) + 1;
    pane.tabCount = static_cast<int>(indexes.size());
  }
}

// Without numbering the tabs: that needs the panes of all servers together.
std::vector<TmuxTerminal::Pane> parsePanes(const std::string& listing) {
  std::vector<TmuxTerminal::Pane> panes;
  for (const auto& line : split(listing, '\n')) {
    auto f = split(line, '\t', paneFields);
    if (f.size() != paneFields) continue;
    TmuxTerminal::Pane pane;
    pane.tty = f[0];
    pane.id = f[1];
    pane.pid = number<pid_t>(f[2]).value_or(0);
    pane.windowId = f[3];
    pane.windowIndex = number<int>(f[4]).value_or(0);
    pane.sessionId = f[5];
    pane.sessionWindows = number<int>(f[6]).value_or(1);
    pane.attached = number<int>(f[7]).value_or(0) > 0;
    pane.titled = f[8] == "1";
    pane.storedBounds = parseBounds(f[9]);
    pane.socketPath = f[10];
    pane.own = f[11] == "1";
    pane.sessionMade = number<std::int64_t>(f[12]).value_or(0);
    pane.sessionName = f[13];
    panes.push_back(std::move(pane));
  }
  return panes;
}

// tmux numbers sessions "$N"; the terminal's window ids are those numbers.
std::optional<int> windowNumber(const std::string& sessionId) {
  if (sessionId.size() < 2 || sessionId[0] != '$') return std::nullopt;
  return number<int>(std::string_view(sessionId).substr(1));
}

// The server exists but will not serve this user: a socket it may not open, or a server that denies it access.
bool accessRefused(const CaptureResult& result) {
  return result.output.find("access not allowed") != std::string::npos ||
         (result.output.find("error connecting to") != std::string::npos &&
          result.output.find("Permission denied") != std::string::npos);
}

bool noServer(const CaptureResult& result) {
  if (accessRefused(result)) return false;
  return result.output.find("no server running") != std::string::npos ||
         result.output.find("error connecting to") != std::string::npos;
}

std::optional<TerminalError> errorOf(const std::string& call, const CaptureResult& result) {
  if (result.status == 0) return std::nullopt;
  auto detail = Text::trimWhitespaceAndNewlines(result.output);
  if (result.timedOut) return TerminalError{TerminalError::Kind::timedOut, call, detail};
  if (accessRefused(result)) return TerminalError{TerminalError::Kind::refused, call, detail};
  if (!Tmux::path()) return TerminalError{TerminalError::Kind::unavailable, call, detail};
  return TerminalError{TerminalError::Kind::failed, call, detail};
}

bool isTerminalDevice(const std::string& tty) {
  struct stat info {};
  return ::stat(tty.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// Every process on the terminal and all their ancestors: one of them owns the window that shows it.
std::set<pid_t> processesBehind(const std::string& tty) {
  std::set<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (auto* entry = ::readdir(proc)) {
    auto pid = number<pid_t>(entry->d_name);
    if (!pid || ProcessUtil::tty(*pid) != tty) continue;
    for (pid_t at = *pid; at > 1 && found.insert(at).second;) at = ProcessUtil::parentPid(at).value_or(0);
  }
  ::closedir(proc);
  return found;
}

// What a new tab runs: the user's shell runs the command line as a login shell, as a terminal's new window would,
// and then stays for the user. The command line is the shell's argument, never typed; a shell that takes no POSIX
// command line (fish, csh) gives way to /bin/sh.
std::vector<std::string> tabCommand(const std::string& commandLine) {
  std::string shell = fallbackShell;
  if (auto own = System::environment("SHELL"); own && own->starts_with('/') && ::access(own->c_str(), X_OK) == 0 &&
                                               PaneProcesses::isPosixShell(own->substr(own->rfind('/') + 1)))
    shell = *own;
  return {shell, "-l", "-i", "-c", commandLine + "\nexec " + System::shellWord(shell) + " -l"};
}

// Starts a program that outlives the call (an emulator window); reaped by a thread of its own when it ends.
std::optional<TerminalError> launch(const std::vector<std::string>& argv) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text = *entry;
    // Inside a tmux pane the attach would refuse to nest.
    if (text.starts_with("TMUX=") || text.starts_with("TMUX_PANE=")) continue;
    environment.emplace_back(text);
  }
  std::vector<char*> args, env;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : environment) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    char text[256];
    return TerminalError{TerminalError::Kind::unavailable, argv[0], ::strerror_r(error, text, sizeof text)};
  }
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return std::nullopt;
}

}  // namespace

std::vector<std::string> TmuxTerminal::systemEmulator() {
  if (which("x-terminal-emulator")) return {"x-terminal-emulator"};
  return {"xterm"};
}

std::vector<std::string> TmuxTerminal::emulatorFor(const std::string& terminalApp) {
  if (terminalApp.empty() || terminalApp == "Terminal") return systemEmulator();
  return {terminalApp};
}

TmuxTerminal::TmuxTerminal() : TmuxTerminal(Options{}) {}
TmuxTerminal::TmuxTerminal(Options options) : options_(std::move(options)) {}
TmuxTerminal::~TmuxTerminal() = default;

CaptureResult TmuxTerminal::run(const Server& server, std::vector<std::string> arguments) {
  auto socket = server.value_or(PaneProcesses::defaultTmuxSocket());
  auto timeout = options_.timeout;
  if (auto silent = silentServers_.find(socket); silent != silentServers_.end()) {
    // Failed at once, as a call that ran out of time.
    if (options_.now() < silent->second + options_.silenceRetry) return {SIGTERM, "", true};
    timeout = options_.retryTimeout;
  }
  if (server) arguments.insert(arguments.begin(), {"-S", *server});
  return heardFrom(socket, Tmux::run(arguments, timeout));
}

CaptureResult TmuxTerminal::heardFrom(const std::string& socket, CaptureResult result) {
  if (result.timedOut) silentServers_[socket] = options_.now();
  else silentServers_.erase(socket);
  return result;
}

std::optional<TerminalError> TmuxTerminal::tmux(const Server& server, const std::string& call,
                                                std::vector<std::string> arguments) {
  return errorOf(call, run(server, std::move(arguments)));
}

TerminalResult<std::string> TmuxTerminal::listing(const std::set<std::string>& others, const char* format) {
  // The default server's failure is the listing's; another server that does not answer is as if it had gone.
  TerminalResult<std::string> lines;
  auto own = run(std::nullopt, {"list-panes", "-a", "-F", format});
  if (own.status == 0) lines.value = own.output;
  else if (!noServer(own)) lines.error = errorOf("tmux list-panes", own);
  for (const auto& socket : others) {
    auto more = run(socket, {"list-panes", "-a", "-F", format});
    if (more.status == 0) lines.value += more.output;
  }
  return lines;
}

TerminalResult<std::vector<TmuxTerminal::Pane>> TmuxTerminal::listPanes(const std::set<std::string>& others) {
  auto lines = listing(others, paneFormat);
  auto panes = parsePanes(lines.value);
  numberTabs(panes);
  return {std::move(panes), lines.error};
}

TerminalResult<TmuxTerminal::Pane> TmuxTerminal::paneOn(const std::string& tty) {
  auto others = sessionServers(tty);
  auto panes = listPanes(others);
  for (auto& pane : panes.value) {
    if (!pane.tty.empty() && pane.tty == tty) return {std::move(pane), std::nullopt};
  }
  if (!panes.ok()) return {{}, panes.error};
  // The tab may be on a server that did not answer.
  for (const auto& socket : others) {
    if (silentServers_.count(socket))
      return {{}, TerminalError{TerminalError::Kind::timedOut, "tmux list-panes", socket}};
  }
  auto kind = isTerminalDevice(tty) ? TerminalError::Kind::notInTmux : TerminalError::Kind::tabNotFound;
  return {{}, TerminalError{kind, "tmux list-panes", tty}};
}

void TmuxTerminal::setSessionProcesses(const std::vector<pid_t>& pids) {
  auto standard = PaneProcesses::defaultTmuxSocket();
  std::set<std::string> sockets;
  std::map<std::string, std::optional<std::string>> tabs;  // device to its server; none: the default one
  for (pid_t pid : pids) {
    auto socket = PaneProcesses::tmuxSocket(pid);
    auto tty = ProcessUtil::tty(pid);
    // What a process that ended meanwhile left behind is not read as being outside any other server.
    if (!ProcessUtil::isAlive(pid)) continue;
    if (socket == standard) socket.reset();
    if (socket) sockets.insert(*socket);
    if (tty) tabs[*tty] = socket;
  }
  std::lock_guard lock(serversMutex_);
  otherServers_ = std::move(sockets);
  // A tab stays known on its server after its session's process ended (and with it the reason to list that
  // server): the end of a session closes the tab there.
  for (const auto& [tty, socket] : tabs) {
    if (socket) tabServers_[tty] = *socket;
    else tabServers_.erase(tty);
  }
}

std::set<std::string> TmuxTerminal::sessionServers(const std::string& tty) {
  std::lock_guard lock(serversMutex_);
  auto servers = otherServers_;
  if (auto kept = tabServers_.find(tty); kept != tabServers_.end()) servers.insert(kept->second);
  return servers;
}

X11Windows* TmuxTerminal::display() {
  if (x11_ && !x11_->usable()) x11_.reset();
  if (!x11_) x11_ = X11Windows::connect();
  return x11_.get();
}

std::optional<std::string> TmuxTerminal::windowTitle(const Pane& pane) {
  if (!pane.titled && !pane.own) return std::nullopt;
  if (!pane.titled) tmux(pane.socketPath, "tmux set-option", {"set-option", "-t", pane.sessionId, "set-titles", "on"});
  // The title as tmux writes it for a client of this session: its own set-titles-string.
  auto title = run(pane.socketPath, {"display-message", "-p", "-t", pane.sessionId, "#{T:set-titles-string}"});
  if (title.status != 0) return std::nullopt;
  return title.output.substr(0, title.output.find('\n'));
}

// The processes behind the terminals of the tmux clients that show the session: an emulator among them owns the
// window that shows it.
std::set<pid_t> TmuxTerminal::clientProcesses(const Pane& pane) {
  std::set<pid_t> processes;
  auto clients = run(pane.socketPath, {"list-clients", "-t", pane.sessionId, "-F", "#{client_tty}"});
  if (clients.status != 0) return processes;
  for (const auto& tty : split(clients.output, '\n')) processes.merge(processesBehind(tty));
  return processes;
}

// The window of a terminal emulator whose tmux client shows the session.
std::optional<std::uint32_t> TmuxTerminal::clientWindow(const Pane& pane) {
  auto* x11 = display();
  if (!x11) return std::nullopt;
  return x11->findByProcess(clientProcesses(pane));
}

// The window that shows the session's title; of two with that title (a client of another tmux server whose session
// has the same name), the one of the session's own client.
std::optional<std::uint32_t> TmuxTerminal::titledWindow(const Pane& pane, const std::string& title) {
  return x11_->findByTitle(title, [&] { return clientProcesses(pane); });
}

std::optional<std::uint32_t> TmuxTerminal::emulatorWindow(const Pane& pane, bool wait) {
  auto* x11 = display();
  if (!x11) return std::nullopt;
  auto title = windowTitle(pane);
  if (!title) return clientWindow(pane);
  auto deadline = std::chrono::steady_clock::now() + options_.titleWait;
  for (;;) {
    if (auto window = titledWindow(pane, *title)) return window;
    if (!wait || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(titlePoll);
  }
}

std::optional<TerminalError> TmuxTerminal::showInEmulator(const Pane& pane) {
  if (!display()) return std::nullopt;  // no desktop to show it on: the session runs on
  auto argv = options_.emulator;
  argv.insert(argv.end(), {"-e", *Tmux::path(), "-S", pane.socketPath, "attach-session", "-t", pane.sessionId});
  return launch(argv);
}

TerminalResult<std::string> TmuxTerminal::open(const std::string& commandLine, const std::optional<std::string>& folder,
                                               const std::string& name) {
  std::lock_guard lock(mutex_);
  auto session =
      Tmux::freeSessionName(Tmux::sessionBase(Paths::safeFileName(name)), [this](const std::string& candidate) {
        return run(std::nullopt, {"has-session", "-t", "=" + candidate}).status == 0;
      });
  // The folder is where the tab starts, never part of a command line; tmux reads it as a format, and a ";" at its
  // end as the end of the command.
  std::vector<std::string> arguments{"new-session", "-d", "-P", "-F", paneFormat, "-s", session};
  if (folder) arguments.insert(arguments.end(), {"-c", Tmux::literalArgument(Tmux::formatLiteral(*folder))});
  arguments.push_back("--");
  auto command = tabCommand(commandLine);
  arguments.insert(arguments.end(), command.begin(), command.end());
  auto started = run(std::nullopt, arguments);
  if (auto error = errorOf("tmux new-session", started)) return {{}, error};
  auto panes = parsePanes(started.output);
  if (panes.empty()) return {{}, TerminalError{TerminalError::Kind::failed, "tmux new-session", started.output}};
  auto& pane = panes.front();
  tmux(pane.socketPath, "tmux set-option", {"set-option", "-t", pane.sessionId, ownOption, "1"});
  tmux(pane.socketPath, "tmux set-option", {"set-option", "-t", pane.sessionId, "set-titles", "on"});
  tmux(pane.socketPath, "tmux set-option", {"set-option", "-t", pane.sessionId, "set-titles-string", "#S"});
  pane.own = pane.titled = true;
  if (auto error = showInEmulator(pane)) {
    tmux(pane.socketPath, "tmux kill-session", {"kill-session", "-t", pane.sessionId});
    return {{}, error};
  }
  return {pane.tty, std::nullopt};
}

TerminalResult<std::map<std::string, std::string>> TmuxTerminal::tabTitles() {
  std::lock_guard lock(mutex_);
  // A window keeps the name it was given; one that tmux names itself shows what its program titled it, unless
  // that is still tmux's default, the host name.
  auto lines = listing(sessionServers(), MURVO_PANE_DEVICE
                       "\t#{?#{automatic-rename},#{?#{==:#{pane_title},#{host}},,"
                       "#{pane_title}},#{window_name}}");
  if (!lines.ok()) return {{}, lines.error};
  std::map<std::string, std::string> titles;
  for (const auto& line : split(lines.value, '\n')) {
    auto tab = line.find('\t');
    if (tab != std::string::npos && tab > 0) titles[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return {titles, std::nullopt};
}

struct TmuxTerminal::TitledTab {
  std::string tty;
  std::string socketPath;
  std::string windowId;
  bool automatic = false;   // tmux names the window after its program
  bool ours = false;        // the window still has the name `setTitles` gave it
  bool autoBefore = false;  // before that, tmux named it
  std::string name;
};

TerminalResult<std::vector<TmuxTerminal::TitledTab>> TmuxTerminal::titledTabs() {
  auto lines = listing(sessionServers(), titledTabFormat);
  std::vector<TitledTab> tabs;
  for (const auto& line : split(lines.value, '\n')) {
    auto f = split(line, '\t', titledTabFields);
    if (f.size() != titledTabFields) continue;
    tabs.push_back({f[0], f[1], f[2], f[3] == "1", f[4] == "1", f[5] == "1", f[6]});
  }
  return {std::move(tabs), lines.error};
}

std::optional<TerminalError> TmuxTerminal::noteTitleBefore(const TitledTab& tab) {
  const std::string& window = tab.windowId;
  if (tab.automatic) {
    if (auto error = tmux(tab.socketPath, "tmux set-option", {"set-option", "-w", "-t", window, titleAutoOption, "1"}))
      return error;
    return tmux(tab.socketPath, "tmux set-option", {"set-option", "-wu", "-t", window, titleBeforeOption});
  }
  if (auto error = tmux(tab.socketPath, "tmux set-option",
                        {"set-option", "-w", "-t", window, titleBeforeOption, Tmux::literalArgument(tab.name)}))
    return error;
  return tmux(tab.socketPath, "tmux set-option", {"set-option", "-wu", "-t", window, titleAutoOption});
}

std::optional<TerminalError> TmuxTerminal::setTitles(const std::map<std::string, std::string>& titles) {
  if (titles.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto tabs = titledTabs();
  if (!tabs.ok()) return tabs.error;
  std::set<std::string> named;  // windows of several listed tabs are named once
  for (const auto& tab : tabs.value) {
    auto title = titles.find(tab.tty);
    if (title == titles.end() || !named.insert(tab.socketPath + "\n" + tab.windowId).second) continue;
    if (!tab.ours) {
      if (auto error = noteTitleBefore(tab)) return error;
    }
    // tmux reads a window's new name as a format.
    auto name = Tmux::literalArgument(Tmux::formatLiteral(title->second));
    if (auto error = tmux(tab.socketPath, "tmux rename-window", {"rename-window", "-t", tab.windowId, "--", name}))
      return error;
    if (auto error = tmux(tab.socketPath, "tmux set-option",
                          {"set-option", "-w", "-t", tab.windowId, titleOption, Tmux::literalArgument(title->second)}))
      return error;
  }
  return std::nullopt;
}

std::optional<TerminalError> TmuxTerminal::restoreTitles(const std::set<std::string>& ttys) {
  if (ttys.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto tabs = titledTabs();
  if (!tabs.ok()) return tabs.error;
  for (const auto& tab : tabs.value) {
    if (!tab.ours || !ttys.count(tab.tty)) continue;
    const std::string& window = tab.windowId;
    std::optional<TerminalError> error;
    if (tab.autoBefore) {
      error = tmux(tab.socketPath, "tmux set-option", {"set-option", "-w", "-t", window, "automatic-rename", "on"});
    } else {
      auto before = run(tab.socketPath, {"show-options", "-wv", "-t", window, titleBeforeOption});
      if (before.status != 0) return errorOf("tmux show-options", before);
      std::string name =
          before.output.ends_with('\n') ? before.output.substr(0, before.output.size() - 1) : before.output;
      error = tmux(tab.socketPath, "tmux rename-window",
                   {"rename-window", "-t", window, "--", Tmux::literalArgument(Tmux::formatLiteral(name))});
    }
    if (error) return error;
    for (const char* option : {titleOption, titleBeforeOption, titleAutoOption})
      tmux(tab.socketPath, "tmux set-option", {"set-option", "-wu", "-t", window, option});
  }
  return std::nullopt;
}

TerminalResult<std::vector<TerminalController::RawWindow>> TmuxTerminal::readWindowLayout() {
  std::lock_guard lock(mutex_);
  auto panes = listPanes(sessionServers());
  if (!panes.ok()) return {{}, panes.error};
  std::vector<RawWindow> layout;
  std::map<std::string, std::optional<std::array<int, 4>>> boundsBySession;
  for (const auto& pane : panes.value) {
    if (pane.tty.empty()) continue;
    auto known = boundsBySession.find(sessionKey(pane));
    if (known == boundsBySession.end()) {
      std::optional<std::array<int, 4>> bounds;
      if (pane.titled && pane.attached) {
        if (auto window = emulatorWindow(pane, false)) bounds = x11_->bounds(*window);
      }
      known = boundsBySession.emplace(sessionKey(pane), bounds ? bounds : pane.storedBounds).first;
    }
    if (!known->second) continue;
    const auto& b = *known->second;
    layout.push_back({pane.tty, pane.tab, pane.tabCount, {double(b[0]), double(b[1]), double(b[2]), double(b[3])}});
  }
  return {layout, std::nullopt};
}

TerminalResult<std::vector<TerminalController::IdleWindow>> TmuxTerminal::idleWindows() {
  std::lock_guard lock(mutex_);
  // Only the user's default server: the windows are closed by their number there.
  auto panes = listPanes({});
  if (!panes.ok()) return {{}, panes.error};
  auto tree = PaneProcesses::ProcessTree::read();
  std::set<std::string> busySessions;
  for (const auto& pane : panes.value) {
    // A program started directly in the pane (an editor, a log follower, a server) is as busy as one started
    // from its shell; a pane kept after its program ended still shows what that program left.
    if (pane.tty.empty() || !PaneProcesses::isIdleShell(pane.pid, tree)) busySessions.insert(pane.sessionId);
  }
  std::vector<IdleWindow> windows;
  for (const auto& pane : panes.value) {
    auto id = windowNumber(pane.sessionId);
    if (!id || busySessions.count(pane.sessionId)) continue;
    if (windows.empty() || windows.back().id != *id) windows.push_back({*id, {}, pane.sessionName, pane.sessionMade});
    windows.back().ttys.push_back(pane.tty);
  }
  return {windows, std::nullopt};
}

std::optional<TerminalError> TmuxTerminal::closeWindows(const std::vector<int>& windowIds) {
  std::lock_guard lock(mutex_);
  std::optional<TerminalError> firstError;
  for (int id : windowIds) {
    auto result = run(std::nullopt, {"kill-session", "-t", "$" + std::to_string(id)});
    bool gone = result.output.find("can't find session") != std::string::npos || noServer(result);
    if (!gone && !firstError) firstError = errorOf("tmux kill-session", result);
  }
  return firstError;
}

TerminalResult<int> TmuxTerminal::setBounds(const std::vector<Placement>& placements) {
  if (placements.empty()) return {0, std::nullopt};
  std::lock_guard lock(mutex_);
  auto panes = listPanes(sessionServers());
  if (!panes.ok()) return {0, panes.error};
  std::set<std::pair<std::string, std::string>> placed;  // socket and session: one window each
  int shown = 0;                                         // the placed sessions that a client shows in a window
  // The windows whose title is not shown yet.
  struct Unseen {
    const Pane* pane;
    std::string title;
    std::array<int, 4> bounds;
  };
  std::vector<Unseen> unseen;
  auto* x11 = display();
  for (const auto& placement : placements) {
    auto pane = std::find_if(panes.value.begin(), panes.value.end(),
                             [&](const Pane& p) { return !p.tty.empty() && p.tty == placement.tty; });
    // Two sessions in one tmux session share its window: the first placement is the window's.
    if (pane == panes.value.end() || !placed.emplace(pane->socketPath, pane->sessionId).second) continue;
    auto error = tmux(pane->socketPath, "tmux set-option",
                      {"set-option", "-t", pane->sessionId, boundsOption, boundsText(placement.bounds)});
    if (error) return {0, error};
    shown += pane->attached;
    if (!x11 || !pane->attached) continue;
    if (auto title = windowTitle(*pane)) {
      if (auto window = titledWindow(*pane, *title)) x11->move(*window, placement.bounds);
      else unseen.push_back({&*pane, *title, placement.bounds});
    } else if (auto window = clientWindow(*pane)) {
      x11->move(*window, placement.bounds);
    }
  }
  // A window just opened may not show its title yet; a client that shows no title never will. All of them are
  // waited for together, once.
  auto deadline = std::chrono::steady_clock::now() + options_.titleWait;
  while (!unseen.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(titlePoll);
    std::erase_if(unseen, [&](const auto& wanted) {
      auto window = titledWindow(*wanted.pane, wanted.title);
      if (window) x11->move(*window, wanted.bounds);
      return window.has_value();
    });
  }
  return {shown, std::nullopt};
}

std::optional<TerminalError> TmuxTerminal::focus(const std::string& tty) {
  std::lock_guard lock(mutex_);
  auto pane = paneOn(tty);
  if (!pane.ok()) {
    if (pane.error->kind != TerminalError::Kind::notInTmux) return pane.error;
    // A session outside tmux: its emulator window can still be raised.
    auto* x11 = display();
    auto window = x11 ? x11->findByProcess(processesBehind(tty)) : std::nullopt;
    if (!window) return pane.error;
    x11->activate(*window);
    return std::nullopt;
  }
  const auto& server = pane.value.socketPath;
  if (auto error = tmux(server, "tmux select-window", {"select-window", "-t", pane.value.windowId})) return error;
  if (auto error = tmux(server, "tmux select-pane", {"select-pane", "-t", pane.value.id})) return error;
  if (auto window = emulatorWindow(pane.value, pane.value.attached)) {
    x11_->activate(*window);
    return std::nullopt;
  }
  // Nobody shows the session (its emulator window was closed): show it again.
  if (!pane.value.attached) return showInEmulator(pane.value);
  return std::nullopt;
}

std::optional<TerminalError> TmuxTerminal::type(const std::string& tty, const std::string& text) {
  std::lock_guard lock(mutex_);
  auto pane = paneOn(tty);
  if (!pane.ok()) return pane.error;
  const auto& server = pane.value.socketPath;
  return errorOf("tmux send-keys", heardFrom(server, Tmux::typeLine(pane.value.id, text, server)));
}

std::optional<TerminalError> TmuxTerminal::press(const std::string& tty, const std::string& keys) {
  std::lock_guard lock(mutex_);
  auto pane = paneOn(tty);
  if (!pane.ok()) return pane.error;
  const auto& server = pane.value.socketPath;
  return errorOf("tmux send-keys", heardFrom(server, Tmux::pressKeys(pane.value.id, keys, server)));
}

TerminalResult<std::string> TmuxTerminal::screen(const std::string& tty) {
  std::lock_guard lock(mutex_);
  auto pane = paneOn(tty);
  if (!pane.ok()) return {{}, pane.error};
  auto shown = run(pane.value.socketPath, {"capture-pane", "-p", "-J", "-t", pane.value.id});
  if (auto error = errorOf("tmux capture-pane", shown)) return {{}, error};
  return {std::move(shown.output), std::nullopt};
}

TerminalResult<TerminalController::ScreenWithHistory> TmuxTerminal::screenWithHistory(const std::string& tty) {
  std::lock_guard lock(mutex_);
  auto pane = paneOn(tty);
  if (!pane.ok()) return {{}, pane.error};
  const std::string& id = pane.value.id;
  // One tmux call, so that nothing scrolls between the two parts: the history, the mark with the history's size,
  // the screen. Without any history tmux captures the screen's first line instead, which is dropped.
  const std::string oldest = "-" + std::to_string(screenHistory);
  const std::string mark = std::string(historyEnd) + "#{history_size}";
  auto read = run(pane.value.socketPath, {"capture-pane",    "-p", "-J", "-S", oldest, "-E", "-1", "-t", id, ";",  //
                                          "display-message", "-p", "-t", id,   mark,   ";",                        //
                                          "capture-pane",    "-p", "-J", "-t", id});
  if (auto error = errorOf("tmux capture-pane", read)) return {{}, error};
  auto historyEnds = read.output.find(historyEnd);
  auto screenStarts = read.output.find('\n', historyEnds);
  if (screenStarts == std::string::npos)
    return {{}, TerminalError{TerminalError::Kind::failed, "tmux capture-pane", "no screen after the history"}};
  auto size = std::string_view(read.output).substr(historyEnds + 1, screenStarts - historyEnds - 1);
  std::string history = size != "0" ? read.output.substr(0, historyEnds) : "";
  return {{std::move(history), read.output.substr(screenStarts + 1)}, std::nullopt};
}

TerminalResult<std::uint64_t> TmuxTerminal::tabOpened(const std::string& tty) {
  std::lock_guard lock(mutex_);
  auto pane = paneOn(tty);
  if (!pane.ok()) return {0, pane.error};
  return paneOpened(pane.value, "tmux list-panes");
}

TerminalResult<std::uint64_t> TmuxTerminal::paneOpened(const Pane& pane, const std::string& call) {
  auto process = ProcessUtil::kinfo(pane.pid);
  if (!process) return {0, TerminalError{TerminalError::Kind::tabNotFound, call, pane.tty + " ended"}};
  return {process->startTicks, std::nullopt};
}

std::optional<TerminalError> TmuxTerminal::closeTab(const std::string& tty, std::uint64_t programStarted) {
  std::lock_guard lock(mutex_);
  auto pane = paneOn(tty);
  if (!pane.ok()) return pane.error;
  // The ended program's own pane was there before it; one opened since (its tab closed and the device was given
  // to a new terminal) is the user's.
  auto opened = paneOpened(pane.value, "tmux kill-pane");
  if (!opened.ok()) return opened.error;
  if (opened.value > programStarted)
    return TerminalError{TerminalError::Kind::tabNotFound, "tmux kill-pane", tty + " was opened after the program"};
  // Whatever else still runs there (an editor, a job started from the shell) is the user's and stays open.
  if (!PaneProcesses::isIdleShell(pane.value.pid, PaneProcesses::ProcessTree::read()))
    return TerminalError{TerminalError::Kind::busy, "tmux kill-pane", tty + " still runs a program"};
  // tmux closes the window, and the session, with its last pane.
  return tmux(pane.value.socketPath, "tmux kill-pane", {"kill-pane", "-t", pane.value.id});
}

}  // namespace murvo
