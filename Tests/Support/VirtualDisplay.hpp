#pragma once
// An X server of its own for a test (Xvfb), split into monitors with xrandr, optionally with a window manager
// that speaks EWMH (openbox); and the geometry of a window read back with xwininfo.
// A server outlives its VirtualDisplay: it waits in the process for the next display of the same options, which
// gets it back as a fresh one would be (no window left, the pointer in the middle). Window tests that run in one
// process thereby start one server between them, rather than one each.
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murvo::test {

// Left, top, right, bottom of a window on the display.
using Bounds = std::array<int, 4>;
// Whether `inner` lies wholly within `outer`, and whether two rectangles share any area.
inline bool inside(const Bounds& inner, const Bounds& outer) {
  return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}
inline bool overlapping(const Bounds& a, const Bounds& b) {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}
// The rectangle as "(left, top, right, bottom)", for a failure's message.
inline std::string text(const Bounds& b) {
  return "(" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ", " + std::to_string(b[2]) + ", " +
         std::to_string(b[3]) + ")";
}

class DisplayServer;

class VirtualDisplay {
 public:
  struct Monitor {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Monitor&) const = default;
  };
  struct Options {
    int width = 1600;
    int height = 1000;
    std::vector<Monitor> monitors;  // none: the whole screen is one monitor
    bool windowManager = false;
    bool operator==(const Options&) const = default;
  };

  explicit VirtualDisplay(Options options);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", the value of DISPLAY for programs that should draw here.
  const std::string& name() const;

  // Left, top, right, bottom of the top-level window with this title, as the X server has it; nothing when
  // there is no such window or it is not on the screen (made but not yet mapped, or hidden): a click there would
  // reach what lies below it.
  std::optional<Bounds> windowBounds(const std::string& title) const;
  // The same with the window manager's frame around it (its title bar and borders), as the user sees the window.
  std::optional<Bounds> frameBounds(const std::string& title) const;
  // The title of the active window (with a window manager), else of the top-most window.
  std::optional<std::string> frontWindowTitle() const;
  // A pop-up menu (a context menu, the list of a combo box) is on the screen.
  bool menuShown() const;
  // Left, top, right, bottom of such a pop-up menu; nothing when none is shown.
  std::optional<Bounds> menuBounds() const;
  // Left, top, right, bottom of a tooltip on the screen; nothing when none is shown.
  std::optional<Bounds> tooltipBounds() const;
  // Splits the screen into these monitors while programs run, as connecting displays does; the first one takes
  // over the screen's own output, so no monitor of the whole screen is left beside them, and monitors set before
  // that are not named again go.
  void setMonitors(const std::vector<Monitor>& monitors) const;
  // Sets the screen's own output to a mode of this size while programs run, as a display's resolution changes: the
  // screen itself shrinks or grows (up to the size it started with), with the monitor on that output.
  void setScreenSize(int width, int height) const;
  // Runs an X client program against this display and answers its standard output.
  std::string run(const std::vector<std::string>& argv) const;

 private:
  std::optional<Bounds> popUpBounds(bool tooltip) const;

  std::unique_ptr<DisplayServer> server_;
};

}  // namespace murvo::test
