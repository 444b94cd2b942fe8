#pragma once
// Pixels sent straight to a window on the X server, past the toolkit's backing store: the cheapest way to change a
// few small spots of a window many times a second, with no paint of the backing store and no round trip to the
// server. What the toolkit flushes later over those spots comes from its own paints and replaces them.
class QImage;
class QPoint;
class QRegion;
class QWindow;

namespace murvo::WindowPixels {

// Sends the part of `image` inside `clip` to the window, the image's top left corner at `at`; both in the window's
// device pixels. The image must be in the pixel format the window's backing store holds (32 bits a pixel, with or
// without alpha). Nothing is sent, and false returned, where that cannot be done: off X11, a window without its
// native window yet, a pixel format the server would read otherwise, a picture too large for one request. The
// caller then paints the usual way. Requests go out at the next `flush` or when the connection's buffer fills.
bool send(QWindow& window, QPoint at, const QImage& image, const QRegion& clip);
void flush();

}  // namespace murvo::WindowPixels
