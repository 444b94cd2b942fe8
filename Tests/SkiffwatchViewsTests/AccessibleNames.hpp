#pragma once
// What a screen reader finds below a widget through QAccessible, Qt's side of the accessibility bus.
#include <QAccessible>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace murvo::test {

// The buttons on show below `root` that a screen reader would read without a name, each as its class and tooltip.
inline std::vector<std::string> unnamedButtons(QWidget& root) {
  std::vector<std::string> found;
  std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child || child->state().invisible) continue;
      const QAccessible::Role role = child->role();
      const bool button = role == QAccessible::Button || role == QAccessible::CheckBox ||
                          role == QAccessible::RadioButton || role == QAccessible::ButtonMenu;
      if (button && child->text(QAccessible::Name).trimmed().isEmpty()) {
        auto* widget = qobject_cast<QWidget*>(child->object());
        found.push_back(std::string(child->object()->metaObject()->className()) + " '" +
                        (widget ? widget->toolTip().toStdString() : std::string()) + "'");
      }
      visit(child);
    }
  };
  visit(QAccessible::queryAccessibleInterface(&root));
  return found;
}

}  // namespace murvo::test
