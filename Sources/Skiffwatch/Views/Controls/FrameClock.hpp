#pragma once
// The one clock of the animations that widgets draw themselves (the working ring's pulse): a single timer for all
// of them that, each frame, draws those whose look moved and can be seen straight into their window, over the
// backdrop it kept of each, in one paint and one flush per window, and that runs only while one of them is seen.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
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

  // 10 frames a second: a half of the ring's pulse (0.9 s) gets nine frames, about one for each of its eight
  // steps, so a faster clock would wake the application more often without a smoother picture.
  static constexpr std::chrono::milliseconds frameInterval{100};

  static FrameClock& instance();

  // From now on each frame calls `advance` with the frame's time, read once for all widgets, which moves the
  // widget's animation on to it and says whether its drawn look changed; where it did and the widget can be seen,
  // `draw` paints the look (in the widget's coordinates) over the backdrop, with nothing else repainted. Starts the
  // clock.
  void add(QWidget& widget, std::function<bool(Time)> advance, std::function<void(QPainter&)> draw);
  void remove(QWidget& widget);
  // An animated widget's paint event with its painter, before it draws: Qt has painted what lies under the widget
  // into its window, and the clock keeps that as the widget's backdrop. Drawn, the widget is on screen again, so
  // the clock goes on if it had stopped.
  void painted(QWidget& widget, const QPainter& painter, const QRegion& region);
  bool running() const { return timer_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where a widget can be seen in its window: asking Qt costs more than drawing a frame, so the answer is kept
  // until a widget or window moves, changes size, is shown, hidden, stacked or exposed anew.
  struct Shown {
    QRegion region;
    QPoint offset;         // of the widget in its window
    bool covered = false;  // a widget above it overlaps it, and a frame drawn straight in would hide that one
    bool whole = false;    // all of the widget can be seen: its frames need no clip
  };
  struct Animation {
    std::function<bool(Time)> advance;
    std::function<void(QPainter&)> draw;
    QImage backdrop;
    QRegion backdropKept;  // the part of the widget that the backdrop holds
    std::optional<Shown> shown;
  };

  explicit FrameClock(QObject* parent);
  void start();
  void stop();
  void frame();
  const Shown& shown(QWidget& widget, Animation& animation);
  void draw(QWidget& window, const std::vector<QWidget*>& changed);
  static void keepBackdrop(QWidget& widget, Animation& animation, const QPainter& painter, const QRegion& region);

  QTimer timer_;
  std::map<QWidget*, Animation> animated_;
};

}  // namespace murvo
