// Pixels sent straight to a window on an X server of the test's own, read back from the server.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include "Platform/WindowPixels.hpp"
#include "PlatformTests/OwnDisplay.hpp"
#include "Support/EventLoop.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

const QColor red(200, 30, 30), blue(20, 40, 220);

class RedWindow : public QRasterWindow {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(QRect(QPoint(), size()), red);
  }
};

// The window's pixel at `at`, as the X server holds it.
QColor onServer(const QWindow& window, QPoint at) {
  return window.screen()->grabWindow(window.winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

QImage filled(QSize size, QImage::Format format, QColor color) {
  QImage image(size, format);
  image.fill(color);
  return image;
}

}  // namespace

// A small animation's frame reaches the window without a paint of the toolkit's backing store, only inside the part
// it may cover; what the server could not take as it is, is left to the caller.
TEST(WindowPixels, SendsAPictureToItsPlaceInsideTheClipAndRefusesWhatItCannotSend) {
  test::OnOwnDisplay gui;
  RedWindow window;
  window.resize(60, 40);
  QImage picture = filled(QSize(10, 10), QImage::Format_RGB32, blue);
  EXPECT_FALSE(WindowPixels::send(window, QPoint(20, 10), picture, QRect(0, 0, 60, 40))) << "no native window yet";

  window.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return window.paints > 0 && onServer(window, QPoint(25, 15)) == red; }, 30s))
      << "the window's first paint on the server";
  int paints = window.paints;
  // Only the picture's top half may be covered.
  ASSERT_TRUE(WindowPixels::send(window, QPoint(20, 10), picture, QRect(0, 0, 60, 15)));
  WindowPixels::flush();
  EXPECT_TRUE(test::runEventsUntil([&] { return onServer(window, QPoint(22, 12)) == blue; }, 30s));
  EXPECT_EQ(onServer(window, QPoint(22, 17)), red) << "outside the clip";
  EXPECT_EQ(onServer(window, QPoint(31, 12)), red) << "beside the picture";
  EXPECT_EQ(onServer(window, QPoint(19, 12)), red) << "beside the picture";
  EXPECT_EQ(window.paints, paints) << "nothing painted by the toolkit";

  // A part of a picture, and a picture with alpha, both in 32 bits a pixel.
  QImage twoColours = filled(QSize(10, 10), QImage::Format_ARGB32_Premultiplied, red);
  QPainter(&twoColours).fillRect(QRect(5, 0, 5, 10), blue);
  ASSERT_TRUE(WindowPixels::send(window, QPoint(40, 20), twoColours, QRect(46, 20, 4, 10)));
  WindowPixels::flush();
  EXPECT_TRUE(test::runEventsUntil([&] { return onServer(window, QPoint(47, 25)) == blue; }, 30s));
  EXPECT_EQ(onServer(window, QPoint(45, 25)), red) << "left of the clip";

  EXPECT_FALSE(
      WindowPixels::send(window, QPoint(0, 0), filled(QSize(4, 4), QImage::Format_RGB888, blue), QRect(0, 0, 60, 40)))
      << "24 bits a pixel are not what the server reads";
  EXPECT_EQ(onServer(window, QPoint(1, 1)), red);
}
