#pragma once
// The real application as `murvo install` leaves it, under Xvfb with a window manager and read over AT-SPI, with the
// project `alpha` whose session runs in the tmux session "alpha" of a private tmux server: what the tests that type
// into a session through the panel share. The stand-in Claude Code there shows every line typed into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ClaudeCodePanes.hpp"
#include "Desk.hpp"
#include "Support/FakeClaude.hpp"

namespace murvo::test {

inline const std::string replyHelp = "Send a reply directly to Claude";

// The lines the stand-in was given, in their order.
inline std::vector<std::string> linesGiven(const std::string& screen) {
  std::vector<std::string> given;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("got: ")) given.push_back(line.substr(5));
  return given;
}

// The search and reply fields by their placeholders (their accessible descriptions), in either language.
inline const std::vector<std::string> searchNames = {"Search projects \u2026", "Projekt suchen \u2026"};
inline const std::vector<std::string> replyNames = {"Reply to Claude \u2026", "Antwort an Claude \u2026"};

struct PanelApp : ::testing::Test {
  AppWorld world{{.windowManager = true}};
  PrivateTmux tmux{world.home().path().string()};
  std::optional<AccessibleApp> app;
  std::map<std::string, std::optional<std::string>> environment;  // the application's

  // The stand-in Claude Code in the tmux session "alpha", in the project's folder, at its prompt.
  void startStandInPane() {
    installHelperAndClaude(world, [](const std::filesystem::path& at) {
      std::ofstream(at) << fakeClaude;
      std::filesystem::permissions(at, std::filesystem::perms::owner_all);
    });
    ASSERT_FALSE(HasFatalFailure());
    std::filesystem::create_directories(world.project("alpha"));
    ASSERT_FALSE(startPane(world, tmux, "alpha", world.project("alpha")).empty());
    ASSERT_TRUE(eventually([&] { return pane().find("cwd: ") != std::string::npos; })) << pane();
  }
  void startApp() {
    environment = appEnvironment(world, tmux);
    app.emplace(world, environment);
    ASSERT_TRUE(app->desk);
  }

  const Desk& desk() const { return *app->desk; }
  // What the stand-in's pane shows, with its history.
  std::string pane() const { return tmux.run({"capture-pane", "-p", "-J", "-S", "-", "-t", "=alpha:"}).out; }

  // The panel's text field with one of these descriptions that is on the screen (a hidden one says it shows, at 0, 0).
  std::optional<Accessible> field(const std::vector<std::string>& names) const {
    auto panel = desk().window(panelTitle);
    if (!panel) return std::nullopt;
    return panel->find([&](const Accessible& w) {
      if (w.role() != "text" || std::find(names.begin(), names.end(), w.description()) == names.end()) return false;
      auto bounds = w.bounds();
      return w.showing() && bounds && (*bounds)[3] > (*bounds)[1];
    });
  }
  void type(const std::string& text) const { desk().type(text); }
};

// The application with the stand-in's session in `alpha`.
struct SessionPaneApp : PanelApp {
  void SetUp() override {
    startStandInPane();
    ASSERT_FALSE(HasFatalFailure());
    startApp();
  }
};

}  // namespace murvo::test
