/*
 * Copies a rectangle of an X display's root window into a QImage, over a connection opened and
 * closed within the call, and boils a picture down to one brightness.
 */
#include "Screenshot.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace murvo::test {

QImage screenshot(const std::string& display, const std::array<int, 4>& bounds) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return {};
  // Right and bottom are exclusive: {40, 60, 500, 1120} gives 460 by 1060. The rectangle must lie
  // within the root window, or XGetImage raises a BadMatch error.
  int width = bounds[2] - bounds[0], height = bounds[3] - bounds[1];
  XImage* image = XGetImage(connection, DefaultRootWindow(connection), bounds[0], bounds[1],
                            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  QImage picture;
  if (image) {
    // The virtual display's 24-bit true colour: red, green and blue in the pixel's low three bytes.
    picture = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
  }
  XCloseDisplay(connection);
  return picture;
}

int meanGrey(const QImage& picture) {
  if (picture.isNull()) return -1;
  std::int64_t sum = 0, count = 0;
  // A 4 by 4 picture is sampled at 0 and 3 each way, so count ends at 4.
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3, ++count) sum += qGray(picture.pixel(x, y));
  return count ? static_cast<int>(sum / count) : -1;
}

}  // namespace murvo::test
