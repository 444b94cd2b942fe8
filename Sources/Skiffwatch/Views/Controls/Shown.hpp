#pragma once
// Showing and hiding the parts of a view only when that changes anything.
#include <QWidget>

namespace murvo {

// Shows or hides `part` unless it already is so. Qt shows a part again when asked, even one that was never hidden:
// it lays the part out at once, before its view has its size, and again when the view appears.
inline void setShown(QWidget& part, bool shown) {
  if (part.isHidden() != shown) return;
  part.setVisible(shown);
}

}  // namespace murvo
