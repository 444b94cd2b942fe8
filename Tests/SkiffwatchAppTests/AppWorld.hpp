#pragma once
// The real DunmerrowMurvo on an X server of its own, with a throw-away home, preferences and runtime folder;
// its standard output and error are read as one stream.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QRect>
#include <QSettings>

#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TempHome.hpp"
#include "Support/VirtualDisplay.hpp"
#include "WayfellCore/Models.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo::test {

inline const std::string panelTitle = "dunmerrow Murvo";

class AppWorld {
 public:
  explicit AppWorld(VirtualDisplay::Options display = {}) : display_(display) {
    std::filesystem::create_directories(runtime());
    chmod(runtime().c_str(), 0700);
    home_.write(".murvo/config.json", R"({"language":"en"})");
  }

  VirtualDisplay& display() { return display_; }
  TempHome& home() { return home_; }
  std::filesystem::path runtime() const { return home_.path() / "runtime"; }
  std::filesystem::path preferencesFile() const { return home_.path() / ".config/dunmerrow/Murvo.conf"; }

  // Preferences as the application would find them on start.
  void writePreferences(const std::string& iniText) const { home_.write(".config/dunmerrow/Murvo.conf", iniText); }
  // A preference as the application left it, read afresh: from a copy under a name not read before, as QSettings
  // keeps every file it parsed for the whole process and parses it again only when its size or time changed,
  // which two quick writes of equal length within one tick of the file system's clock do not.
  QVariant preference(const std::string& key) const {
    static std::atomic<int> reads = 0;
    auto copy = home_.path() / ("preferences-read-" + std::to_string(++reads) + ".conf");
    std::error_code failed;
    std::filesystem::copy_file(preferencesFile(), copy, failed);
    if (failed) return {};
    QVariant value =
        QSettings(QString::fromStdString(copy.string()), QSettings::IniFormat).value(QString::fromStdString(key));
    std::filesystem::remove(copy, failed);
    return value;
  }
  // The preferences file as it is now, for a failure's message.
  std::string preferencesText() const {
    return std::filesystem::exists(preferencesFile()) ? home_.read(".config/dunmerrow/Murvo.conf") : "(no file)";
  }

  // Starts `program` in place of this build's application (an installed one, say).
  void useProgram(const std::filesystem::path& program) { program_ = program; }

