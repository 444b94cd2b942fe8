#pragma once
// The pointer entering, leaving, pressing and turning the wheel over a widget, sent straight to it, for hover states,
// drags and wheels in view tests.
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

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

// The wheel turned `notches` steps towards the user (negative: away) with the pointer in the widget's corner.
inline void turnWheel(QWidget& widget, int notches) {
  QPointF local(3, 3);
  QWheelEvent event(local, widget.mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &event);
}

}  // namespace murvo::test
