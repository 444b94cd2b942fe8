#pragma once
// Keeps a screen reader's questions about text within the text. Qt 6.4's bridge to the accessibility bus answers
// Text.GetRangeExtents with one rectangle per offset of the range asked for, and EditableText.InsertText by first
// making the given text as long as the given length, both before any accessible interface sees them: a client asking
// about offsets up to 2^31 froze the application for minutes or had it allocate gigabytes. The bridge's object on the
// bus is wrapped, and these two questions reach it with their offsets and lengths clamped to the text.
namespace murvo {

// From now on, and whenever accessibility is switched on later, the bridge's answers go through the wrapper. Call
// it once the QApplication exists.
void installTextAccessibility();

}  // namespace murvo
