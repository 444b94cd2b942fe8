#pragma once
// What the view files share when they build their widgets: model texts as QString (a text, or the German and
// English pair in the current language) and a row layout without margins.
#include <string>
#include <string_view>

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

#include "WayfellCore/L10n.hpp"

namespace murvo {

inline QString qtext(const std::string& text) { return QString::fromStdString(text); }
inline QString qtext(std::string_view de, std::string_view en) { return QString::fromStdString(L(de, en)); }

// A horizontal layout on `owner` with no margins and `gap` between its items.
inline QHBoxLayout* row(QWidget* owner, int gap) {
  auto layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(gap);
  return layout;
}

}  // namespace murvo
