/*
 * Serves the results table from one of two sources named by source_: record copies in records_ or
 * the cells of a CSV file. fill() and showCsv() change source, mode and row count together inside
 * a model reset, so a view does not see them half changed. Cell texts are made on request by
 * appendCell(). Grid rows include the header, while the view's rows start at the first data row,
 * so the two differ by one.
 */
#include "download/results_table.h"

#include "common/gb_text.h"

#include <cstring>

namespace download {

ResultsTable::ResultsTable(QObject* parent) : QAbstractTableModel(parent) {}

void ResultsTable::fill(const uint8_t* buffer, size_t bufferSize, download::PathMode mode) {
  // Count first, so the copies go into one block of the right size.
  size_t n = 0;
  // Both walks must select the same records, since this count sizes the block the second one
  // writes to. The buffer must not change in between.
  WalkStoredRecords(buffer, bufferSize, mode, [&n](const StoredRecord&) { ++n; });

  beginResetModel();
  mode_ = mode;
  source_ = Source::Records;
  csvCells_ = {};
  csvRows_ = {};
  // This may free the old block, so record() views taken before a fill must not be used after it.
  uint8_t* to = records_.reserve(n * kRecordSize);
  WalkStoredRecords(buffer, bufferSize, mode, [&to](const StoredRecord& r) {
    std::memcpy(to, r.bytes(), kRecordSize);
    to += kRecordSize;
  });
  count_ = n;
  endResetModel();
}

void ResultsTable::showCsv(CsvData csv) {
  if (!csv.ok()) return;
  beginResetModel();
  mode_ = csv.mode;
  source_ = Source::Csv;
  // Read before the cells are moved out on the next line.
  count_ = csv.cells.rowCount();
  csvCells_ = std::move(csv.cells);
  csvEncoding_ = csv.encoding;
  csvRows_ = std::move(csv.rows);
  endResetModel();
}

// Three records make five grid rows: the header, the three and the trailing empty one.
int ResultsTable::gridRowCount() const { return int(count_) + 2; }

void ResultsTable::appendCell(QByteArray& out, int column, int row, const CellSpelling& s) const {
  if (row == 0) {
    // An untouched grid has empty cells, its header row included.
    if (filled()) appendHeaderCell(out, mode_, column, s);
    return;
  }
  if (row < 1 || size_t(row) > count_) return;  // the trailing row is empty
  if (source_ == Source::Csv) {
    if (column < 0 || column >= kGridColumns) return;
    const QByteArrayView cell = csvCell(size_t(row) - 1, column);
    // When the wanted encoding is the file's own, the bytes go out as read; otherwise they are
    // converted by way of QString.
    if (s.gb == (csvEncoding_ == CsvEncoding::Gb2312)) out.append(cell);
    else if (s.gb) out.append(common::toGb(QString::fromUtf8(cell)));
    else out.append(common::fromGb(cell.data(), cell.size()).toUtf8());
    return;
  }
  appendRecordCell(out, mode_, column, record(size_t(row) - 1), s);
}

void ResultsTable::appendCellBytes(QByteArray& out, int column, int row) const {
  appendCell(out, column, row, csvSpelling());
}

QString ResultsTable::cellText(int column, int row) const {
  QByteArray b;
  // The spelling must be one that yields UTF-8, because the bytes are decoded as such below.
  appendCell(b, column, row, windowSpelling());
  return QString::fromUtf8(b);
}

// One less than the grid, as the view shows the header apart: three records give four rows, and an
// unfilled table has one empty row.
int ResultsTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : gridRowCount() - 1; }

int ResultsTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kGridColumns; }

QVariant ResultsTable::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // Only data rows get the translated mode text; the trailing row falls through to cellText() and
  // stays empty.
  if (size_t(index.row()) < count_ && columnContent(mode_, index.column()) == ColumnContent::ModeText)
    return shownModeText(mode_);
  return cellText(index.column(), index.row() + 1);
}

QVariant ResultsTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return filled() ? shownHeaderText(mode_, section) : QVariant(QString());
}

DataSet ResultsTable::dataSet() const {
  DataSet set;
  set.mode = mode_;
  if (source_ == Source::Csv) {
    // A table read without its typed values makes them now.
    set.rows = csvRows_.size() == count_ ? csvRows_ : csvRows(csvCells_, mode_, csvEncoding_);
    return set;
  }
  set.rows.reserve(count_);
  for (size_t i = 0; i < count_; ++i) set.rows.push_back(measurementOf(record(i), mode_));
  return set;
}

// Here i counts data rows from 0, without the header, and the list has one entry for each grid
// column.
QStringList ResultsTable::csvRowText(size_t i) const {
  QStringList cells;
  const bool gb = csvEncoding_ == CsvEncoding::Gb2312;
  for (int c = 0; c < kGridColumns; ++c) {
    const QByteArrayView cell = csvCell(i, c);
    cells << (gb ? common::fromGb(cell.data(), cell.size()) : QString::fromUtf8(cell));
  }
  return cells;
}

}  // namespace download
