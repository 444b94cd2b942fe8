#include "Skiffwatch/Views/Controls/HeldOrder.hpp"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace murvo {

bool pointerIsOver(const QWidget& widget) {
  // Each question to the display waits for its answer, and finding the widget under the pointer asks it several:
  // a widget off screen, or away from the pointer, is answered without them.
  if (!widget.isVisible()) return false;
  QPoint pointer = QCursor::pos();
  if (!widget.rect().contains(widget.mapFromGlobal(pointer))) return false;
  const QWidget* under = QApplication::widgetAt(pointer);
  return under && (under == &widget || widget.isAncestorOf(under));
}

}  // namespace murvo
