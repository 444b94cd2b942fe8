#pragma once
// `murvo feed`: the long-running server behind one ssh connection of the application. It writes a hello,
// then the machine's state whenever it changed (a ping after 20 s of silence), and answers the commands
// it reads from standard input, one JSON line each way.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WayfellCore/FeedProtocol.hpp"
#include "WayfellCore/LineSplitter.hpp"
#include "WayfellCore/Models.hpp"

namespace murvo::Feed {

// The four parts of a state that are expensive to compute (folder scan, transcript folders, plan files).
struct SlowParts {
  std::vector<FeedFolder> folders;
  std::map<std::string, Date> recent;
  std::map<std::string, std::vector<std::string>> planSteps;
  std::vector<std::string> withHistory;

  friend bool operator==(const SlowParts&, const SlowParts&) = default;
};

// What a command did: its ok flag and its message (an error text, or what a success reports).
struct Outcome {
  bool ok = false;
  std::string message;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// ---- server loop, hello and state ----

// The `feed` command. Never returns: the process ends when standard input ends or standard output closes.
[[noreturn]] void run();
// Writes one message as one line to standard output under the output lock; a message that cannot be encoded
// is dropped. A failed write means the connection is gone and ends the process with status 0.
void emit(const FeedMessage& message);

FeedHello hello();
// The Claude Code program, searched in PATH and then in the usual install folders.
std::optional<std::string> findClaude();
// Computes the slow parts afresh and prunes old records.
SlowParts slowParts();
// The machine's state now, around the given slow parts.
FeedState currentState(const SlowParts& slow);

// The state loop's memory and decisions, apart from the clock and the sleeping, so a pass can be run at any
// chosen time.
class StateLoop {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto pause = std::chrono::milliseconds(1500);
  static constexpr auto slowInterval = std::chrono::seconds(60);
  static constexpr auto pingInterval = std::chrono::seconds(20);

  struct Sources {
    std::function<SlowParts()> slowParts;
    std::function<FeedState(const SlowParts&)> state;
  };

  explicit StateLoop(Sources sources);
  // One pass starting at `now`: the state when it changed, else a ping when one is due, else nothing.
  std::optional<FeedMessage> pass(Clock::time_point now);

 private:
  Sources sources_;
  std::optional<FeedState> lastSent_;
  std::optional<Clock::time_point> lastStateOrPing_;
  std::optional<Clock::time_point> lastSlow_;
  SlowParts slow_;
};

// ---- commands ----

// Reads one command per line from standard input and answers each that decodes, running them in turn, each within
// the time the application waits for its result: one that waited that long is answered without being run. Ends the
// process with status 0 when standard input ends and every command is answered.
[[noreturn]] void readCommands();
// Carries out a command. What may wait for another program waits at most `timeLeft` and then fails: a change of the
// project's status that another program keeps locked is not made, a run of the helper is stopped, and a reply is not
// typed nor a session started once tmux kept the feed that long.
inline constexpr std::chrono::seconds longestStep{60};
Outcome execute(const FeedCommand& command, std::chrono::milliseconds timeLeft = longestStep);
// Starts Claude Code in a new detached tmux session; the message of a success is the session's name.
Outcome start(const FeedCommand& command);
// The running Claude Code session a send or kill is for: the registry entry with the command's session id and, when
// the command names one, its process. Without a process named, the first such entry in the registry's reading order.
std::optional<ClaudeSession> sessionOf(const FeedCommand& command);
// The id of the tmux pane on the session's terminal.
std::optional<std::string> paneOf(const ClaudeSession& session);

// Longest command line the reader accepts; a longer one is not run, and answered with a failure when its id can be
// read from its start.
inline constexpr std::size_t maxCommandLine = 1 << 20;

// Of a longer line, this much of its start is kept to find its id in.
inline constexpr std::size_t commandHeadKept = std::size_t{64} << 10;

// Cuts the bytes of a file descriptor into lines (without "\n" or "\r\n"), keeping at most `maxLine` bytes
// of a line in memory: the rest of a longer line is read and thrown away but its first `headKept` bytes, and the
// line is marked too long.
class LineReader {
 public:
  struct Line {
    std::string text;  // of a line too long, its kept start
    bool tooLong = false;
  };
  LineReader(int fd, std::size_t maxLine, std::size_t headKept = 0) : fd_(fd), splitter_(maxLine, headKept) {}
  // The next line; nothing at the end of the input (a last line without "\n" still counts) or on a read error.
  std::optional<Line> next();

 private:
  void fill();
  int fd_;
  LineSplitter splitter_;
  std::deque<Line> ready_;  // the lines of the last read not yet handed out
  bool ended_ = false;
};

}  // namespace murvo::Feed
