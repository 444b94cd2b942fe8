#include "Support/VirtualDisplay.hpp"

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

}  // namespace

VirtualDisplay::VirtualDisplay(Options options) {
  // -displayfd: the server picks a free display and writes its number to standard output once it listens.
  // -noreset: by default the server resets whenever its last client leaves, and drops a client that connects
  // during the reset; the tests' short-lived xwininfo and xdotool calls would make that happen all the time.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                               std::to_string(options.width) + "x" + std::to_string(options.height) + "x24"},
      environmentWith({}));
  auto number = server_->readLine(20s);
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + *number;
  for (const auto& monitor : options.monitors) run({"xrandr", "--setmonitor", monitor.name, geometry(monitor), "none"});
  if (options.windowManager) {
    windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                                    environmentWith({{"DISPLAY", name_}}));
    bool ready = eventually([&] { return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                                         std::string::npos; });
    if (!ready) throw std::runtime_error("the window manager did not start");
  }
}

VirtualDisplay::~VirtualDisplay() {
  if (windowManager_) windowManager_->stop();
  // Ended with SIGTERM, the server removes its socket and lock file.
  server_->stop();
}

void VirtualDisplay::setMonitors(const std::vector<Monitor>& monitors) const {
  for (std::size_t i = 0; i < monitors.size(); ++i)
    run({"xrandr", "--setmonitor", monitors[i].name, geometry(monitors[i]), i == 0 ? "screen" : "none"});
}

std::string VirtualDisplay::run(const std::vector<std::string>& argv) const {
  Subprocess::Options options;
  options.setEnv["DISPLAY"] = name_;
  options.timeout = 10s;
  return Subprocess::run(argv, options).out;
}

std::optional<std::array<int, 4>> VirtualDisplay::windowBounds(const std::string& title) const {
  auto info = run({"xwininfo", "-name", title});
  auto x = field(info, "Absolute upper-left X:");
  auto y = field(info, "Absolute upper-left Y:");
  auto width = field(info, "Width:");
  auto height = field(info, "Height:");
  if (!x || !y || !width || !height) return std::nullopt;
  return std::array<int, 4>{*x, *y, *x + *width, *y + *height};
}

std::optional<std::string> VirtualDisplay::frontWindowTitle() const {
  auto title = run({"xdotool", windowManager_ ? "getactivewindow" : "getwindowfocus", "getwindowname"});
  if (title.empty()) return std::nullopt;
  return title.substr(0, title.find('\n'));
}

}  // namespace murvo::test
