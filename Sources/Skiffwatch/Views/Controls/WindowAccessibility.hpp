#pragma once
// How a screen reader reads the application's own top-level windows (the panel, the strip's flyout, the popovers):
// as windows. Qt gives a plain widget or frame that is a window the role of any widget, which a reader announces as
// a "filler" or a "border"; dialogs keep their own role. A plain widget or frame reads as a window exactly while it is
// one.
namespace murvo {

// From now on Qt asks this file for the accessible interface of each new plain widget or frame. Call
// it once the QApplication exists: the factory installed last is asked first.
void installWindowAccessibility();

}  // namespace murvo
