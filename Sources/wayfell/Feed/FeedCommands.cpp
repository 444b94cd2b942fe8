// The feed's commands: typing into a session's tmux pane, starting Claude Code in a new tmux session,
// ending a session, bringing its pane to the front, running the helper itself and replacing a project's todo list.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "Base/Tmux.hpp"
#include "WayfellCore/ClaudeTyping.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"
#include "wayfell/Feed/Feed.hpp"

namespace murvo::Feed {

namespace {

using TimeLeft = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A command that waited behind slower ones until the application stopped waiting for its result is not run: the
// user was told that it failed, and may have given it again (a reply would be typed twice, a session started twice).
// The margin leaves the command time to run and its result time to travel.
constexpr std::chrono::steady_clock::duration patience = FeedProtocol::resultWait * 2 / 3;
// Tests make the feed's patience short.
constexpr const char* patienceForTests = "WAYFELL_TEST_FEED_PATIENCE_SECONDS";
// Commands that never end by themselves would hold the command reader forever.
constexpr std::array<std::string_view, 4> longRunningCommands{"feed", "agent", "pair", "debug-phone"};

Outcome failure(std::string message) { return {false, std::move(message)}; }
Outcome success(std::string message = "") { return {true, std::move(message)}; }
Outcome noLongerRunning() { return failure(L("Session läuft nicht mehr", "Session no longer running")); }
Outcome tooLate() {
  return failure(
      L("Zu lange auf dem Server gewartet – nicht ausgeführt", "Waited too long on the server – not carried out"));
}

// A reply is typed only while the application still waits for its answer: tmux may have kept the feed waiting.
Outcome send(const FeedCommand& command, Clock::time_point deadline) {
  auto target = sessionOf(command);
  // A registry entry outlives a process that did not end cleanly, and its pid may name another program's pane now.
  if (!target || !ClaudeSessionReader::isItsProcess(*target)) return noLongerRunning();
  auto text = Tmux::typeableText(command.text.value_or(""));
  if (text.empty()) return failure(L("Kein Text", "No text"));
  auto pane = paneOf(*target);
  if (!pane) {
    return failure(L("Session läuft nicht in tmux – Antworten nur dort möglich",
                     "Session isn't running in tmux – replies need tmux"));
  }
  // Suspended or sent to the background, the session leaves its pane to another program, perhaps another session.
  if (ProcessUtil::leftItsTerminal(target->pid)) {
    return failure(L("Claude Code ist in seinem Terminal nicht im Vordergrund",
                     "Claude Code isn't in the foreground of its terminal"));
  }
  bool late = false;
  ClaudeTyping::Pane shown{[&]() -> std::optional<std::string> {
                             auto captured = Tmux::run({"capture-pane", "-p", "-J", "-t", *pane});
                             return captured.status == 0 ? std::optional(captured.output) : std::nullopt;
                           },
                           [&] {
                             late = Clock::now() >= deadline;
                             return !late && Tmux::typeLine(*pane, text).status == 0;
                           }};
  auto typing = ClaudeTyping::typeLine(shown, text);
  if (late) return tooLate();
  if (typing.outcome == ClaudeTyping::Outcome::refused) return failure(typing.refusal);
  if (typing.outcome != ClaudeTyping::Outcome::typed) {
    return failure(L("tmux: Senden fehlgeschlagen", "tmux: sending failed"));
  }
  return success();
}

// The session's window becomes its tmux session's current one, and its pane that window's active one: a client
// attached to the tmux session shows the session, also where the tmux session has other windows.
Outcome focus(const FeedCommand& command) {
  auto target = sessionOf(command);
  if (!target || !ClaudeSessionReader::isItsProcess(*target)) return noLongerRunning();
  auto pane = paneOf(*target);
  if (!pane) return failure(L("Session läuft nicht in tmux", "Session isn't running in tmux"));
  auto selected = Tmux::run({"select-window", "-t", *pane, ";", "select-pane", "-t", *pane});
  if (selected.status != 0) return failure("tmux: " + Text::trimWhitespaceAndNewlines(selected.output));
  return success();
}

Outcome kill(const FeedCommand& command) {
  auto target = sessionOf(command);
  if (!target) return success();
  // A registry entry outlives a process that did not end cleanly, and its pid may belong to another program now.
  auto ended = ClaudeSessionReader::terminate(*target);
  switch (ended.outcome) {
    case ProcessUtil::SignalResult::Outcome::sent:
    case ProcessUtil::SignalResult::Outcome::ended:
      return success();
    case ProcessUtil::SignalResult::Outcome::otherProcess:
      return failure(L("Nicht beendet: Prozess ", "Not ended: process ") + std::to_string(target->pid) +
                     L(" gehört nicht mehr zu dieser Session", " no longer belongs to this session"));
    case ProcessUtil::SignalResult::Outcome::failed:
      return failure(std::strerror(ended.error));
  }
  return failure("");
}

// Where this program was started from, also when an update has replaced the file since.
std::string ownProgram() { return ProcessUtil::executablePath(::getpid()).value_or(Paths::cli().string()); }

Outcome runHelper(const FeedCommand& command, TimeLeft timeLeft) {
  auto arguments = command.args.value_or(std::vector<std::string>{});
  if (!arguments.empty()) {
    for (auto word : longRunningCommands) {
      if (arguments.front() == word) {
        return failure(L("Im Feed nicht möglich: ", "Not possible in the feed: ") + arguments.front());
      }
    }
  }
  auto result = capture(ownProgram(), arguments, command.input, timeLeft);
  if (result.timedOut)
    return failure(L("Auf dem Server zu lange gebraucht – abgebrochen", "Took too long on the server – stopped"));
  return {result.status == 0, Text::trimWhitespaceAndNewlines(result.output)};
}

Outcome replaceTodos(const FeedCommand& command, TimeLeft timeLeft) {
  if (!command.path || !command.todos) return failure(L("Kein Projekt", "No project"));
  auto project = ProjectResolver::resolve(*command.path, WayfellConfig::load().projectRoots);
  try {
    TodoStore::update(
        project, [&](std::vector<TodoItem>& items) { items = *command.todos; }, currentTime(), timeLeft);
  } catch (const FileLockBusy&) {
    return failure(L("Status von einem anderen Programm gesperrt – nicht ausgeführt",
                     "Status locked by another program – not carried out"));
  } catch (const TodoStore::TodoError& error) {
    return failure(error.description());
  } catch (const std::exception& error) {
    return failure(error.what());
  }
  return success();
}

// The line tmux runs: Claude Code as the last program of an interactive login shell of the user's shell. Every word
// is quoted: the user's shell would read an argument such as "opus[1m]" as a pattern of file names.
std::string claudeCommandLine(const FeedCommand& command) {
  std::vector<std::string> arguments{"claude"};
  if (command.args) arguments.insert(arguments.end(), command.args->begin(), command.args->end());
  if (command.resume.value_or(false) && ProjectResolver::hasClaudeHistory(*command.path))
    arguments.push_back("--continue");
  std::string inner = "exec";
  for (const auto& argument : arguments) inner += " " + System::quotedShellWord(argument);
  const char* shell = std::getenv("SHELL");
  return "exec " + System::quotedShellWord(shell ? shell : "/bin/bash") + " -lic " + System::quotedShellWord(inner);
}

// A line that is not run still gets its answer when its id can be read, so the application waits for nothing.
void answerUnreadable(const LineReader::Line& line) {
  auto head = FeedCommandHead::read(line.text);
  if (!head.id) return;
  std::string message = line.tooLong         ? L("Befehl zu lang (über 1 MiB)", "Command too long (over 1 MiB)")
                        : head.unknownKind() ? L("Unbekannte Befehlsart", "Unknown kind of command")
                                             : L("Befehl nicht lesbar", "Unreadable command");
  emit(FeedMessage::makeResult(FeedResult{*head.id, false, message}));
}

std::chrono::steady_clock::duration commandPatience() {
  const char* seconds = std::getenv(patienceForTests);
  if (!seconds) return patience;
  char* end = nullptr;
  long value = std::strtol(seconds, &end, 10);
  return end != seconds && *end == '\0' && value > 0 ? std::chrono::seconds(value) : patience;
}

// The lines of the connection with when they came: a thread of their own takes them off the connection at once, while
// the commands run one after the other.
class Arrivals {
 public:
  struct Arrival {
    LineReader::Line line;
    Clock::time_point at;
  };

