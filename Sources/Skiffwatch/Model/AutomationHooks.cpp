// The rules of session automation that the tick and the fast refresh run: arranging, terminal titles,
// the model advisor, pending model switches and compactions, notifications, automatic status requests,
// wrap-ups and focusing a session. They are built with terminal control and session automation; until
// then each step leaves the model unchanged, and the tick already calls them in their order.
#include "Skiffwatch/Model/AppModel.hpp"

namespace murvo {

void AppModel::checkAutoArrange() {}
void AppModel::syncTerminalTitles() {}
void AppModel::refreshModelHints() {}
void AppModel::flushModelSwitches() {}
void AppModel::checkNotifications() {}
void AppModel::checkAutoStatus() {}
void AppModel::advanceWrapUps() {}
void AppModel::focus(const SessionItem&) {}

}  // namespace murvo
