/*
 * Finds, measures, moves and raises top-level X windows over one xcb connection that `connect`
 * opens and the object owns. A search takes the list of windows and reads a title or a process id
 * from each, one blocking request at a time. Moving and raising ask the window manager where one
 * answers and otherwise configure the window directly. The window manager is looked up afresh on
 * each operation, so one that starts or ends while the object lives is noticed. Bounds are read
 * and set for the outer frame, so what `bounds` gives can be passed back to `move`.
 */
#include "Platform/X11Windows.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace murvo {

// Owns the xcb connection and the EWMH atoms read through it. `root` is the root of the screen
// that DISPLAY selects and is set only after the atoms have arrived.
struct X11Windows::Connection {
  xcb_connection_t* xcb = nullptr;
  xcb_ewmh_connection_t ewmh{};
  int screenNumber = 0;
  xcb_window_t root = XCB_NONE;

  ~Connection() {
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(xcb);
  }
};

namespace {

// xcb allocates replies with malloc and leaves them to the caller, hence `free` as the deleter.
template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// Takes over a reply at the point of the call. A null reply (error or broken connection) is
// allowed: callers test the pointer before use, and the deleter is not run for null.
template <class Reply>
ReplyPointer<Reply> owned(Reply* reply) {
  return ReplyPointer<Reply>(reply, &std::free);
}

// A window manager that follows EWMH names itself on the root window; without one, windows are moved directly.
bool hasWindowManager(X11Windows::Connection& c) {
  xcb_window_t check = XCB_NONE;
  return xcb_ewmh_get_supporting_wm_check_reply(&c.ewmh, xcb_ewmh_get_supporting_wm_check(&c.ewmh, c.root), &check,
                                                nullptr) != 0 &&
         check != XCB_NONE;
}

// The windows the user sees as windows: the window manager's client list, else the root's children.
std::vector<xcb_window_t> topLevelWindows(X11Windows::Connection& c) {
  std::vector<xcb_window_t> windows;
  xcb_ewmh_get_windows_reply_t clients{};
  if (hasWindowManager(c) &&
      xcb_ewmh_get_client_list_reply(&c.ewmh, xcb_ewmh_get_client_list(&c.ewmh, c.screenNumber), &clients, nullptr)) {
    // The list points into the reply, so it is copied before the reply is wiped.
    windows.assign(clients.windows, clients.windows + clients.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&clients);
    return windows;
  }
  // Reached without a window manager, and also when one runs but its client list cannot be read.
  // The server lists children from the bottom of the stack to the top, so "first" then means
  // lowest.
  auto tree = owned(xcb_query_tree_reply(c.xcb, xcb_query_tree(c.xcb, c.root), nullptr));
  if (!tree) return windows;
  auto* children = xcb_query_tree_children(tree.get());
  windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
  return windows;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, whose bytes are taken as
// they are, without conversion. The strings carry a length and no terminator, so both are built
// from pointer and length.
std::optional<std::string> title(X11Windows::Connection& c, xcb_window_t window) {
  xcb_ewmh_get_utf8_strings_reply_t name{};
  if (xcb_ewmh_get_wm_name_reply(&c.ewmh, xcb_ewmh_get_wm_name(&c.ewmh, window), &name, nullptr)) {
    std::string text(name.strings, name.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    return text;
  }
  // The length is counted in units of four bytes: 1024 reads at most 4096 bytes of the title.
  auto reply = owned(xcb_get_property_reply(
      c.xcb, xcb_get_property(c.xcb, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  // A window without the property gives a reply of format 0, so it ends here too and has no title,
  // which differs from an empty one.
  if (!reply || reply->format != 8) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The first of `windows` that one of these processes owns (_NET_WM_PID).
std::optional<xcb_window_t> firstOwnedBy(X11Windows::Connection& c, const std::vector<xcb_window_t>& windows,
                                         const std::set<pid_t>& pids) {
  // Windows that do not state a process id are passed over. Each window costs a round trip, but
  // the search stops at the first match.
  for (auto window : windows) {
    std::uint32_t pid = 0;
    if (xcb_ewmh_get_wm_pid_reply(&c.ewmh, xcb_ewmh_get_wm_pid(&c.ewmh, window), &pid, nullptr) &&
        pids.count(static_cast<pid_t>(pid))) {
      return window;
    }
  }
  return std::nullopt;
}

// What the window manager's frame adds on each side: left, right, top, bottom.
std::array<std::uint32_t, 4> frameExtents(X11Windows::Connection& c, xcb_window_t window) {
  xcb_ewmh_get_extents_reply_t extents{};
  // A window without the property counts as having no frame, so callers can add and subtract the
  // extents without a special case.
  if (!xcb_ewmh_get_frame_extents_reply(&c.ewmh, xcb_ewmh_get_frame_extents(&c.ewmh, window), &extents, nullptr)) {
    return {0, 0, 0, 0};
  }
  return {extents.left, extents.right, extents.top, extents.bottom};
}

}  // namespace

X11Windows::X11Windows(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
// Defined here and not in the header, because the unique_ptr needs the complete `Connection` to
// destroy it.
X11Windows::~X11Windows() = default;

std::unique_ptr<X11Windows> X11Windows::connect() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  auto c = std::make_unique<Connection>();
  c->xcb = xcb_connect(display, &c->screenNumber);
  // xcb_connect returns an object even on failure, which still has to be released with
  // xcb_disconnect.
  if (xcb_connection_has_error(c->xcb)) {
    xcb_disconnect(c->xcb);
    // Cleared so that the destructor of `Connection` does not disconnect the same connection
    // again.
    c->xcb = nullptr;
    return nullptr;
  }
  auto* cookies = xcb_ewmh_init_atoms(c->xcb, &c->ewmh);
  if (!xcb_ewmh_init_atoms_replies(&c->ewmh, cookies, nullptr)) {
    xcb_disconnect(c->xcb);
    c->xcb = nullptr;
    return nullptr;
  }
  // The screens are filled in by the replies above, so this cannot move before them.
  c->root = c->ewmh.screens[c->screenNumber]->root;
  // The constructor is private, which make_unique could not reach.
  return std::unique_ptr<X11Windows>(new X11Windows(std::move(c)));
}

bool X11Windows::usable() const { return xcb_connection_has_error(connection_->xcb) == 0; }

std::optional<X11Windows::Window> X11Windows::findByTitle(const std::string& wanted,
                                                          const std::function<std::set<pid_t>()>& owners) {
  std::vector<xcb_window_t> titled;
  for (auto window : topLevelWindows(*connection_)) {
    // A window without a title compares unequal to every text, the empty one included.
    if (title(*connection_, window) == wanted) titled.push_back(window);
  }
  if (titled.empty()) return std::nullopt;
  if (titled.size() > 1) {
    // `owners` is called only for a tie. If none of its processes owns a candidate, the first
    // titled window is still returned.
    if (auto owned = firstOwnedBy(*connection_, titled, owners())) return owned;
  }
  return titled.front();
}

std::optional<X11Windows::Window> X11Windows::findByProcess(const std::set<pid_t>& pids) {
  return firstOwnedBy(*connection_, topLevelWindows(*connection_), pids);
}

// Example: a client area of 800 by 600 at (104, 130) without a border, in a frame of 4 left, 4
// right, 30 top and 4 bottom, gives {100, 100, 908, 734}. Nothing is returned when the window is
// gone.
std::optional<X11Windows::Bounds> X11Windows::bounds(Window window) {
  auto& c = *connection_;
  auto geometry = owned(xcb_get_geometry_reply(c.xcb, xcb_get_geometry(c.xcb, window), nullptr));
  auto origin =
      owned(xcb_translate_coordinates_reply(c.xcb, xcb_translate_coordinates(c.xcb, window, c.root, 0, 0), nullptr));
  if (!geometry || !origin) return std::nullopt;
  auto [left, right, top, bottom] = frameExtents(c, window);
  // The window's position is that of its border's outer corner, as a move sets it.
  int x = origin->dst_x - geometry->border_width, y = origin->dst_y - geometry->border_width;
  return Bounds{x - static_cast<int>(left), y - static_cast<int>(top), x + geometry->width + static_cast<int>(right),
                y + geometry->height + static_cast<int>(bottom)};
}

// The inverse of `bounds`: {100, 100, 908, 734} with a frame of 4, 4, 30, 4 gives a client size of
// 808 - 8 = 800 by 634 - 34 = 600.
void X11Windows::move(Window window, const Bounds& bounds) {
  auto& c = *connection_;
  auto [left, right, top, bottom] = frameExtents(c, window);
  // The client area inside the frame; never below one pixel, which X refuses.
  auto width = static_cast<std::uint32_t>(std::max(1, bounds[2] - bounds[0] - static_cast<int>(left + right)));
  auto height = static_cast<std::uint32_t>(std::max(1, bounds[3] - bounds[1] - static_cast<int>(top + bottom)));
  if (hasWindowManager(c)) {
    // North-west gravity: the position is that of the frame's top-left corner, the size that of the client.
    auto flags = static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
        XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH |
        XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
    // Coordinates left of or above the origin are negative; the cast keeps their bits, which are
    // read as signed again on the other side.
    xcb_ewmh_request_moveresize_window(&c.ewmh, c.screenNumber, window, XCB_GRAVITY_NORTH_WEST,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags, static_cast<std::uint32_t>(bounds[0]),
                                       static_cast<std::uint32_t>(bounds[1]), width, height);
  } else {
    xcb_map_window(c.xcb, window);
    const std::uint32_t values[] = {static_cast<std::uint32_t>(bounds[0]), static_cast<std::uint32_t>(bounds[1]), width,
                                    height};
    xcb_configure_window(c.xcb, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
  }
  // Also sends the requests above on their way: they wait in xcb's buffer until the round trip at
  // the end of `activate`.
  activate(window);
}

void X11Windows::activate(Window window) {
  auto& c = *connection_;
  if (hasWindowManager(c)) {
    xcb_ewmh_request_change_active_window(&c.ewmh, c.screenNumber, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
  } else {
    // Must come before the focus request, since X refuses focus to a window that is not viewable.
    xcb_map_window(c.xcb, window);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c.xcb, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_set_input_focus(c.xcb, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  }
  // A round trip, so the request has reached the server before the caller looks again.
  owned(xcb_get_input_focus_reply(c.xcb, xcb_get_input_focus(c.xcb), nullptr));
}

}  // namespace murvo
