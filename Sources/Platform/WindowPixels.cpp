#include "Platform/WindowPixels.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include <QImage>
#include <QRegion>
#include <QSysInfo>
#include <QWindow>

#include "Platform/QtX11.hpp"

namespace murvo::WindowPixels {

namespace {

// Whether the server reads a 32-bit pixel of `depth` as this machine stores it in memory.
bool serverTakesNativePixels(xcb_connection_t* xcb, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(xcb);
  bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
  if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) return false;
  for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format)) {
    if (format.data->depth == depth) return format.data->bits_per_pixel == 32 && format.data->scanline_pad <= 32;
  }
  return false;
}

// What sending to one native window needs: its depth and a graphics context for it, if the server takes this
// machine's pixels at that depth. Asked once for each native window.
struct Drawing {
  xcb_gcontext_t context = 0;
  std::uint8_t depth = 0;
};
struct Target {
  xcb_window_t id = 0;
  std::optional<Drawing> drawing;
};

std::optional<Drawing> drawingFor(xcb_connection_t* xcb, xcb_window_t window) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr);
  if (!geometry) return std::nullopt;
  Drawing drawing{.depth = geometry->depth};
  std::free(geometry);
  if (!serverTakesNativePixels(xcb, drawing.depth)) return std::nullopt;
  drawing.context = xcb_generate_id(xcb);
  std::uint32_t noExposures = 0;
  xcb_create_gc(xcb, drawing.context, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  return drawing;
}

std::optional<Drawing> targetFor(xcb_connection_t* xcb, QWindow& window) {
  static std::map<QWindow*, Target> targets;
  auto id = static_cast<xcb_window_t>(window.winId());
  auto [target, isNew] = targets.try_emplace(&window);
  if (isNew) {
    QObject::connect(&window, &QObject::destroyed, [xcb, key = &window] {
      auto gone = targets.find(key);
      if (gone == targets.end()) return;
      if (gone->second.drawing && qtXcbConnection() == xcb) xcb_free_gc(xcb, gone->second.drawing->context);
      targets.erase(gone);
    });
  }
  if (target->second.id != id) {
    if (target->second.drawing) xcb_free_gc(xcb, target->second.drawing->context);
    target->second = Target{id, drawingFor(xcb, id)};
  }
  return target->second.drawing;
}

bool thirtyTwoBitPixels(const QImage& image) {
  return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

bool send(QWindow& window, QPoint at, const QImage& image, const QRegion& clip) {
  xcb_connection_t* xcb = qtXcbConnection();
  if (!xcb || !window.handle() || !thirtyTwoBitPixels(image)) return false;
  QRegion parts = clip & QRect(at, image.size());
  // The length of a request is counted in words of four bytes, a word of 32-bit pixels each.
  std::uint64_t largest = xcb_get_maximum_request_length(xcb);
  for (const QRect& part : parts) {
    if (std::uint64_t(part.width()) * part.height() + 8 > largest) return false;
  }
  std::optional<Drawing> drawing = targetFor(xcb, window);
  if (!drawing) return false;
  for (const QRect& part : parts) {
    // Rows go out packed: a part of the image is copied out first.
    QImage rows = part == QRect(at, image.size()) && image.bytesPerLine() == image.width() * 4
                      ? image
                      : image.copy(part.translated(-at));
    xcb_put_image(xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window.winId()), drawing->context,
                  std::uint16_t(part.width()), std::uint16_t(part.height()), std::int16_t(part.x()),
                  std::int16_t(part.y()), 0, drawing->depth, std::uint32_t(rows.sizeInBytes()), rows.constBits());
  }
  return true;
}

void flush() {
  if (xcb_connection_t* xcb = qtXcbConnection()) xcb_flush(xcb);
}

}  // namespace murvo::WindowPixels
