#pragma once
// Sessions of the real Claude Code in panes of the test's private tmux server, for the application's tests: the
// home set up as `murvo install` leaves it, Claude Code talking to the tests' stand-in of the Messages API, the
// user typing at a pane, and what a pane shows and a conversation holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppWorld.hpp"
#include "Support/Eventually.hpp"
#include "Support/MessagesStandIn.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/RealClaudeCode.hpp"
#include "WayfellCore/ClaudeScreen.hpp"

namespace murvo::test {

// The home of a user who went through the set-up: the home's `bin` with the helper and `claude` on the login
// shell's PATH, and the helper installed into Claude Code with the projects' root `code`; `claude` is what
// `placeClaude` puts at the path it is given. The set-up assistant stays closed, so no window of its own takes
// the keyboard from the panel.
inline void installHelperAndClaude(AppWorld& world,
                                   const std::function<void(const std::filesystem::path&)>& placeClaude) {
  auto bin = world.home().path() / "bin";
  std::filesystem::create_directories(bin);
  placeClaude(bin / "claude");
  std::filesystem::create_symlink(helperBinary(), bin / "murvo");
  world.home().write(".profile", "PATH=\"" + bin.string() + ":$PATH\"; export PATH\n");
  world.home().write(".murvo/config.json", R"({"language":"en","onboardingDone":true})");
  auto installed = world.helper({"install", "--root", (world.home().path() / "code").string(), "--language", "en"});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
}

// The PATH the panes and the application run with.
inline std::string panePath(AppWorld& world) {
  return (world.home().path() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
}

// The application's environment: the test's tmux server, no demonstration (typing into a session is none).
inline std::map<std::string, std::optional<std::string>> appEnvironment(AppWorld& world, const PrivateTmux& tmux) {
  std::map<std::string, std::optional<std::string>> env = tmux.environment();
  env["WAYFELL_DEMO"] = std::nullopt;
  env["PATH"] = panePath(world);
  env["SHELL"] = "/bin/sh";
  return env;
}

// Starts `claude` in the tmux session `name` (120 by 30) in `folder` with the home's environment and `extra`;
// the pane's id, empty when tmux refused.
inline std::string startPane(AppWorld& world, const PrivateTmux& tmux, const std::string& name,
                             const std::string& folder, const std::map<std::string, std::string>& extra = {}) {
  std::string home = world.home().path().string();
  std::vector<std::string> command{"new-session",
                                   "-d",
                                   "-P",
                                   "-F",
                                   "#{pane_id}",
                                   "-s",
                                   name,
                                   "-x",
                                   "120",
                                   "-y",
                                   "30",
                                   "-c",
                                   folder,
                                   "-e",
                                   "HOME=" + home,
                                   "-e",
                                   "WAYFELL_HOME=" + home,
                                   "-e",
                                   "PATH=" + panePath(world)};
  for (const auto& [variable, value] : extra) command.insert(command.end(), {"-e", variable + "=" + value});
  command.push_back((world.home().path() / "bin/claude").string());
  auto started = tmux.run(command);
  if (!started.ok()) return "";
  return started.out.substr(0, started.out.find('\n'));
}

class ClaudeCodePanes {
 public:
  // Installs the helper and the real Claude Code into the world's home. Check `missing()` first.
  ClaudeCodePanes(AppWorld& world, const PrivateTmux& tmux) : world_(world), tmux_(tmux) {
    installHelperAndClaude(
        world, [](const std::filesystem::path& at) { std::filesystem::create_symlink(claudeCodeProgram(), at); });
    api_ = std::make_unique<MessagesStandIn>(MessagesStandIn::Options{(world.home().dataDir() / "bin/murvo").string()});
  }

  MessagesStandIn& api() { return *api_; }

  // Claude Code started in the project `project` (made known to it, in the permission mode "default") in the tmux
  // session `name`: its pane once it waits at its prompt, none when it did not come.
  std::optional<std::string> start(const std::string& name, const std::string& project) {
    std::string folder = world_.project(project);
    std::filesystem::create_directories(folder);
    trustProject(world_.home(), folder, "default");
    std::string pane = startPane(world_, tmux_, name, folder, claudeCodeEnvironment(api_->url()));
    if (pane.empty() || !eventually([&] { return atPrompt(pane); }, std::chrono::seconds(60))) return std::nullopt;
    return pane;
  }

  // What the pane shows now (its visible frame, wrapped lines joined).
  std::string screen(const std::string& pane) const { return tmux_.run({"capture-pane", "-p", "-J", "-t", pane}).out; }
  bool shows(const std::string& pane, const std::string& text) const {
    return eventually([&] { return screen(pane).find(text) != std::string::npos; }, std::chrono::seconds(60));
  }
  // Claude Code waits at its prompt with nothing in its input box.
  bool atPrompt(const std::string& pane) const {
    return ClaudeScreen::view(screen(pane)) == ClaudeScreen::View::prompt;
  }
  bool paneExists(const std::string& pane) const {
    return tmux_.run({"list-panes", "-a", "-F", "#{pane_id}"}).out.find(pane + "\n") != std::string::npos;
  }
  // The user types a line at the pane and sends it.
  void type(const std::string& pane, const std::string& line) const {
    tmux_.run({"send-keys", "-t", pane, "-l", "--", line});
    tmux_.run({"send-keys", "-t", pane, "Enter"});
  }

  // The id of the session in the pane, from Claude Code's registry entry of the process on the pane's terminal.
  std::optional<std::string> sessionId(const std::string& pane) const {
    std::string tty = tmux_.run({"display-message", "-p", "-t", pane, "#{pane_tty}"}).out;
    tty = tty.substr(0, tty.find('\n'));
    auto registry = world_.home().path() / ".claude/sessions";
    if (!std::filesystem::exists(registry)) return std::nullopt;
    for (const auto& file : std::filesystem::directory_iterator(registry)) {
      auto entry = nlohmann::json::parse(world_.home().read(file.path()), nullptr, false);
      if (!entry.is_object() || !entry.contains("pid") || !entry.contains("sessionId")) continue;
      std::error_code failed;
      auto input = std::filesystem::read_symlink("/proc/" + std::to_string(entry["pid"].get<int>()) + "/fd/0", failed);
      if (!failed && input == tty) return entry["sessionId"].get<std::string>();
    }
    return std::nullopt;
  }

  // The stand-in had `text` in a user's turn of some conversation.
  bool conversationHas(const std::string& text) const {
    return eventually(
        [&] {
          for (const auto& turn : api_->turns())
            if (turn.userText.find(text) != std::string::npos) return true;
          return false;
        },
        std::chrono::seconds(60));
  }
  std::vector<std::string> userMessages(const std::string& sessionId) const {
    return transcriptUserMessages(world_.home(), sessionId);
  }

 private:
  AppWorld& world_;
  const PrivateTmux& tmux_;
  std::unique_ptr<MessagesStandIn> api_;
};

}  // namespace murvo::test
