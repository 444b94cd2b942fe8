#include "Support/VirtualDisplay.hpp"

#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

#include "Base/Subprocess.hpp"
#include "Support/ChildProcess.hpp"

namespace murvo::test {

using namespace std::chrono_literals;

namespace {

// A value of xwininfo's output, such as the one after "Absolute upper-left X:".
std::optional<int> field(const std::string& text, const std::string& label) {
  auto at = text.find(label);
  if (at == std::string::npos) return std::nullopt;
  return std::stoi(text.substr(at + label.size()));
}

// A monitor as xrandr takes it: width/millimetres x height/millimetres + left + top.
std::string geometry(const VirtualDisplay::Monitor& monitor) {
  return std::to_string(monitor.width) + "/" + std::to_string(monitor.width / 4) + "x" +
         std::to_string(monitor.height) + "/" + std::to_string(monitor.height / 4) + "+" + std::to_string(monitor.x) +
         "+" + std::to_string(monitor.y);
}

std::string runOn(const std::string& display, const std::vector<std::string>& argv) {
  Subprocess::Options options;
  options.setEnv["DISPLAY"] = display;
  options.timeout = 10s;
  return Subprocess::run(argv, options).out;
}

}  // namespace

// Xvfb with its monitors and window manager, as the options ask.
class DisplayServer {
 public:
  explicit DisplayServer(const VirtualDisplay::Options& options) : options_(options) {
    // Their error output goes nowhere: a server that outlives a test process that died (a sanitizer's report ends
    // it without its destructors) would otherwise hold the test's output open, and CTest waits for it to its time-out.
    // -displayfd: the server picks a free display and writes its number to standard output once it listens.
    // -noreset: by default the server resets whenever its last client leaves, and drops a client that connects
    // during the reset; the tests' short-lived xwininfo and xdotool calls would make that happen all the time.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                                 std::to_string(options.width) + "x" + std::to_string(options.height) + "x24"},
        environmentWith({}), ChildProcess::Errors::discarded);
    // Many servers and instrumented programs starting at once on two cores take their time.
    auto number = server_->readLine(60s);
    if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + *number;
    for (const auto& monitor : options.monitors)
      run({"xrandr", "--setmonitor", monitor.name, geometry(monitor), "none"});
    if (options.windowManager) {
      windowManager_ =
          std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                         environmentWith({{"DISPLAY", name_}}), ChildProcess::Errors::discarded);
      bool ready = eventually(
          [&] {
            return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
          },
          60s);
      if (!ready) throw std::runtime_error("the window manager did not start");
    }
    fresh_ = shownWindows();
  }
  ~DisplayServer() {
    if (windowManager_) windowManager_->stop();
    // Ended with SIGTERM, the server removes its socket and lock file.
    server_->stop();
  }
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

  const VirtualDisplay::Options& options() const { return options_; }
  const std::string& name() const { return name_; }
  bool hasWindowManager() const { return windowManager_ != nullptr; }
  std::string run(const std::vector<std::string>& argv) const { return runOn(name_, argv); }

  // Splits the screen into other monitors than the options asked for; such a server is not handed on.
  void setMonitors(const std::vector<VirtualDisplay::Monitor>& monitors) {
    std::set<std::string> wanted;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      run({"xrandr", "--setmonitor", monitors[i].name, geometry(monitors[i]), i == 0 ? "screen" : "none"});
      wanted.insert(monitors[i].name);
    }
    for (const std::string& name : monitorNames())
      if (!wanted.contains(name)) run({"xrandr", "--delmonitor", name});
    monitorsChanged_ = true;
  }
  // Xvfb's one output is called "screen"; a mode of another size is made for it the first time it is asked for.
  void setScreenSize(int width, int height) {
    std::string mode = std::to_string(width) + "x" + std::to_string(height);
    if (run({"xrandr"}).find("   " + mode + " ") == std::string::npos) {
      std::string w = std::to_string(width), h = std::to_string(height);
      run({"xrandr", "--newmode", mode, "0", w, w, w, w, h, h, h, h});
      run({"xrandr", "--addmode", "screen", mode});
    }
    run({"xrandr", "--output", "screen", "--mode", mode});
    monitorsChanged_ = true;
  }
  // The monitors' names as xrandr lists them (" 1: +*east 320/80x400/100+320+0  none").
  std::vector<std::string> monitorNames() const {
    std::istringstream lines(run({"xrandr", "--listmonitors"}));
    std::vector<std::string> names;
    std::string line;
    std::getline(lines, line);  // "Monitors: 2"
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string number, name;
      if (!(words >> number >> name)) continue;
      names.push_back(name.substr(name.find_first_not_of("+*")));
    }
    return names;
  }
  bool monitorsChanged() const { return monitorsChanged_; }

  // Brings the server back to how it started for the next test: the windows of the last one gone (its programs
  // ended, but the server may not have seen their connections close yet) and the pointer in the middle of the
  // screen, where Xvfb puts it. False when windows stay.
  bool reset() const {
    if (!eventually([&] { return shownWindows() == fresh_; }, 10s)) return false;
    run({"xdotool", "mousemove", std::to_string(options_.width / 2), std::to_string(options_.height / 2)});
    return true;
  }

  // The ids of the top-level windows on the screen (with a window manager, also its own).
  std::set<std::string> shownWindows() const {
    std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--class", ""}));
    std::set<std::string> shown;
    for (std::string id; std::getline(ids, id);) shown.insert(id);
    return shown;
  }

 private:
  VirtualDisplay::Options options_;
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
  std::set<std::string> fresh_;
  bool monitorsChanged_ = false;
};

