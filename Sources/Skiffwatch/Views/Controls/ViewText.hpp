#pragma once
// What the view files share when they build their widgets: model texts as QString, safe to show (a text, or the
// German and English pair in the current language), names for screen readers, a row layout without margins, and a
// mark before a text.
#include <string>
#include <string_view>

#include <QAccessible>
#include <QHBoxLayout>
#include <QString>
#include <QWidget>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

// A text of the model as shown: names, titles and statuses come from folders, sessions and servers, so control
// characters (but tab and line feed) and bidirectional overrides are removed, as the helper does for the terminal;
// they could otherwise reorder a name or pass one off as another.
inline QString qtext(const std::string& text) {
  return QString::fromStdString(Text::withoutControls(text, Text::KeptControls::tabAndLineFeed));
}
inline QString qtext(std::string_view de, std::string_view en) { return QString::fromStdString(L(de, en)); }

// The name a screen reader reads for the widget, set only when it changes: Qt announces every name it is given, an
// equal one too, and a refresh that sets the same names anew would flood the reader.
inline void nameForReaders(QWidget* widget, const QString& name) {
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

// A control's name with the item of a list it belongs to, as the item is shown, so that the rows of several items
// read apart: "Update, server vps", "Model, profile Fast". `kind` names what the items are.
inline QString ofItem(const QString& name, const QString& kind, const QString& item) {
  return name + QStringLiteral(", ") + kind + QChar(' ') + item;
}

// What a field is for, as its placeholder says it, without the ellipsis that invites typing: "Search projects".
inline QString purposeOf(QString placeholder) {
  placeholder = placeholder.trimmed();
  if (placeholder.endsWith(QChar(0x2026))) placeholder.chop(1);
  return placeholder.trimmed();
}

// A popover window reads as what the control that opened it is for ("Arrange terminals"), so that a screen reader
// entering it hears where the keys went.
inline void nameAfterOpener(QWidget& popover, QWidget& opener) {
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&opener);
  nameForReaders(&popover, purposeOf(read ? read->text(QAccessible::Name) : opener.accessibleName()));
}

// A horizontal layout on `owner` with no margins and `gap` between its items.
inline QHBoxLayout* row(QWidget* owner, int gap) {
  auto layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(gap);
  return layout;
}

// A mark (an arrow, a symbol) before a wrapping text, both on the text's first line. Made inside the text's window
// (`parent`), the text moves into the row without Qt walking every widget of that window for its keyboard order.
inline QWidget* markedRow(QWidget* mark, QWidget* text, QWidget* parent = nullptr) {
  auto owner = new QWidget(parent);
  auto layout = row(owner, 5);
  layout->addWidget(mark, 0, Qt::AlignTop);
  layout->addWidget(text, 1, Qt::AlignTop);
  return owner;
}

}  // namespace murvo
