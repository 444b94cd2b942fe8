/*
 * Sends published values out as a Qt signal and opens the log and preferences.
 */
#include "Skiffwatch/Model/ModelContext.hpp"

#include <syslog.h>

namespace murvo {

// The fixed "%s" keeps percent signs in the line from being read as format directives.
void systemLog(const std::string& line) { syslog(LOG_NOTICE, "%s", line.c_str()); }

std::unique_ptr<QSettings> openPreferences(const QString& file) {
  return file.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(file, QSettings::IniFormat);
}

void ModelContext::publish(ModelValue value) { emit changed(value); }

}  // namespace murvo
