#pragma once
// The real application as `murvo install` leaves it, with the project `alpha` whose session is the stand-in Claude
// Code in the tmux session "alpha" of a private tmux server (it shows every line typed into it), under Xvfb with a
// window manager and read over AT-SPI: what the tests that type into a session through the panel share.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Desk.hpp"
#include "Support/FakeClaude.hpp"
#include "Support/PrivateTmux.hpp"

namespace murvo::test {

inline const std::string replyHelp = "Send a reply directly to Claude";

// The lines the pane's program was given, in their order.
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

struct SessionPaneApp : ::testing::Test {
  AppWorld world{{.windowManager = true}};
  PrivateTmux tmux{world.home().path().string()};
  std::optional<AccessibleApp> app;
  std::map<std::string, std::optional<std::string>> environment;  // the application's

  void SetUp() override {
    auto bin = world.home().path() / "bin";
    world.home().write("bin/claude", fakeClaude);
    std::filesystem::permissions(bin / "claude", std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(helperBinary(), bin / "murvo");
    world.home().write(".profile", "PATH=\"" + bin.string() + ":$PATH\"; export PATH\n");
    std::filesystem::create_directories(world.project("alpha"));
    auto installed = world.helper({"install", "--root", (world.home().path() / "code").string(), "--language", "en"});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    std::string path = bin.string() + ":/usr/local/bin:/usr/bin:/bin";
    auto started =
        tmux.run({"new-session", "-d", "-s", "alpha", "-x", "120", "-y", "30", "-c", world.project("alpha"), "-e",
                  "HOME=" + world.home().path().string(), "-e", "WAYFELL_HOME=" + world.home().path().string(), "-e",
                  "PATH=" + path, (bin / "claude").string()});
    ASSERT_TRUE(started.ok()) << started.err;
    ASSERT_TRUE(eventually([&] { return pane().find("cwd: ") != std::string::npos; })) << pane();

    environment = tmux.environment();
    environment["WAYFELL_DEMO"] = std::nullopt;  // typing into a session is no demo
    environment["PATH"] = path;
    environment["SHELL"] = "/bin/sh";
    app.emplace(world, environment);
    ASSERT_TRUE(app->desk);
  }

  const Desk& desk() const { return *app->desk; }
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

}  // namespace murvo::test
