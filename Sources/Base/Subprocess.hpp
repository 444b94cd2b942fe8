#pragma once
// Runs a program (argv, no shell) in its own process group with posix_spawn: feeds its standard input,
// captures its outputs with poll, enforces an optional deadline (SIGTERM to the group, then SIGKILL),
// and always reaps it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

class Subprocess {
 public:
  // Ends runs early from another thread: once `stop` is called, the program a run waits for is killed with its
  // process group, and a run that starts afterwards starts nothing; either returns at once with `stopped` set.
  class Stopper {
   public:
    Stopper();
    ~Stopper();
    Stopper(const Stopper&) = delete;
    Stopper& operator=(const Stopper&) = delete;
    void stop();
    bool stopped() const;
    // Readable once stopped, for a poll.
    int descriptor() const { return fd_; }

   private:
    int fd_;
  };

  struct Options {
    std::string input;                                 // bytes written to standard input, which is then closed
    std::optional<std::chrono::milliseconds> timeout;  // deadline from the start; none: wait for the end
    std::chrono::milliseconds killGrace{2000};         // after SIGTERM on deadline, SIGKILL follows this much later
    std::map<std::string, std::string> setEnv;         // variables added or replaced in the child's environment
    std::vector<std::string> unsetEnv;                 // variables removed from the child's environment
    std::optional<std::filesystem::path> workingDirectory;  // the child's working directory
    bool mergeErrorIntoOutput = false;  // standard error shares the output pipe, so `out` keeps the writing order
    // The most bytes kept of each output; past it that pipe is closed, and the program gets EPIPE (or SIGPIPE) on
    // its next write, as a writer into `head` does.
    std::optional<std::size_t> outputLimit;
    const Stopper* stopper = nullptr;  // ends the run early when stopped; must outlive the run
  };
  struct Result {
    int spawnError = 0;     // errno when the program could not be started (e.g. ENOENT), else 0
    int exitCode = -1;      // exit status when it exited normally, else -1
    int signal = 0;         // the signal that ended it, else 0
    bool timedOut = false;  // the deadline passed and the group was terminated
    std::string out;
    std::string err;
    bool outCut = false;   // standard output went on past outputLimit
    bool stopped = false;  // the stopper ended the run (the program, if it started, was killed)
    // True when the program started, exited by itself with status 0 and did not time out.
    bool ok() const { return spawnError == 0 && !timedOut && !stopped && signal == 0 && exitCode == 0; }
  };

  // Runs `argv` (argv[0] searched in PATH unless it contains "/") and waits for it; never throws for the
  // child's failures (see Result), throws std::invalid_argument for an empty argv.
  static Result run(const std::vector<std::string>& argv, const Options& options);
  static Result run(const std::vector<std::string>& argv) { return run(argv, Options{}); }
  // The executable file `name` would run as: searched in PATH (or taken as is when it contains "/").
  static std::optional<std::filesystem::path> which(std::string_view name);
  // A regular file this user may execute.
  static bool isExecutableFile(const std::filesystem::path& path);
};

}  // namespace murvo