namespace {

// Servers whose display ended, for the next one of the same options; stopped when the process ends.
std::vector<std::unique_ptr<DisplayServer>>& spareServers() {
  static std::vector<std::unique_ptr<DisplayServer>> spare;
  return spare;
}

// Left, top, right, bottom of a window from what xwininfo says of it.
std::optional<Bounds> boundsOf(const std::string& info) {
  auto x = field(info, "Absolute upper-left X:");
  auto y = field(info, "Absolute upper-left Y:");
  auto width = field(info, "Width:");
  auto height = field(info, "Height:");
  if (!x || !y || !width || !height) return std::nullopt;
  return Bounds{*x, *y, *x + *width, *y + *height};
}

std::unique_ptr<DisplayServer> serverFor(const VirtualDisplay::Options& options) {
  auto& spare = spareServers();
  for (auto it = spare.begin(); it != spare.end(); ++it) {
    if ((*it)->options() != options) continue;
    std::unique_ptr<DisplayServer> server = std::move(*it);
    spare.erase(it);
    if (server->reset()) return server;
    break;  // windows stayed: that server goes, a new one comes
  }
  return std::make_unique<DisplayServer>(options);
}

}  // namespace

VirtualDisplay::VirtualDisplay(Options options) : server_(serverFor(options)) {}

VirtualDisplay::~VirtualDisplay() {
  if (!server_->monitorsChanged()) spareServers().push_back(std::move(server_));
}

const std::string& VirtualDisplay::name() const { return server_->name(); }

void VirtualDisplay::setMonitors(const std::vector<Monitor>& monitors) const { server_->setMonitors(monitors); }

void VirtualDisplay::setScreenSize(int width, int height) const { server_->setScreenSize(width, height); }

std::string VirtualDisplay::run(const std::vector<std::string>& argv) const { return server_->run(argv); }

std::optional<Bounds> VirtualDisplay::windowBounds(const std::string& title) const {
  std::string info = run({"xwininfo", "-name", title});
  if (info.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
  return boundsOf(info);
}

// Window managers put the frame's widths on the window: left, right, top, bottom.
std::optional<Bounds> VirtualDisplay::frameBounds(const std::string& title) const {
  auto bounds = windowBounds(title);
  if (!bounds) return std::nullopt;
  std::string extents = run({"xprop", "-name", title, "_NET_FRAME_EXTENTS"});
  int left = 0, right = 0, top = 0, bottom = 0;
  if (auto equals = extents.find('='); equals != std::string::npos)
    std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
  return Bounds{(*bounds)[0] - left, (*bounds)[1] - top, (*bounds)[2] + right, (*bounds)[3] + bottom};
}

// Pop-ups are mapped override-redirect, past any window manager; Qt does not always give a menu the pop-up menu
// type, but a tooltip always has its own.
std::optional<Bounds> VirtualDisplay::popUpBounds(bool tooltip) const {
  for (const std::string& id : server_->shownWindows()) {
    std::string info = run({"xwininfo", "-id", id});
    if (info.find("Override Redirect State: yes") == std::string::npos) continue;
    bool isTooltip =
        run({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).find("_NET_WM_WINDOW_TYPE_TOOLTIP") != std::string::npos;
    if (isTooltip != tooltip) continue;
    // Qt keeps some pop-ups it has made mapped off the screen.
    const Options& screen = server_->options();
    auto bounds = boundsOf(info);
    if (bounds && (*bounds)[0] >= 0 && (*bounds)[1] >= 0 && (*bounds)[2] <= screen.width &&
        (*bounds)[3] <= screen.height)
      return bounds;
  }
  return std::nullopt;
}

std::optional<Bounds> VirtualDisplay::menuBounds() const { return popUpBounds(false); }

std::optional<Bounds> VirtualDisplay::tooltipBounds() const { return popUpBounds(true); }

bool VirtualDisplay::menuShown() const { return menuBounds().has_value(); }

std::optional<std::string> VirtualDisplay::frontWindowTitle() const {
  auto title = run({"xdotool", server_->hasWindowManager() ? "getactivewindow" : "getwindowfocus", "getwindowname"});
  if (title.empty()) return std::nullopt;
  return title.substr(0, title.find('\n'));
}

}  // namespace murvo::test
