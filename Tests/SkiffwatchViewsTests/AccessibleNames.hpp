#pragma once
// What a screen reader finds below a widget through QAccessible, Qt's side of the accessibility bus.
#include <QAccessible>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace murvo::test {

// The buttons on show below `root` in the order a screen reader reads them.
inline std::vector<QAccessibleInterface*> buttonsInReadingOrder(QWidget& root) {
  std::vector<QAccessibleInterface*> found;
  std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child || child->state().invisible) continue;
      const QAccessible::Role role = child->role();
      if (role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
          role == QAccessible::ButtonMenu)
        found.push_back(child);
      visit(child);
    }
  };
  visit(QAccessible::queryAccessibleInterface(&root));
  return found;
}

// The buttons on show below `root` that a screen reader would read without a name, each as its class and tooltip.
inline std::vector<std::string> unnamedButtons(QWidget& root) {
  std::vector<std::string> found;
  for (QAccessibleInterface* button : buttonsInReadingOrder(root)) {
    if (!button->text(QAccessible::Name).trimmed().isEmpty()) continue;
    auto* widget = qobject_cast<QWidget*>(button->object());
    found.push_back(std::string(button->object()->metaObject()->className()) + " '" +
                    (widget ? widget->toolTip().toStdString() : std::string()) + "'");
  }
  return found;
}

}  // namespace murvo::test
