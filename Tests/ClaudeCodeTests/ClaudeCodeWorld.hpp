#pragma once
// The model's actions against the real Claude Code: the version the tests pin, installed into the build folder,
// talking to the tests' stand-in of the Messages API, started by the model in a tmux server of the test's own, and
// reporting through the helper of this build, set up as `murvo install` does it.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/TmuxTerminal.hpp"
#include "SkiffwatchModelTests/ModelFixture.hpp"
#include "Support/MessagesStandIn.hpp"
#include "Support/RealClaudeCode.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"
#include "WayfellCore/ClaudeScreen.hpp"

namespace murvo::test {

struct ClaudeCodeWorld : ModelFixture, ::testing::Test {
  ScopedLanguage language{"en"};
  std::unique_ptr<TerminalWorld> world;
  std::unique_ptr<MessagesStandIn> api;
  std::unique_ptr<AppModel> model;

  void SetUp() override {
    if (auto missing = claudeCodeMissing()) GTEST_SKIP() << *missing;
    world = std::make_unique<TerminalWorld>(home, std::nullopt, true);
    auto bin = home.path() / "bin";
    std::filesystem::remove(bin / "claude");
    std::filesystem::create_symlink(claudeCodeProgram(), bin / "claude");
    auto installed = runProgram({helperBinary(), "install", "--root", root(), "--language", "en"});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    api = std::make_unique<MessagesStandIn>(MessagesStandIn::Options{(home.dataDir() / "bin/murvo").string()});
    for (const auto& [name, value] : claudeCodeEnvironment(api->url())) env.set(name, value);
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    clock = realNow();
    terminal = std::make_unique<TmuxTerminal>(TmuxTerminal::Options{{"xterm"}});
    model = make();
  }

  // The permission mode the projects' settings ask for; none: Claude Code's own default for a new user.
  std::optional<std::string> permissionMode = "default";

  // A project folder that Claude Code trusts and starts in without its first-run questions.
  std::string project(const std::string& name) {
    auto folder = world->folder("code/" + name);
    trustProject(home, folder, permissionMode);
    return folder;
  }

  // The project's one session with its terminal, once the model lists it; refreshed at the real time.
  std::optional<SessionItem> sessionOf(const std::string& name) {
    std::optional<SessionItem> found;
    refreshUntil([&] {
      for (const ProjectItem& item : model->projects().items())
        if (item.name == name && item.sessions.size() == 1 && item.sessions[0].tty) found = item.sessions[0];
      return found.has_value();
    });
    return found;
  }
  const ProjectItem* projectNamed(const std::string& name) const {
    for (const ProjectItem& item : model->projects().items())
      if (item.name == name) return &item;
    return nullptr;
  }
  // Starts Claude Code in the project as the panel does and waits until it is listed and waits at its prompt.
  std::optional<SessionItem> started(const std::string& name) {
    if (!model->sessionControl().newSession(project(name))) return std::nullopt;
    auto session = sessionOf(name);
    // Its hints under the input differ by permission mode: the screen reads as its prompt in each.
    if (session && !eventually([&] { return ClaudeScreen::view(screen(*session)) == ClaudeScreen::View::prompt; }))
      return std::nullopt;
    return session;
  }
  LiveState stateOf(const std::string& id) {
    for (const ProjectItem& item : model->projects().items())
      for (const SessionItem& session : item.sessions)
        if (session.id == id) return session.state;
    return LiveState::ended;
  }
  // Ticks at the real time until `done` holds.
  bool refreshUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(45)) {
    return waitUntil(
        [&] {
          clock = realNow();
          model->refreshFast();
          tick(*model);
          return done();
        },
        limit);
  }
  bool reaches(const std::string& id, LiveState state) {
    return refreshUntil([&] { return stateOf(id) == state; });
  }
  // The text reached the conversation: the stand-in had it as the user's turn.
  bool conversationHas(const std::string& text) const {
    return waitUntil([&] {
      for (const auto& turn : api->turns())
        if (turn.userText.find(text) != std::string::npos) return true;
      return false;
    });
  }
  bool reply(const std::string& text, const std::string& name) {
    auto session = sessionOf(name);
    return session && model->sessionControl().sendReply(text, *session, *projectNamed(name));
  }
  std::string screen(const SessionItem& session) const { return world->screen(*session.tty); }
};

}  // namespace murvo::test
