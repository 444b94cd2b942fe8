#pragma once
// The clock of Qt's animations in the hands of the test: while one lives, every animation of the process steps
// only when the test advances the clock, so that a test sees an animation halfway however busy the machine is.
#include <chrono>

#include <QAnimationDriver>

namespace murvo::test {

class AnimationClock : public QAnimationDriver {
 public:
  AnimationClock() { install(); }
  ~AnimationClock() override { uninstall(); }
  AnimationClock(const AnimationClock&) = delete;
  AnimationClock& operator=(const AnimationClock&) = delete;

  // Moves the animations' time on by `step` and lets every running animation take its value for it.
  void advance(std::chrono::milliseconds step) {
    now_ += step.count();
    advanceAnimation();
  }
  qint64 elapsed() const override { return now_; }

 private:
  qint64 now_ = 0;
};

}  // namespace murvo::test
