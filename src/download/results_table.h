// The results table behind StrGrid1: copies of the records a fill selects,
// with the cell texts made on demand. Grid row 0 is the header (shown as the
// view's header), rows 1..n the records, row n+1 the trailing empty row.
#pragma once

#include "common/window_port.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace download {

inline constexpr int kGridColumns = 18;

class ResultsTable : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ResultsTable(QObject* parent = nullptr);

  // FillOpenPSGrid / FillClosePSGrid: walks the buffer and keeps copies of
  // the selected records.
  void fill(const uint8_t* buffer, size_t bufferSize, common::PathMode mode);

  // The grid's operations: row count (header and trailing row included),
  // column count, and a cell's text.
  int gridRowCount() const;
  int gridColumnCount() const { return kGridColumns; }
  QString cellText(int column, int row) const;
  // The cell's bytes as written to the CSV file (GB2312; file-name bytes as
  // they came from the instrument).
  void appendCellBytes(QByteArray& out, int column, int row) const;

  bool filled() const { return filled_; }
  common::PathMode mode() const { return mode_; }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<std::array<uint8_t, 64>> records_;
  common::PathMode mode_ = common::PathMode::OpenPath;
  bool filled_ = false;
};

}  // namespace download