  void put(LineReader::Line line) {
    std::lock_guard guard(lock_);
    waiting_.push_back({std::move(line), Clock::now()});
    changed_.notify_one();
  }
  void end() {
    std::lock_guard guard(lock_);
    ended_ = true;
    changed_.notify_one();
  }
  // The next line; nothing once the connection ended and every line was taken.
  std::optional<Arrival> take() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return !waiting_.empty() || ended_; });
    if (waiting_.empty()) return std::nullopt;
    Arrival next = std::move(waiting_.front());
    waiting_.pop_front();
    return next;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Arrival> waiting_;
  bool ended_ = false;
};

}  // namespace

std::optional<ClaudeSession> sessionOf(const FeedCommand& command) {
  if (!command.session) return std::nullopt;
  for (auto& entry : ClaudeSessionReader::running()) {
    if (entry.sessionId == *command.session && (!command.pid || entry.pid == *command.pid)) return std::move(entry);
  }
  return std::nullopt;
}

std::optional<std::string> paneOf(const ClaudeSession& session) {
  auto tty = ProcessUtil::tty(session.pid);
  if (!tty) return std::nullopt;
  auto panes = Tmux::panes();
  auto pane = panes.find(*tty);
  if (pane == panes.end()) return std::nullopt;
  return pane->second.id;
}