  // `wrap` may put the program's command line into another (it must run it in its own place, by exec).
  using Wrap = std::function<std::vector<std::string>(const std::vector<std::string>&)>;
  std::unique_ptr<ChildProcess> start(const std::map<std::string, std::optional<std::string>>& extra = {},
                                      const Wrap& wrap = {}) const {
    std::map<std::string, std::optional<std::string>> env = {
        {"DISPLAY", display_.name()},
        {"HOME", home_.path().string()},
        {"WAYFELL_HOME", home_.path().string()},
        {"XDG_CONFIG_HOME", (home_.path() / ".config").string()},
        {"XDG_RUNTIME_DIR", runtime().string()},
        {"WAYFELL_DEMO", "1"},  // registry entries count without a running Claude Code process
        {"WAYFELL_SNAPSHOT", std::nullopt},
        {"WAYFELL_SNAPSHOT_SIZE", std::nullopt},
        {"WAYFELL_TEST_END", std::nullopt},
        {"QT_QPA_PLATFORM", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
        // Qt's and fontconfig's caches live until the process ends; they are no leaks of ours.
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    for (const auto& [name, value] : extra) env[name] = value;
    std::string program = program_.empty() ? murvo::test::applicationBinary() : program_.string();
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" 2>&1", program};
    return std::make_unique<ChildProcess>(wrap ? wrap(argv) : argv, environmentWith(env));
  }

  // The panel's left, top, right and bottom once it is shown.
  std::optional<std::array<int, 4>> panelBounds() const {
    std::optional<std::array<int, 4>> bounds;
    // Many instrumented programs starting at once on two cores take their time.
    eventually([&] { return (bounds = display_.windowBounds(panelTitle)).has_value(); }, std::chrono::seconds(90));
    return bounds;
  }
  // The panel's bounds once `wanted` holds for them (the launch and the changes of mode animate the panel); nothing
  // when that does not come, with the last bounds seen written out for the failure.
  std::optional<std::array<int, 4>> panelBoundsWhen(
      const std::function<bool(const std::array<int, 4>&)>& wanted) const {
    std::optional<std::array<int, 4>> bounds;
    if (eventually(
            [&] {
              bounds = display_.windowBounds(panelTitle);
              return bounds && wanted(*bounds);
            },
            std::chrono::seconds(90)))
      return bounds;
    std::cerr << "the panel's last bounds: "
              << (bounds ? std::to_string((*bounds)[0]) + ", " + std::to_string((*bounds)[1]) + ", " +
                               std::to_string((*bounds)[2]) + ", " + std::to_string((*bounds)[3])
                         : std::string("none on the screen"))
              << "\n";
    return std::nullopt;
  }
  std::optional<std::array<int, 4>> panelBoundsWhen(const std::array<int, 4>& expected) const {
    return panelBoundsWhen([&](const std::array<int, 4>& bounds) { return bounds == expected; });
  }
  // The bounds once they stopped changing: the same on several reads in a row, as no step of an animation is.
  // Where the test knows the bounds to expect, panelBoundsWhen waits for them instead.
  std::optional<std::array<int, 4>> settledPanelBounds() const {
    auto previous = panelBounds();
    int unchanged = 0;
    for (int i = 0; i < 100 && previous && unchanged < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      auto now = display_.windowBounds(panelTitle);
      unchanged = now == previous ? unchanged + 1 : 0;
      previous = now;
    }
    return previous;
  }

  // ---- A home as the helper leaves it ----
  std::string project(const std::string& name) const { return (home_.path() / "code" / name).string(); }
  // A running Claude Code session in `name` with its live state, in the terminal `tty` when one is given; its id
  // is "s-" and the name unless `id` gives another (a further session of the project).
  void session(int pid, const std::string& name, LiveState state, const std::string& registryStatus,
               const std::optional<std::string>& tty = std::nullopt,
               const std::optional<std::string>& id = std::nullopt) const {
    std::string sessionId = id.value_or("s-" + name);
    std::filesystem::create_directories(project(name));
    auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    nlohmann::json entry = {{"pid", pid},
                            {"sessionId", sessionId},
                            {"cwd", project(name)},
                            {"status", registryStatus},
                            {"kind", "interactive"},
                            {"statusUpdatedAt", nowMs - 60000},
                            {"startedAt", nowMs - 600000}};
    home_.write(".claude/sessions/" + std::to_string(pid) + ".json", entry.dump());
    LiveRecord live(sessionId, project(name), ProjectRef{name, project(name)}, state,
                    std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    live.tty = tty;
    LiveStore::save(live);
  }
  // Runs the real helper in this home (the test's environment names it) as a session's command would, in the
  // folder `in` when one is given.
  RunResult helper(const std::vector<std::string>& args, const std::string& input = "",
                   const std::optional<std::string>& in = std::nullopt) const {
    std::vector<std::string> argv{murvo::test::helperBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (in) argv.insert(argv.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", *in});
    return runProgram(argv, input, {"HOME=" + home_.path().string()});
  }
  void configureRoots() const {
    home_.write(".murvo/config.json",
                nlohmann::json{{"language", "en"}, {"projectRoots", {(home_.path() / "code").string()}}}.dump());
  }

  // The hook of the session in `name` for a Claude Code event ("Notification" with its fields in `more`).
  RunResult hook(const std::string& name, const std::string& event, nlohmann::json more = {}) const {
    nlohmann::json input = {{"session_id", "s-" + name}, {"hook_event_name", event}, {"cwd", project(name)}};
    if (more.is_object()) input.update(more);
    return helper({"hook"}, input.dump());
  }
  // The status of the project `name` as a session reports it through the helper.
  RunResult status(const std::string& name, const nlohmann::json& status) const {
    std::filesystem::create_directories(project(name));
    return helper({"status", "--project", project(name)}, status.dump());
  }

 private:
  VirtualDisplay display_;
  TempHome home_;
  std::filesystem::path program_;  // empty: this build's application
};

}  // namespace murvo::test
