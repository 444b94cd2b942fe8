#include "Skiffwatch/Views/Controls/HeldOrder.hpp"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace murvo {

bool pointerIsOver(const QWidget& widget) {
  const QWidget* under = QApplication::widgetAt(QCursor::pos());
  return under && (under == &widget || widget.isAncestorOf(under));
}

}  // namespace murvo
