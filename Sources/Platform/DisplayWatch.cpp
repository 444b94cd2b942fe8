#include "Platform/DisplayWatch.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace murvo {

DisplayWatch::DisplayWatch(std::function<void()> onFirst, std::function<void()> onSettled)
    : onFirst_(std::move(onFirst)) {
  settle_.setSingleShot(true);
  QObject::connect(&settle_, &QTimer::timeout, &signals_, std::move(onSettled));
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &signals_, [this](QScreen* screen) {
    watch(screen);
    heard();
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &signals_, [this] { heard(); });
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &signals_, [this] { heard(); });
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
}

void DisplayWatch::watch(QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, &signals_, [this] { heard(); });
  QObject::connect(screen, &QScreen::availableGeometryChanged, &signals_, [this] { heard(); });
}

void DisplayWatch::heard() {
  if (!settle_.isActive()) onFirst_();
  settle_.start(0);
}

}  // namespace murvo
