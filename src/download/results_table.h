// The results table behind StrGrid1: copies of the records a fill selects,
// with the cell texts made on demand, or the rows of an opened CSV file as
// read. Grid row 0 is the header (shown as the view's header), rows 1..n the
// records, row n+1 the trailing empty row.
#pragma once

#include "download/path_mode.h"
#include "download/cell_text.h"
#include "download/csv_reader.h"
#include "download/measurement.h"
#include "download/record_store.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QStringList>
#include <cstdint>

namespace download {

class ResultsTable : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ResultsTable(QObject* parent = nullptr);

  // FillOpenPSGrid / FillClosePSGrid: walks the buffer and keeps copies of
  // the selected records, so the table shows the same whatever happens to the
  // buffer afterwards. A fill takes milliseconds even for a full buffer and
  // lets no other handler run in between: nothing a click starts can find
  // the table half built.
  void fill(const uint8_t* buffer, size_t bufferSize, download::PathMode mode);

  // Shows the rows an opened CSV file held, cells as read; its mode is the
  // file's. A table that failed to read (!csv.ok()) leaves the table as it was.
  void showCsv(CsvData csv);

  // Where the rows came from: the other mode's radio button means nothing for
  // a CSV file's rows.
  enum class Source { None, Records, Csv };
  Source source() const { return source_; }

  // The grid's operations: row count (header and trailing row included),
  // column count, and a cell's text.
  int gridRowCount() const;
  int gridColumnCount() const { return kGridColumns; }
  // Source::Csv: a data row's cell as read, in csvEncoding(), for grid row i + 1.
  QByteArrayView csvCell(size_t i, int column) const { return csvCells_.cell(i, column); }
  CsvEncoding csvEncoding() const { return csvEncoding_; }
  // Source::Csv: a data row's cells as text, decoded from csvEncoding().
  QStringList csvRowText(size_t i) const;
  QString cellText(int column, int row) const;
  // The cell's bytes as written to the CSV file (GB2312; file-name bytes as
  // they came from the instrument; a UTF-8 file's text that GB2312 cannot
  // hold has "?" for each such character).
  void appendCellBytes(QByteArray& out, int column, int row) const;
  // The same with the spelling made once by the caller.
  void appendCell(QByteArray& out, int column, int row, const CellSpelling& s) const;

  // The rows shown (records or CSV rows).
  size_t recordCount() const { return count_; }
  // The i-th record shown (grid row i + 1); only for Source::Records.
  StoredRecord record(size_t i) const { return StoredRecord(records_.data() + i * kRecordSize); }
  // The shown rows as typed values, in table order.
  DataSet dataSet() const;
  bool filled() const { return source_ != Source::None; }
  download::PathMode mode() const { return mode_; }

  // QAbstractTableModel: the view's header and mode cells in the interface
  // language, every other cell as cellText.
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  RecordStore records_;  // count_ records of 64 bytes
  size_t count_ = 0;
  download::PathMode mode_ = download::PathMode::OpenPath;
  Source source_ = Source::None;
  // Source::Csv: the file's cells and typed rows.
  CsvCells csvCells_;
  CsvEncoding csvEncoding_ = CsvEncoding::Gb2312;
  std::vector<Measurement> csvRows_;
};

}  // namespace download
