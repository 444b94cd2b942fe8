#pragma once
// Facts about processes from the Linux process table (/proc): parent, short name, executable,
// controlling terminal, liveness, and the Claude Code process that owns a helper call.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace murvo {

// The fields of one process's /proc/<pid>/stat that the system uses.
struct ProcessRecord {
  pid_t pid = 0;
  pid_t parentPid = 0;
  std::string command;          // the kernel's short name (comm, at most 15 bytes)
  std::uint32_t ttyNumber = 0;  // tty_nr: the controlling terminal's encoded device number, 0 for none
  pid_t processGroup = 0;
  pid_t foregroundGroup = 0;     // tpgid: the process group in the foreground of that terminal, 0 or -1 for none
  std::uint64_t startTicks = 0;  // when it started, in clock ticks since the machine booted
  bool zombie = false;           // it ended and its parent has not yet collected it
};

namespace ProcessUtil {

std::optional<ProcessRecord> kinfo(pid_t pid);
std::optional<pid_t> parentPid(pid_t pid);
std::optional<std::string> command(pid_t pid);
std::optional<std::string> executablePath(pid_t pid);
// The controlling terminal as tmux names a pane's tty ("/dev/pts/3"), or nothing.
std::optional<std::string> tty(pid_t pid);
std::optional<std::string> tty(const ProcessRecord& record);
// When the process started, to the precision of the boot time (a second); nothing for a process that is gone.
std::optional<std::chrono::system_clock::time_point> startTime(pid_t pid);
// When the machine booted, to the second, as the kernel tells it now.
std::optional<std::chrono::system_clock::time_point> bootTime();
// When the process of `record` started, given the machine's `bootTime`.
std::chrono::system_clock::time_point startTime(const ProcessRecord& record,
                                                std::chrono::system_clock::time_point bootTime);
// What became of a signal meant for one process only.
struct SignalResult {
  enum class Outcome {
    sent,
    ended,         // no process has that id (any more)
    otherProcess,  // the id now names a process that started later than the one meant
    failed,        // the system refused to send it; `error` says why
  };
  Outcome outcome = Outcome::ended;
  int error = 0;
};
// Sends `signal` to `pid` only while that id names a process that started no later than `latestStart`: the id of
// an ended process goes to later ones, which all started after it. The check and the signal reach one process (a
// pidfd holds it between them), so the id cannot change hands in between. Never signals a group (ids of 0 or less).
SignalResult signalIfStartedBy(pid_t pid, std::chrono::system_clock::time_point latestStart, int signal);
// Signal 0 succeeds, or fails only for lack of permission, and the process is no zombie; false for ids of 0
// or less.
bool isAlive(pid_t pid);
// The same with the process's record as `kinfo` read it (none when it could not), for asking several things of one
// read of /proc.
bool isAlive(pid_t pid, const std::optional<ProcessRecord>& record);
// `pid` still names the process that started at `startTicks` (clock ticks since boot, as its record has them), and
// it is alive; where that start was not known (0), any live process of the id counts.
bool stillRuns(pid_t pid, std::uint64_t startTicks);
// Whether another process group holds the foreground of the process's controlling terminal, so that keys typed there
// reach that group and not the process: it was suspended or sent to the background, and another program (perhaps
// another session) has the terminal. False for a process without a terminal or whose record could not be read.
bool leftItsTerminal(pid_t pid);
pid_t ownParent();
std::string hostName();
// Named "claude", or an executable path that says so (".../claude", ".../claude/...", "claude-code").
bool looksLikeClaude(pid_t pid);
bool looksLikeClaude(pid_t pid, const std::optional<ProcessRecord>& record);
// The nearest process from `start` upwards (at most 15 processes) that has a Claude Code session
// registry entry (not one left from an earlier process with its id) or looks like Claude Code.
std::optional<pid_t> findClaudeAncestor(pid_t start);

}  // namespace ProcessUtil
}  // namespace murvo
