#pragma once
// The pointer entering, leaving and pressing a widget, sent straight to it, for hover states and drags in view tests.
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

namespace murvo::test {

inline void enter(QWidget& widget) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget& widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

// A left-button event at `global`, a position on the screen, as the window system would deliver it: `buttons` are
// those held afterwards.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
  QPointF local = widget.mapFromGlobal(QPointF(global));
  QMouseEvent event(type, local, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

}  // namespace murvo::test
