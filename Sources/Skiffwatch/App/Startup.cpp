#include "Skiffwatch/App/Startup.hpp"

#include <syslog.h>

#include <QCoreApplication>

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

void openSystemLog() { openlog("DunmerrowMurvo", LOG_PID | LOG_PERROR, LOG_USER); }

void migrateLegacyDefaults(QSettings& current, const QSettings& legacy) {
  if (current.value(migratedFlag).toBool()) return;
  current.setValue(migratedFlag, true);
  current.sync();
  for (const QString& key : legacy.allKeys())
    if (!current.contains(key)) current.setValue(key, legacy.value(key));
}

QSettings legacyDefaults() { return QSettings(QStringLiteral("dunmerrow"), text(Brand::legacyName)); }

}  // namespace murvo::Startup
