#pragma once
// Keeping the computer from going to sleep while it is idle, so that a phone can still reach it. The default
// holds nothing, so the model runs without a power manager.
namespace murvo {

class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  // `true`: keep the computer awake (a request that failed is made again on the next such call); `false`: let it
  // sleep again. Never waits for the power manager.
  virtual void hold(bool on) { (void)on; }
  virtual bool isHeld() const { return false; }
};

}  // namespace murvo
