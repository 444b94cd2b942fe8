#pragma once
// The X server connection of the running Qt application, for the few requests Qt has no interface for.
struct xcb_connection_t;

namespace murvo {

// None off X11: other platforms (offscreen among them) may answer Qt's X11 interface without a connection.
xcb_connection_t* qtXcbConnection();

}  // namespace murvo
