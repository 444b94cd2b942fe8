#include "Platform/QtScreens.hpp"

#include <QGuiApplication>
#include <QScreen>

#include "Platform/ScreenList.hpp"

namespace murvo {

namespace {

// Qt scales a display's size by its pixel ratio but keeps its origin; windows are placed in device pixels.
QRectF devicePixels(const QRect& rect, const QScreen& screen) {
  double ratio = screen.devicePixelRatio();
  QPointF origin = screen.geometry().topLeft();
  return QRectF(origin + (QPointF(rect.topLeft()) - origin) * ratio, QSizeF(rect.size()) * ratio);
}

// The system's list with the primary display first.
std::vector<ScreenList::Display> displays() {
  auto screens = QGuiApplication::screens();
  if (auto* primary = QGuiApplication::primaryScreen()) {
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

QtScreens::QtScreens() : signals_(std::make_unique<QObject>()) {
  settle_.setSingleShot(true);
  QObject::connect(&settle_, &QTimer::timeout, signals_.get(), [this] {
    if (handler_) handler_();
  });
}

QtScreens::~QtScreens() = default;

void QtScreens::setChangeHandler(std::function<void()> handler) {
  bool first = !handler_;
  handler_ = std::move(handler);
  if (!first) return;
  auto changed = [this] { settle_.start(0); };
  auto* application = qGuiApp;
  QObject::connect(application, &QGuiApplication::screenAdded, signals_.get(), [this, changed](QScreen* screen) {
    watch(screen);
    changed();
  });
  QObject::connect(application, &QGuiApplication::screenRemoved, signals_.get(), changed);
  QObject::connect(application, &QGuiApplication::primaryScreenChanged, signals_.get(), changed);
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
}

void QtScreens::watch(QScreen* screen) {
  auto changed = [this] { settle_.start(0); };
  QObject::connect(screen, &QScreen::geometryChanged, signals_.get(), changed);
  QObject::connect(screen, &QScreen::availableGeometryChanged, signals_.get(), changed);
}

std::vector<KeyedScreen> QtScreens::keyed() const { return ScreenList::keyed(displays()); }
std::vector<ScreenInfo> QtScreens::all() const { return ScreenList::all(displays()); }
std::set<std::string> QtScreens::defaultSelection() const { return ScreenList::defaultSelection(displays()); }

}  // namespace murvo
