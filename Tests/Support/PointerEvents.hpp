#pragma once
// The pointer entering and leaving a widget, sent straight to it, for hover states in view tests.
#include <QApplication>
#include <QEnterEvent>

namespace murvo::test {

inline void enter(QWidget& widget) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget& widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

}  // namespace murvo::test
