// The rules of session automation that the tick runs: terminal titles, the model advisor, pending model
// switches and compactions, notifications and automatic status requests. They are built with session
// automation; until then each step leaves the model unchanged, and the tick already calls them in their order.
#include "Skiffwatch/Model/AppModel.hpp"

namespace murvo {

void AppModel::syncTerminalTitles() {}
void AppModel::refreshModelHints() {}
void AppModel::flushModelSwitches() {}
void AppModel::checkNotifications() {}
void AppModel::checkAutoStatus() {}

}  // namespace murvo
