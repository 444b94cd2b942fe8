#pragma once
// How a screen reader reaches the parts of every scroll area of the application (sheets, strip, settings, setup
// assistant, file browser, detached windows): the viewport, the container of each scroll bar on show and a corner
// widget on show. Those parts come and go with the bars (a tab switch hides a sheet, a list gets shorter), so a
// client may ask by an index it counted before: such an index gets no child, never a read past the list. Qt 6.4's
// own interface for scroll areas reads past it and crashes in the accessibility cache.
namespace murvo {

// From now on Qt asks this file for the accessible interface of each new scroll area. Call it once the QApplication
// exists: the factory installed last is asked first, and the QApplication installs Qt's own.
void installScrollAreaAccessibility();

}  // namespace murvo
