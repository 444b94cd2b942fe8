#pragma once
// The application's only power lock, held for the phone: with the cloud link on it follows the keep-awake setting
// alone; otherwise the setting together with a phone paired over the relay.
#include <memory>

#include "Platform/KeepAwake.hpp"

namespace murvo {

class AppModel;

class PhonePowerLock {
 public:
  // None: a lock that holds nothing.
  explicit PhonePowerLock(std::unique_ptr<KeepAwake> lock);

  // Holds or lets go of the lock as the model's settings and phone links want it now; without a model, lets go.
  void follow(AppModel* model, bool cloudLinkOn);

 private:
  std::unique_ptr<KeepAwake> lock_;
};

}  // namespace murvo
