#pragma once
// A tmux server of the test's own, in a folder of the test's own (TMUX_TMPDIR).
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Base/Subprocess.hpp"

namespace murvo::test {

// A tmux server of its own: every tmux program that gets `environment()` talks to it (and only to it).
class PrivateTmux {
 public:
  explicit PrivateTmux(std::string socketFolder) : folder_(std::move(socketFolder)) {}
  ~PrivateTmux() { run({"kill-server"}); }
  PrivateTmux(const PrivateTmux&) = delete;
  PrivateTmux& operator=(const PrivateTmux&) = delete;

  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"TMUX_TMPDIR", folder_}, {"TMUX", std::nullopt}, {"TMUX_PANE", std::nullopt}};
  }
  Subprocess::Result run(const std::vector<std::string>& arguments) const {
    Subprocess::Options options;
    options.setEnv["TMUX_TMPDIR"] = folder_;
    options.unsetEnv = {"TMUX", "TMUX_PANE"};
    options.timeout = std::chrono::seconds(10);
    std::vector<std::string> argv{"tmux"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Subprocess::run(argv, options);
  }
  bool hasSession(const std::string& name) const { return run({"has-session", "-t", "=" + name}).ok(); }
  std::string capturePane(const std::string& target) const { return run({"capture-pane", "-p", "-t", target}).out; }

 private:
  std::string folder_;
};

}  // namespace murvo::test
