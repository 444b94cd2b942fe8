#pragma once
// Combo boxes and spin boxes that sit in scrolling views take the mouse wheel only once they have focus (a click
// or Tab gives it, the wheel does not); until then the wheel scrolls the view around them, so scrolling over a
// form or a card never changes a setting.
class QWidget;

namespace murvo {

// Makes `control` (a combo box or a spin box) follow that rule.
void takeWheelOnlyWithFocus(QWidget* control);

}  // namespace murvo
