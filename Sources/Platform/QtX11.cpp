/*
 * Hands out the xcb connection that Qt itself opened, or null when there is no application running
 * on X11.
 */
#include "Platform/QtX11.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>

namespace murvo {

xcb_connection_t* qtXcbConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

}  // namespace murvo
