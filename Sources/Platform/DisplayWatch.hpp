#pragma once
// Word of every change of the displays: one connected or disconnected, another one made the primary, a display's
// geometry or the part the desktop leaves free changed. One change comes as several of Qt's signals, often in
// steps some way apart (a display goes, then its replacement comes), and the window manager pushes windows onto
// what each step leaves. `onBegin` runs at the first signal of a change, before the window manager is heard moving
// windows for it; `onSettled` after each burst of signals; `onEnded` once the displays have stood still for
// `stillness`: until then every step belongs to the one change. Needs a QGuiApplication; main thread only.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QScreen;

namespace murvo {

class DisplayWatch {
 public:
  // Longer than the steps of one change are apart (a display mode set after its display came, the desktop's
  // panels moved after that), short enough that a user's next move is no part of it.
  static constexpr std::chrono::milliseconds stillness{1500};

  DisplayWatch(std::function<void()> onBegin, std::function<void()> onSettled, std::function<void()> onEnded = {});

  // From the first signal of a change until it ended.
  bool changing() const { return ending_.isActive(); }

 private:
  void watch(QScreen* screen);
  void heard();

  std::function<void()> onBegin_;
  QObject signals_;  // owns the connections to Qt's signals
  QTimer settle_;    // gathers a burst of signals into one call
  QTimer ending_;    // runs while the change goes on
};

}  // namespace murvo
