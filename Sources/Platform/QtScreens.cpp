/*
 * Builds the display list from Qt's screens anew for each query and leaves keys and selection to
 * `ScreenList`. A `DisplayWatch`, made when a handler is first set, tells of changes.
 */
#include "Platform/QtScreens.hpp"

#include <QGuiApplication>
#include <QScreen>

#include "Platform/DisplayWatch.hpp"
#include "Platform/ScreenList.hpp"

namespace murvo {

namespace {

// Qt scales a display's size by its pixel ratio but keeps its origin; windows are placed in device pixels.
QRectF devicePixels(const QRect& rect, const QScreen& screen) {
  // At ratio 2 on a display with its origin at (1920, 0), a free area at (1920, 30) of 1280 x 690
  // becomes (1920, 60) with 2560 x 1380: the offset from the origin is scaled, the origin is not.
  double ratio = screen.devicePixelRatio();
  QPointF origin = screen.geometry().topLeft();
  return QRectF(origin + (QPointF(rect.topLeft()) - origin) * ratio, QSizeF(rect.size()) * ratio);
}

// The system's list with the primary display first.
std::vector<ScreenList::Display> displays() {
  auto screens = QGuiApplication::screens();
  if (auto* primary = QGuiApplication::primaryScreen()) {
    // Removed before it is prepended, so that the primary is listed once.
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  std::vector<ScreenList::Display> result;
  for (const QScreen* screen : screens) {
    auto name = screen->name().toStdString();
    result.push_back({ScreenList::baseKey(name, screen->manufacturer().toStdString(), screen->model().toStdString(),
                                          screen->serialNumber().toStdString()),
                      name, devicePixels(screen->geometry(), *screen),
                      devicePixels(screen->availableGeometry(), *screen)});
  }
  return result;
}

}  // namespace

QtScreens::QtScreens() = default;
QtScreens::~QtScreens() = default;

void QtScreens::setChangeHandler(std::function<void()> handler) {
  handler_ = std::move(handler);
  // One watch serves all later handlers, because its callback reads `handler_` when it runs; an
  // empty handler silences it.
  if (watch_) return;
  watch_ = std::make_unique<DisplayWatch>([] {},
                                          [this] {
                                            if (handler_) handler_();
                                          });
}

std::vector<KeyedScreen> QtScreens::keyed() const { return ScreenList::keyed(displays()); }
std::vector<ScreenInfo> QtScreens::all() const { return ScreenList::all(displays()); }
std::set<std::string> QtScreens::defaultSelection() const { return ScreenList::defaultSelection(displays()); }

}  // namespace murvo
