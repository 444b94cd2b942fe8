// Waits until a top-level window of the given name is mapped on the display, for bench/app_shell.sh: prints "ready"
// once it listens, so that the program timed is started only then, and then the moment of the mapping (nanoseconds
// of the real-time clock). It waits for the display's events and runs nothing meanwhile: a poll would start
// processes on the processors of the program it times. Exits with 2 when no such window came within the seconds
// given.
//   window_mapped NAME SECONDS
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
                            nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's title as Qt sets it before mapping: _NET_WM_NAME in UTF-8, else WM_NAME.
std::string title(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8) {
  for (auto [property, type] :
       {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
    Reply reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr),
        &std::free);
    if (reply && xcb_get_property_value_length(reply.get()) > 0)
      return {static_cast<const char*>(xcb_get_property_value(reply.get())),
              static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
  }
  return {};
}

long long nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Waits for the window; 0 when it came, 2 when the time ran out, 1 when the display went.
int waitForWindow(xcb_connection_t* connection, const std::string& name,
                  std::chrono::steady_clock::time_point deadline) {
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
  xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
  xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
  std::printf("ready\n");
  std::fflush(stdout);
  pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      long long at = nowNanoseconds();
      xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : XCB_NONE;
      std::free(event);
      if (mapped && title(connection, window, netName, utf8) == name) {
        std::printf("%lld\n", at);
        return 0;
      }
    }
    if (xcb_connection_has_error(connection)) return 1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    poll(&display, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_mapped NAME SECONDS\n");
    return 64;
  }
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                          &xcb_disconnect);
  if (xcb_connection_has_error(connection.get())) {
    std::fprintf(stderr, "window_mapped: no display\n");
    return 1;
  }
  return waitForWindow(connection.get(), argv[1],
                       std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2])));
}
