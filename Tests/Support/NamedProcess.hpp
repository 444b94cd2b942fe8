#pragma once
// A process whose short name is the test's choice: a copy of `sleep` under that name, running until the test
// stops it (at the latest when the object goes).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace murvo::test {

class NamedProcess {
 public:
  // Several processes may share one copy: it is made only when `dir` has none yet.
  NamedProcess(const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::path program = dir / name;
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::skip_existing);
    std::string path = program.string();
    char* argv[] = {path.data(), const_cast<char*>("300"), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~NamedProcess() { stop(); }
  NamedProcess(const NamedProcess&) = delete;
  NamedProcess& operator=(const NamedProcess&) = delete;

  pid_t pid() const { return pid_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace murvo::test
