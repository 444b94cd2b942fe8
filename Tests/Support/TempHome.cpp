/*
 * Gives a test a private home directory and runs child programs with their input and output
 * captured. The home is announced through WAYFELL_HOME, and run() copies the current environment,
 * so a child started while a TempHome lives sees it too. Both public run functions share run(),
 * which spawns the child, serves its pipes from one poll loop and then reaps it; they differ only
 * in the deadline.
 */
#include "Support/TempHome.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace murvo::test {

TempHome::TempHome() {
  // mkdtemp replaces the six X in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "murvo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* old = std::getenv("WAYFELL_HOME")) previous_ = old;
  setenv("WAYFELL_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (previous_) setenv("WAYFELL_HOME", previous_->c_str(), 1);
  else unsetenv("WAYFELL_HOME");
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempHome::write(const std::filesystem::path& relative, const std::string& content) const {
  // `relative` must not be absolute, because operator/ would then drop path_.
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
}

std::string TempHome::read(const std::filesystem::path& relative) const {
  // A missing file reads as an empty string.
  std::ifstream in(path_ / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

RunResult run(const std::vector<std::string>& argv, const std::string& input, const std::vector<std::string>& extraEnv,
              std::optional<std::chrono::steady_clock::time_point> deadline) {
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not kill the test
  int inPipe[2], outPipe[2], errPipe[2];
  // With O_CLOEXEC the child keeps only the copies dup2 makes as 0, 1 and 2; a leftover write end
  // of its own input would keep it from ever seeing end of file.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  for (auto& e : extraEnv) envStore.push_back(e);
  std::vector<char*> env;
  // Pointers are taken only once envStore is complete, since growing it moves the strings.
  for (auto& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, or its reads would never reach end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  }
  RunResult result;
  size_t written = 0;
  // A blocking write of a large input could deadlock with a child that is itself blocked writing
  // output.
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  if (input.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    int wait = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(pid, SIGKILL);
        result.timedOut = true;
        break;
      }
      // Rounds the truncated milliseconds up: with 2.7 ms left, count() is 2 and poll waits 3,
      // past the deadline.
      wait = static_cast<int>(left.count()) + 1;
    }
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    if (poll(fds, inPipe[1] >= 0 ? 3 : 2, wait) <= 0) continue;
    char buf[65536];
    auto drain = [&](int fd, std::string& into, bool& open) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) into.append(buf, n);
      else if (n == 0 || errno != EINTR) open = false;
    };
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) drain(outPipe[0], result.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) drain(errPipe[0], result.err, errOpen);
    if (inPipe[1] >= 0 && fds[2].revents) {
      ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
      if (n > 0) written += n;
      if (n < 0 || written == input.size()) {
        close(inPipe[1]);
        inPipe[1] = -1;
      }
    }
  }
  // The child may have closed its outputs while still reading, so it gets end of file before wait4
  // blocks on it.
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  // An exit code is passed on as it is; death by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakKiB = usage.ru_maxrss;
  return result;
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& argv, const std::string& input,
                     const std::vector<std::string>& extraEnv) {
  return run(argv, input, extraEnv, std::nullopt);
}

RunResult runProgramWithin(std::chrono::milliseconds limit, const std::vector<std::string>& argv,
                           const std::string& input, const std::vector<std::string>& extraEnv) {
  return run(argv, input, extraEnv, std::chrono::steady_clock::now() + limit);
}

}  // namespace murvo::test
