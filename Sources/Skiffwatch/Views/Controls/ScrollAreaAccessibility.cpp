#include "Skiffwatch/Views/Controls/ScrollAreaAccessibility.hpp"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace murvo {

namespace {

// A scroll area with every answer about its children taken from the list of its parts as it is now.
class AccessibleScrollArea : public QAccessibleWidget {
 public:
  explicit AccessibleScrollArea(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

  bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }
  int childCount() const override { return static_cast<int>(shownParts().size()); }
  QAccessibleInterface* child(int index) const override {
    const QWidgetList parts = shownParts();
    if (index < 0 || index >= parts.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(parts.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object()) return -1;
    return static_cast<int>(shownParts().indexOf(qobject_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!isValid() || !area()->isVisible()) return nullptr;
    for (QWidget* part : shownParts())
      if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
        return QAccessible::queryAccessibleInterface(part);
    return nullptr;
  }

 private:
  QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(object()); }
  QWidgetList shownParts() const {
    QWidgetList parts;
    if (!isValid()) return parts;
    parts.append(area()->viewport());
    for (QScrollBar* bar : {area()->horizontalScrollBar(), area()->verticalScrollBar()})
      if (bar && bar->isVisible()) parts.append(bar->parentWidget());
    if (QWidget* corner = area()->cornerWidget(); corner && corner->isVisible()) parts.append(corner);
    return parts;
  }
};

// Qt names its scroll area interface for these two classes, so it serves every subclass without one of its own
// (a list or a text field has its own and keeps it).
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QAbstractScrollArea") && className != QLatin1String("QScrollArea")) return nullptr;
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  return area ? new AccessibleScrollArea(area) : nullptr;
}

}  // namespace

void installScrollAreaAccessibility() { QAccessible::installFactory(scrollAreaFactory); }

}  // namespace murvo
