#pragma once
// The one clock of the animations that widgets draw themselves (the working ring's pulse): a single timer for all
// of them that repaints, in the same pass, those whose look moved and can be seen, and that runs only while one of
// them is on screen.
#include <chrono>
#include <functional>
#include <map>

#include <QObject>
#include <QTimer>

class QWidget;

namespace murvo {

class FrameClock : public QObject {
 public:
  // 15 frames a second: the slow pulse moves at most about one of its visible steps between two frames, so a
  // faster clock would wake the application more often without a smoother picture.
  static constexpr std::chrono::milliseconds frameInterval{1000 / 15};

  static FrameClock& instance();

  // From now on each frame calls `advance`, which moves the widget's animation on and says whether its drawn look
  // changed; the widget is then repainted where it can be seen. Starts the clock.
  void add(QWidget& widget, std::function<bool()> advance);
  void remove(QWidget& widget);
  // An animated widget was painted, so it is on screen again (its window shown or exposed, scrolled into view):
  // the clock goes on if it had stopped. Its widgets' paint events call this.
  void painted();
  bool running() const { return timer_.isActive(); }

 private:
  explicit FrameClock(QObject* parent);
  void frame();
  static bool onScreen(const QWidget& widget);

  QTimer timer_;
  std::map<QWidget*, std::function<bool()>> animated_;
};

}  // namespace murvo
