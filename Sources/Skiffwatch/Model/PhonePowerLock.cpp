/*
 * Works out from the settings and the phone links whether the lock is wanted, so follow has to run
 * again whenever either changes.
 */
#include "Skiffwatch/Model/PhonePowerLock.hpp"

#include "Skiffwatch/Model/AppModel.hpp"

namespace murvo {

PhonePowerLock::PhonePowerLock(std::unique_ptr<KeepAwake> lock)
    : lock_(lock ? std::move(lock) : std::make_unique<KeepAwake>()) {}

void PhonePowerLock::follow(AppModel* model, bool cloudLinkOn) {
  bool wanted =
      model && model->settings().config().mobile.keepAwake && (cloudLinkOn || model->relayEngine().hasDevices());
  lock_->hold(wanted);
}

}  // namespace murvo
