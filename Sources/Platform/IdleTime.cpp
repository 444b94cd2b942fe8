/*
 * Opens a display connection of its own for one query and closes it on every way out; each step
 * that fails gives no value.
 */
#include "Platform/IdleTime.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

namespace murvo::IdleTime {

std::optional<double> seconds() {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return std::nullopt;
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(display.get(), &event, &error)) return std::nullopt;
  std::unique_ptr<XScreenSaverInfo, decltype(&XFree)> info(XScreenSaverAllocInfo(), &XFree);
  if (!info || !XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get())) return std::nullopt;
  // The extension counts in milliseconds: 2500 becomes 2.5.
  return static_cast<double>(info->idle) / 1000.0;
}

}  // namespace murvo::IdleTime
