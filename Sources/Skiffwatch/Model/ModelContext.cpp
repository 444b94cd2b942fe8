#include "Skiffwatch/Model/ModelContext.hpp"

#include <syslog.h>

namespace murvo {

void systemLog(const std::string& line) { syslog(LOG_NOTICE, "%s", line.c_str()); }

void ModelContext::publish(ModelValue value) { emit changed(value); }

}  // namespace murvo
