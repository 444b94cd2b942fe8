#include "Skiffwatch/Views/Controls/WindowAccessibility.hpp"

#include <QAccessibleWidget>
#include <QWidget>

namespace murvo {

namespace {

// Qt keeps a widget's interface for the widget's life, so the role is asked of the widget each time: one made
// without a parent and placed in a layout afterwards (a picker that names itself while it is made) is a part of its
// window by the time a reader asks, and a part taken out to be a window of its own is a window then.
class WindowOrPart : public QAccessibleWidget {
 public:
  WindowOrPart(QWidget* widget, QAccessible::Role asPart) : QAccessibleWidget(widget, asPart) {}
  QAccessible::Role role() const override {
    return widget()->isWindow() ? QAccessible::Window : QAccessibleWidget::role();
  }
};

// Asked for every class of a widget from its own up to QObject: a dialog or another class with an interface of its
// own was answered before its QFrame or QWidget is asked for. As a part, each keeps the role Qt gives it.
QAccessibleInterface* windowFactory(const QString& className, QObject* object) {
  const bool frame = className == QLatin1String("QFrame");
  if (!frame && className != QLatin1String("QWidget")) return nullptr;
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  return new WindowOrPart(widget, frame ? QAccessible::Border : QAccessible::Client);
}

}  // namespace

void installWindowAccessibility() { QAccessible::installFactory(windowFactory); }

}  // namespace murvo
