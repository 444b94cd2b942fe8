#pragma once
// An X server of its own for a test (Xvfb), split into monitors with xrandr, optionally with a window manager
// that speaks EWMH (openbox); and the geometry of a window read back with xwininfo.
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murvo::test {

class ChildProcess;

class VirtualDisplay {
 public:
  struct Monitor {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
  };
  struct Options {
    int width = 1600;
    int height = 1000;
    std::vector<Monitor> monitors;  // none: the whole screen is one monitor
    bool windowManager = false;
  };

  explicit VirtualDisplay(Options options);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", the value of DISPLAY for programs that should draw here.
  const std::string& name() const { return name_; }

  // Left, top, right, bottom of the top-level window with this title, as the X server has it; nothing when
  // there is no such window.
  std::optional<std::array<int, 4>> windowBounds(const std::string& title) const;
  // The title of the active window (with a window manager), else of the top-most window.
  std::optional<std::string> frontWindowTitle() const;
  // Splits the screen into these monitors while programs run, as connecting displays does; the first one takes
  // over the screen's own output, so no monitor of the whole screen is left beside them.
  void setMonitors(const std::vector<Monitor>& monitors) const;
  // Runs an X client program against this display and answers its standard output.
  std::string run(const std::vector<std::string>& argv) const;

 private:
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> windowManager_;
};

}  // namespace murvo::test
