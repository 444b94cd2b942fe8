#pragma once
// The one clock of the animations that widgets draw themselves (the working ring's pulse): a single timer for all
// of them that, each frame, puts those whose look moved and can be seen straight into their window, each look
// drawn once over the backdrop it kept of the widget, and that runs only while one of them is seen. It wakes for
// the next frame at which a look that can be seen moves on, not at every frame. On X11 the frames go to the
// server as they are; elsewhere they are painted into the window's backing store, one paint and one flush per
// window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRegion>
#include <QTimer>

class QPainter;
class QWidget;

namespace murvo {

class FrameClock : public QObject {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // At most 10 frames a second: a half of the ring's pulse (0.9 s) gets nine frames, about one for each of its
  // eight steps, so a faster clock would wake the application more often without a smoother picture.
  static constexpr std::chrono::milliseconds frameInterval{100};
  // The moment after `now` at which an animation's look moves on next.
  using NextChange = std::function<Time(Time now)>;

  static FrameClock& instance();

  // From now on each frame calls `lookAt` with the frame's time, read once for all widgets, which moves the
  // widget's animation on to it and answers its look then: a small number, the same for the same picture (the
  // ring's pulse step; 0 when added). Where the look changed and the widget can be seen, it is put on screen with
  // nothing else repainted: `draw` paints each look once (in the widget's coordinates) over the backdrop, and that
  // picture is reused until the backdrop or the palette changes. Only the looks of widgets that can be seen move on
  // at a frame; a widget out of sight moves on when it is painted. With `nextChange` the clock sleeps until the
  // first frame at or after the moment a look that can be seen moves on; without it that look may move on at any
  // frame. Starts the clock.
  void add(QWidget& widget, std::function<int(Time)> lookAt, std::function<void(QPainter&)> draw,
           NextChange nextChange = {});
  void remove(QWidget& widget);
  // An animated widget's paint event with its painter, before it draws: Qt has painted what lies under the widget
  // into its window, and the clock keeps that as the widget's backdrop, and moves the widget's look on to now for
  // it to draw. Drawn, the widget is on screen again, so the clock goes on within a frame if it had stopped or was
  // asleep for longer.
  void painted(QWidget& widget, const QPainter& painter, const QRegion& region);
  bool running() const { return timer_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where a widget can be seen in its window: asking Qt costs more than drawing a frame, so the answer is kept
  // until a widget or window moves, changes size, is shown, hidden, stacked or exposed anew.
  struct Shown {
    std::uint64_t placing = 0;  // the arrangement of the widgets it was asked in
    QRegion region;
    QPoint offset;         // of the widget in its window
    bool covered = false;  // a widget above it overlaps it, and a frame drawn straight in would hide that one
    bool whole = false;    // all of the widget can be seen: its frames need no clip
  };
  struct Animation {
    std::function<int(Time)> lookAt;
    std::function<void(QPainter&)> draw;
    NextChange nextChange;
    int look = 0;                     // at the last frame; a widget starts at look 0
    std::optional<int> lookOnScreen;  // what the window shows of the widget; none once that is not known
    QImage backdrop;
    QRegion backdropKept;            // the part of the widget that the backdrop holds
    std::map<int, QImage> pictures;  // each look drawn over the backdrop, in the window's device pixels
    std::optional<Shown> shown;
  };

  explicit FrameClock(QObject* parent);
  void start();
  void stop();
  void frame();
  // Where the widgets can be seen is to be asked again, each when it is next looked at: the application moves and
  // shows widgets many times between two frames, and this costs the same with any number of animations.
  void forgetWhereShown();
  // The animations whose widget can be seen, kept until where one is shown is asked again.
  const std::vector<std::pair<QWidget*, Animation*>>& inSight();
  // The timer's next frame, at `due` but no sooner than a frame after the last.
  void sleepUntil(Time due, Time lastFrame);
  const Shown& shown(QWidget& widget, Animation& animation);
  void draw(QWidget& window, const std::vector<QWidget*>& changed);
  static const QImage& picture(Animation& animation);
  static bool sendToServer(QWidget& window, QWidget& widget, const Shown& shown, const QImage& picture);
  void paintIntoBackingStore(QWidget& window, const std::vector<QWidget*>& widgets);
  static void keepBackdrop(QWidget& widget, Animation& animation, const QPainter& painter, const QRegion& region);

  QTimer timer_;
  std::map<QWidget*, Animation> animated_;
  std::optional<std::vector<std::pair<QWidget*, Animation*>>> inSight_;
  std::uint64_t placing_ = 0;  // counts the changes of where widgets are; a kept `Shown` of an earlier one is stale
};

}  // namespace murvo
