#pragma once
// Word of every change of the displays: one connected or disconnected, another one made the primary, a display's
// geometry or the part the desktop leaves free changed. One change comes as several of Qt's signals: `onFirst`
// runs at the first of them, before the window manager is heard moving windows for it, and `onSettled` once after
// the last. Needs a QGuiApplication; main thread only.
#include <QObject>
#include <QTimer>

#include <functional>

class QScreen;

namespace murvo {

class DisplayWatch {
 public:
  DisplayWatch(std::function<void()> onFirst, std::function<void()> onSettled);

 private:
  void watch(QScreen* screen);
  void heard();

  std::function<void()> onFirst_;
  QObject signals_;  // owns the connections to Qt's signals
  QTimer settle_;    // gathers the signals of one change into one call
};

}  // namespace murvo