namespace {

// A session is started only while the application still waits for the answer, which names it.
Outcome startBefore(const FeedCommand& command, Clock::time_point deadline) {
  if (!Tmux::path()) {
    return failure(L("tmux fehlt auf dem Server (z. B. sudo apt install tmux)",
                     "tmux is missing on the server (e.g. sudo apt install tmux)"));
  }
  if (!command.path) return failure(L("Kein Ordner", "No folder"));
  std::error_code error;
  if (!std::filesystem::is_directory(*command.path, error)) {
    return failure(L("Ordner nicht gefunden", "Folder not found"));
  }
  auto project = ProjectResolver::resolve(*command.path, WayfellConfig::load().projectRoots);
  auto name = Tmux::freeSessionName(Tmux::sessionBase(Paths::safeFileName(project.name)));
  // tmux reads the start folder as a format, and a ";" at its end as the end of the command.
  auto folder = Tmux::literalArgument(Tmux::formatLiteral(*command.path));
  if (Clock::now() >= deadline) return tooLate();
  auto started =
      Tmux::run({"new-session", "-d", "-s", name, "-c", folder, "-x", "200", "-y", "50", claudeCommandLine(command)});
  if (started.status != 0) return failure("tmux: " + Text::trimWhitespaceAndNewlines(started.output));
  Tmux::run({"set-option", "-t", name, "set-titles", "on"});
  Tmux::run({"set-option", "-t", name, "set-titles-string", "#S"});
  return success(name);
}

}  // namespace

Outcome start(const FeedCommand& command) { return startBefore(command, Clock::now() + longestStep); }

Outcome execute(const FeedCommand& command, TimeLeft timeLeft) {
  const auto deadline = Clock::now() + timeLeft;
  switch (command.kind) {
    case FeedCommand::Kind::send:
      return send(command, deadline);
    case FeedCommand::Kind::start:
      return startBefore(command, deadline);
    case FeedCommand::Kind::kill:
      return kill(command);
    case FeedCommand::Kind::focus:
      return focus(command);
    case FeedCommand::Kind::murvo:
      return runHelper(command, timeLeft);
    case FeedCommand::Kind::todos:
      return replaceTodos(command, timeLeft);
  }
  return failure("");
}

void LineReader::fill() {
  auto keep = [this](std::string_view text) { ready_.push_back({std::string(text), false}); };
  auto dropped = [this](std::string_view head) { ready_.push_back({std::string(head), true}); };
  std::array<char, 65536> chunk{};
  for (;;) {
    ssize_t count = ::read(fd_, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ended_ = true;
      splitter_.finish(keep, dropped);
      return;
    }
    splitter_.append(std::string_view(chunk.data(), static_cast<std::size_t>(count)), keep, dropped);
    return;
  }
}

std::optional<LineReader::Line> LineReader::next() {
  while (ready_.empty() && !ended_) fill();
  if (ready_.empty()) return std::nullopt;
  Line line = std::move(ready_.front());
  ready_.pop_front();
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  return line;
}

void readCommands() {
  auto arrivals = std::make_shared<Arrivals>();
  std::thread([arrivals] {
    LineReader reader(STDIN_FILENO, maxCommandLine, commandHeadKept);
    while (auto line = reader.next()) arrivals->put(std::move(*line));
    arrivals->end();
  }).detach();
  const auto waitsAtMost = commandPatience();
  while (auto next = arrivals->take()) {
    const LineReader::Line& line = next->line;
    if (line.text.empty()) continue;
    auto command = line.tooLong ? std::nullopt : FeedCommand::decode(line.text);
    if (!command) {
      answerUnreadable(line);
      continue;
    }
    auto timeLeft = std::chrono::duration_cast<TimeLeft>(waitsAtMost - (Clock::now() - next->at));
    auto outcome = timeLeft <= TimeLeft::zero() ? tooLate() : execute(*command, timeLeft);
    emit(FeedMessage::makeResult(FeedResult{command->id, outcome.ok, outcome.message}));
  }
  // The application closed its end and every command it sent has its answer: the feed has no one to serve. _exit
  // leaves the state loop where it is.
  ::_exit(0);
}

}  // namespace murvo::Feed
