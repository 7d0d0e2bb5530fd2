// Copy of a table view's selected range as tab-separated text with its header
// row, as a spreadsheet (LibreOffice Calc, Excel) pastes it: one value per
// cell. Ctrl+C and a 复制 item in the view's context menu.
#pragma once

#include <QString>

class QAbstractItemView;
class QAction;

namespace app {

// The bounding rectangle of the view's selection: the header row as shown,
// then the rows, each selected cell's text as shown and the others empty;
// "\t" between cells, "\n" after each row. A tab or a line end inside a cell
// becomes a space. Hidden rows and columns are left out. Empty without a
// selection.
QString selectedTableText(const QAbstractItemView& view);

// Puts selectedTableText on the clipboard on Ctrl+C and from a 复制 item of the
// view's context menu, without changing the view's own settings. Returns the
// action (owned by the view).
QAction* installTableCopy(QAbstractItemView* view);

}  // namespace app
