#pragma once
// A home made ready for terminal tests: the stand-in claude (and the helper) on PATH, a login shell that finds
// them, and a tmux server of its own that the code under test reaches through the environment (TMUX_TMPDIR).
// Needs murvo::test::helperBinary(), the helper of the build.
#include <filesystem>
#include <optional>
#include <string>

#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FakeClaude.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/TempHome.hpp"

namespace murvo::test {

inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct TerminalWorld {
  const TempHome& home;
  PrivateTmux tmux{home.path().string()};
  ScopedEnv env;

  // `display`: the X display the emulators draw on; none keeps programs away from any display. `withHelper`:
  // the stand-in reports to the helper (hooks, wrap-up stamp), which costs a helper run per event.
  explicit TerminalWorld(const TempHome& home, const std::optional<std::string>& display = std::nullopt,
                         bool withHelper = false)
      : home(home) {
    namespace fs = std::filesystem;
    auto bin = home.path() / "bin";
    home.write("bin/claude", fakeClaude);
    fs::permissions(bin / "claude", fs::perms::owner_all);
    if (withHelper) fs::create_symlink(murvo::test::helperBinary(), bin / "murvo");
    // Login shells reset PATH from /etc/profile; the user's profile brings the programs back.
    home.write(".profile", "PATH=\"" + bin.string() + ":$PATH\"; export PATH\n");
    for (const auto& [name, value] : tmux.environment()) env.set(name, value);
    env.set("HOME", home.path().string());
    env.set("SHELL", "/bin/sh");
    env.set("PATH", bin.string() + ":/usr/local/bin:/usr/bin:/bin");
    env.set("DISPLAY", display);
  }

  std::string folder(const std::string& relative) const {
    auto path = home.path() / relative;
    std::filesystem::create_directories(path);
    return path.string();
  }
  // The tmux pane on a terminal device, as tmux targets it ("%3"); empty when there is none.
  std::string paneOn(const std::string& tty) const {
    auto listing = tmux.run({"list-panes", "-a", "-F", "#{pane_tty} #{pane_id}"}).out;
    auto at = listing.find(tty + " ");
    if (at == std::string::npos) return "";
    auto start = at + tty.size() + 1;
    return listing.substr(start, listing.find('\n', start) - start);
  }
  // What the pane on `tty` shows, wrapped lines joined.
  std::string screen(const std::string& tty) const {
    return tmux.run({"capture-pane", "-p", "-J", "-S", "-", "-t", paneOn(tty)}).out;
  }
  bool shows(const std::string& tty, const std::string& text) const {
    return eventually([&] { return screen(tty).find(text) != std::string::npos; });
  }
};

}  // namespace murvo::test
