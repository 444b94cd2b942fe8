#include "Skiffwatch/Views/Controls/WindowAccessibility.hpp"

#include <QAccessibleWidget>
#include <QWidget>

namespace murvo {

namespace {

// Asked for every class of a widget from its own up to QObject: a dialog or another class with an interface of its
// own was answered before its QFrame or QWidget is asked for.
QAccessibleInterface* windowFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") && className != QLatin1String("QFrame")) return nullptr;
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || !widget->isWindow()) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void installWindowAccessibility() { QAccessible::installFactory(windowFactory); }

}  // namespace murvo
