#include "download/results_table.h"

namespace download {

ResultsTable::ResultsTable(QObject* parent) : QAbstractTableModel(parent) {}

void ResultsTable::fill(const uint8_t*, size_t, common::PathMode mode) {
  beginResetModel();
  mode_ = mode;
  filled_ = true;
  records_.clear();
  endResetModel();
}

int ResultsTable::gridRowCount() const { return int(records_.size()) + 2; }

QString ResultsTable::cellText(int, int) const { return {}; }

void ResultsTable::appendCellBytes(QByteArray&, int, int) const {}

int ResultsTable::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : gridRowCount() - 1;
}

int ResultsTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kGridColumns; }

QVariant ResultsTable::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return cellText(index.column(), index.row() + 1);
}

QVariant ResultsTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return cellText(section, 0);
}

}  // namespace download
