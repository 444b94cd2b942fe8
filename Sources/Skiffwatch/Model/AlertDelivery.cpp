// Hands the alert check's new alerts to the desktop's notifications and the phone engines that want them.
#include "Skiffwatch/Model/Alerts.hpp"
#include "Skiffwatch/Model/AppModel.hpp"

namespace murvo {

namespace {

// With `byPath` the third field carries the project's path, as the relay gets it, otherwise its
// name, as the cloud does.
std::vector<PhoneAlert> phoneAlerts(const std::vector<Alert>& alerts, bool byPath) {
  std::vector<PhoneAlert> list;
  for (const Alert& alert : alerts)
    list.push_back({alert.title, alert.body, byPath ? alert.projectPath : alert.projectName});
  return list;
}

}  // namespace

void AppModel::checkNotifications() {
  const MobileSettings& mobile = config_.mobile;
  bool toCloud = mobile.enabled && mobile.push && mobile_->isConnected();
  bool toRelay = mobile.push && relay_->isConnected() && relay_->hasDevices();
  if (!config_.notifications && !toCloud && !toRelay) return;
  // Collecting marks each alert as raised in `alerts_`, so this one pass must serve all receivers:
  // a second would come back without them.
  auto alerts = collectAlerts(items(), metrics_, config_.notifyWaitingMinutes, now(), alerts_);
  // The first pass only fills the memory: a session already waiting past the limit stays quiet
  // until a new wait begins.
  if (!alerts_.primed) {
    alerts_.primed = true;
    return;
  }
  if (config_.notifications && notificationsAllowed_) {
    activateNotifier();
    for (const Alert& alert : alerts) notifier_->post({alert.title, alert.body, alert.tty});
  }
  if (toCloud) mobile_->post(phoneAlerts(alerts, false));
  if (toRelay) relay_->post(phoneAlerts(alerts, true));
}

}  // namespace murvo
