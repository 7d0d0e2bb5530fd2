/*
 * Copies a view's selection to the clipboard as tab-separated text. installTableCopy makes one
 * action whose trigger builds the text with selectedTableText, and a CopyFilter that turns the
 * copy keys and context menu events into uses of that action. Action and filter are children of
 * the view and go with it.
 */
#include "app/table_copy.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <climits>

namespace app {

namespace {

// Only table and tree views are asked about hidden columns; in another kind of view a column
// counts as shown. rowHidden does the same for rows.
bool columnHidden(const QAbstractItemView& view, int column) {
  if (const auto* t = qobject_cast<const QTableView*>(&view)) return t->isColumnHidden(column);
  if (const auto* t = qobject_cast<const QTreeView*>(&view)) return t->isColumnHidden(column);
  return false;
}

bool rowHidden(const QAbstractItemView& view, int row) {
  if (const auto* t = qobject_cast<const QTableView*>(&view)) return t->isRowHidden(row);
  if (const auto* t = qobject_cast<const QTreeView*>(&view)) return t->isRowHidden(row, view.rootIndex());
  return false;
}

// A cell's text on one line of the pasted table.
QString flat(QString text) {
  for (QChar& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return text;
}

// Ctrl+C on the view, and its context menu, also when the menu key opens it.
class CopyFilter : public QObject {
 public:
  CopyFilter(QAbstractItemView* view, QAction* copy) : QObject(view), view_(view), copy_(copy) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Ours before any window shortcut of the same keys.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
          // Once this is accepted, Qt delivers the keys as a plain KeyPress, which the next case
          // turns into the copy, instead of looking for a shortcut.
          event->accept();
          return true;
        }
        break;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
          copy_->trigger();
          return true;
        }
        break;
      case QEvent::ContextMenu: {
        copy_->setEnabled(view_->selectionModel() && view_->selectionModel()->hasSelection());
        QMenu menu(view_);
        // The menu does not own an action added this way, so the action outlives this local menu.
        menu.addAction(copy_);
        menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      }
      default: break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QAbstractItemView* view_;
  QAction* copy_;
};

}  // namespace

QString selectedTableText(const QAbstractItemView& view) {
  const QAbstractItemModel* model = view.model();
  const QItemSelectionModel* selection = view.selectionModel();
  if (!model || !selection) return {};
  const QModelIndexList cells = selection->selectedIndexes();
  if (cells.isEmpty()) return {};
  // The bounds start inside out, so the first cell sets all four. Cells (1, 0) and (3, 2) give
  // rows 1 to 3 and columns 0 to 2: nine cells under the header, seven of them empty.
  int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
  for (const QModelIndex& i : cells) {
    top = std::min(top, i.row());
    bottom = std::max(bottom, i.row());
    left = std::min(left, i.column());
    right = std::max(right, i.column());
  }
  // Gathered once, so that the header and the rows have the same columns. They run in the model's
  // order, also when the user has dragged a header section elsewhere.
  QList<int> columns;
  for (int c = left; c <= right; ++c)
    if (!columnHidden(view, c)) columns << c;
  QString out;
  for (int k = 0; k < columns.size(); ++k) {
    if (k > 0) out += u'\t';
    out += flat(model->headerData(columns[k], Qt::Horizontal, Qt::DisplayRole).toString());
  }
  out += u'\n';
  const QModelIndex root = view.rootIndex();
  for (int r = top; r <= bottom; ++r) {
    if (rowHidden(view, r)) continue;
    for (int k = 0; k < columns.size(); ++k) {
      if (k > 0) out += u'\t';
      const QModelIndex i = model->index(r, columns[k], root);
      // An unselected cell still has its tab from the line above, which keeps later cells in their
      // columns.
      if (selection->isSelected(i)) out += flat(model->data(i, Qt::DisplayRole).toString());
    }
    out += u'\n';
  }
  return out;
}

QAction* installTableCopy(QAbstractItemView* view) {
  auto* copy = new QAction(QCoreApplication::translate("app::TableCopy", "复制"), view);
  copy->setObjectName(QStringLiteral("tableCopy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu; the filter takes the keys
  QObject::connect(copy, &QAction::triggered, view, [view] {
    const QString text = selectedTableText(*view);
    // Without a selection the clipboard keeps what it held.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
  });
  auto* filter = new CopyFilter(view, copy);
  view->installEventFilter(filter);
  // A right click's event goes to the viewport, while the keys and the menu key go to the view
  // that has the focus, so the filter sits on both.
  view->viewport()->installEventFilter(filter);
  return copy;
}

}  // namespace app
