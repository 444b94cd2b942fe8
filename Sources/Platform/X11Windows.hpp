#pragma once
// The top-level windows of the X display that show terminals: found by title or by the processes behind them,
// read, moved and raised through the window manager (EWMH), or directly when no window manager runs.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace murvo {

class X11Windows {
 public:
  using Window = std::uint32_t;
  // Left, top, right, bottom of a window's outer frame in desktop coordinates (y downward).
  using Bounds = std::array<int, 4>;

  // The display named by DISPLAY; nothing when there is none or it cannot be reached.
  static std::unique_ptr<X11Windows> connect();
  ~X11Windows();
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  // False once the connection broke (the display went away).
  bool usable() const;
  // The window titled `title`. Another program may show the same title: when several windows do, the first that one
  // of the processes `owners` gives owns (asked for only then), else the first of them.
  std::optional<Window> findByTitle(const std::string& title, const std::function<std::set<pid_t>()>& owners);
  // The first window that one of these processes owns (_NET_WM_PID).
  std::optional<Window> findByProcess(const std::set<pid_t>& pids);
  std::optional<Bounds> bounds(Window window);
  // Shows the window (also when it was minimised), moves its outer frame to `bounds` and raises it.
  void move(Window window, const Bounds& bounds);
  void activate(Window window);

  struct Connection;  // the display's connection, known only to the implementation

 private:
  explicit X11Windows(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace murvo
