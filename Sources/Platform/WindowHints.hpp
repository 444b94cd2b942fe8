#pragma once
// What the window manager is asked for the application's floating windows: shown on every desktop, left out
// of the taskbar and the pager. Without a window manager (or off X11) nothing happens.
class QWindow;

namespace murvo {

// Call after the window is shown; the window manager forgets the wishes when a window is hidden. A window not
// yet created (null) is left alone.
void floatOnAllDesktops(QWindow* window);

}  // namespace murvo
