#include "Skiffwatch/App/Startup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include "Platform/SessionBus.hpp"
#include "WayfellCore/Brand.hpp"

namespace murvo::Startup {

namespace {

const char* const migratedFlag = "migratedFromSkiffwatch";

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<int>(value.size())); }

}  // namespace

void chooseWindowSystem() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}

void nameApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("dunmerrow"));
  QCoreApplication::setApplicationName(text(Brand::shortName));
  QCoreApplication::setApplicationVersion(text(Brand::version));
}

void protectPreferences(const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  // Non-blocking: a named pipe in the file's place must not hold the start.
  int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

void openSystemLog() { openlog("DunmerrowMurvo", LOG_PID | LOG_PERROR, LOG_USER); }

void migrateLegacyDefaults(QSettings& current, const QSettings& legacy) {
  if (current.value(migratedFlag).toBool()) return;
  current.setValue(migratedFlag, true);
  current.sync();
  for (const QString& key : legacy.allKeys())
    if (!current.contains(key)) current.setValue(key, legacy.value(key));
}

QSettings legacyDefaults() { return QSettings(QStringLiteral("dunmerrow"), text(Brand::legacyName)); }

std::array<std::jthread, 2> warmUp() {
  return {std::jthread([] {
            if (sessionBusKnown()) QDBusConnection::sessionBus();
          }),
          std::jthread([] { QFontDatabase::families(); })};
}

}  // namespace murvo::Startup
