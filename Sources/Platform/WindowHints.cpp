/*
 * Asks the window manager through EWMH messages, which it may ignore, rather than setting the
 * window's properties directly.
 */
#include "Platform/WindowHints.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QWindow>

#include "Platform/QtX11.hpp"

namespace murvo {

namespace {

constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

}  // namespace

void floatOnAllDesktops(QWindow* window) {
  xcb_connection_t* connection = qtXcbConnection();
  if (!connection || !window) return;
  xcb_ewmh_connection_t ewmh;
  if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) return;
  auto id = static_cast<xcb_window_t>(window->winId());
  xcb_ewmh_request_change_wm_desktop(&ewmh, 0, id, allDesktops, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
  // A state message carries at most two atoms, so the third state goes in a second one.
  xcb_ewmh_request_change_wm_state(&ewmh, 0, id, XCB_EWMH_WM_STATE_ADD, ewmh._NET_WM_STATE_STICKY,
                                   ewmh._NET_WM_STATE_SKIP_TASKBAR, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
  xcb_ewmh_request_change_wm_state(&ewmh, 0, id, XCB_EWMH_WM_STATE_ADD, ewmh._NET_WM_STATE_SKIP_PAGER, 0,
                                   XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
  // xcb queues requests; without this they could sit unsent.
  xcb_flush(connection);
  // Frees only what the init allocated in `ewmh`; the connection stays open.
  xcb_ewmh_connection_wipe(&ewmh);
}

}  // namespace murvo
