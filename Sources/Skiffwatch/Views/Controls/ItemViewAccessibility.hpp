#pragma once
// How a screen reader reaches the cells of every list, tree and table of the application (the popup of each combo
// box, the folder chooser's lists). A client asks for a cell by a row it counted before, and the list may have got
// shorter since (a folder went, a list was refilled): such a question gets a cell that is no cell (no row, no
// column, spanning nothing, never selected), never none. A client may also ask a cell itself a table's questions,
// or a view without columns for a child: a cell answers as a table of nothing, and such a view has no children.
// Qt 6.4's bridge to the desktop's accessibility bus uses the cell and the table it gets without looking, crashes on
// none, and divides by the number of columns.
namespace murvo {

// From now on Qt asks this file for the accessible interface of each new list, tree and table view. Call it once the
// QApplication exists: the factory installed last is asked first, and the QApplication installs Qt's own.
void installItemViewAccessibility();

}  // namespace murvo
