#pragma once
// A child process spoken to through pipes (such as `murvo feed`), and waiting for a condition in tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Support/Eventually.hpp"

extern char** environ;

namespace murvo::test {

// The environment of this process with some variables replaced (a value of nullopt removes one).
inline std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!changes.count(text.substr(0, text.find('=')))) result.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

// A running program whose standard input and output are pipes held by the test; killed at the end.
class ChildProcess {
 public:
  // Where the child's error output goes: the test's own (shown with its result), or nowhere.
  enum class Errors { shown, discarded };

  ChildProcess(std::vector<std::string> argv, const std::vector<std::string>& environment,
               Errors errors = Errors::shown) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errors == Errors::discarded) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A process group of its own: a signal the child sends to "its group" reaches no one else.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args, env;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envCopy = environment;
    for (auto& e : envCopy) env.push_back(e.data());
    env.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (rc != 0) throw std::runtime_error("spawn " + argv[0]);
  }
  pid_t pid() const { return pid_; }

  ~ChildProcess() {
    closeInput();
    closeOutput();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Asks the program to end (SIGTERM), so that it can clean up after itself; killed when it does not in time.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(3)) {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!waitExit(grace)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void writeLine(const std::string& line) { writeRaw(line + "\n"); }
  void writeRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write to child");
      done += static_cast<std::size_t>(n);
    }
  }
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void closeOutput() {
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

  // The next line the feed wrote, or nothing when none came within `timeout` (or the output ended).
  std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{output_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      ssize_t n = read(output_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The next message as JSON; throws when none came in time.
  nlohmann::json readMessage(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    auto line = readLine(timeout);
    if (!line) throw std::runtime_error("no line from the child in time");
    return nlohmann::json::parse(*line);
  }

  // Reads messages until one of kind `t` for which `accept` holds; the others are dropped.
  template <class Accept>
  nlohmann::json waitFor(const std::string& t, Accept accept, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("no matching " + t + " message in time");
      auto line = readLine(left);
      if (!line) continue;
      auto message = nlohmann::json::parse(*line);
      latest_[message.value("t", "")] = message;
      if (message.value("t", "") == t && accept(message)) return message;
    }
  }

  // The newest message of kind `t` that waitFor read, dropped or not; null before the first.
  nlohmann::json latest(const std::string& t) const {
    auto found = latest_.find(t);
    return found == latest_.end() ? nlohmann::json() : found->second;
  }

  // The result of the command with `id`; states and pings in between are dropped.
  nlohmann::json resultFor(const std::string& id, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return waitFor(
        "result", [&](const nlohmann::json& m) { return m["result"]["id"] == id; }, timeout)["result"];
  }

  // The exit status once the process ended within `timeout`, else nothing.
  std::optional<int> waitExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
  std::map<std::string, nlohmann::json> latest_;
};

}  // namespace murvo::test
