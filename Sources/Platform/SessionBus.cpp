/*
 * Checks the environment and the file system first, so that QDBusConnection::sessionBus() is
 * called only after an address or a bus file was found.
 */
#include "Platform/SessionBus.hpp"

#include <QFileInfo>

namespace murvo {

bool sessionBusKnown() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

QDBusConnection knownSessionBus() {
  if (sessionBusKnown()) return QDBusConnection::sessionBus();
  return QDBusConnection(QStringLiteral("murvo-no-session-bus"));
}

}  // namespace murvo
