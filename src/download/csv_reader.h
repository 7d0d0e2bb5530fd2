// Reads a results table back from a CSV file: this program's (GB2312, or its
// UTF-8 export for other tools: a byte-order mark, no blank columns, the time
// as 2023-05-07 08:09:03; quoted cells) or the instrument's earlier Windows
// program's (GB2312, no quoting). One reader for the window, the CLI and the
// analysis: the cells as the table shows and saves them, and typed values.
#pragma once

#include "download/cell_text.h"
#include "download/measurement.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace download {

enum class CsvEncoding { Gb2312, Utf8 };

// Rows of kGridColumns cells in one block of bytes: a full table is 131,072
// rows, too many for an array per cell.
class CsvCells {
 public:
  size_t rowCount() const { return ends_.size() / kGridColumns; }
  QByteArrayView cell(size_t row, int column) const {
    const size_t i = row * kGridColumns + size_t(column);
    const uint32_t from = i == 0 ? 0 : ends_[i - 1];
    return QByteArrayView(bytes_.data() + from, qsizetype(ends_[i] - from));
  }
  // A cell of the row being added; a row is whole after kGridColumns cells
  // (the reader adds a row's cells only once all of them were read).
  void append(QByteArrayView cell) {
    bytes_.append(cell.data(), size_t(cell.size()));
    ends_.push_back(uint32_t(bytes_.size()));
  }
  void reserve(qsizetype bytes, size_t rows) {
    bytes_.reserve(size_t(bytes));
    ends_.reserve(rows * kGridColumns);
  }

 private:
  std::string bytes_;
  std::vector<uint32_t> ends_;
};

// A line that was left out, and why (for the message panel).
struct CsvBadLine {
  int line = 0;  // 1 for the file's first line
  QString reason;
};

struct CsvData {
  QString error;         // why nothing could be read; empty when the file was read
  bool stopped = false;  // the read was broken off (a signal, or the caller)
  PathMode mode = PathMode::OpenPath;
  CsvEncoding encoding = CsvEncoding::Gb2312;  // what the file was written in
  // Every row read, its cells as the file holds them, in its encoding (the
  // file name's bytes as they were in a GB2312 file); a file without the
  // blank columns gets them back, and its time in the table's form.
  CsvCells cells;
  std::vector<Measurement> rows;  // the same rows as typed values (unless not asked for)
  // Lines left out, the first 100 with their reasons; badLineCount counts all.
  std::vector<CsvBadLine> badLines;
  size_t badLineCount = 0;
  // Values left out of rows that were read (no finite number), the same way.
  std::vector<CsvBadLine> valueNotes;
  size_t valueNoteCount = 0;
  QStringList notes;  // about the whole file (a byte-order mark on GB2312)

  bool ok() const { return error.isEmpty(); }
  // For the message panel: the file opened and its row count, or why nothing
  // was read; then the notes, one line per bad line and per value left out.
  // fileName names the file.
  QStringList messages(const QString& fileName) const;
};

// Larger files are refused: a full table's CSV is about 14 MB.
inline constexpr qsizetype kMaxCsvFileBytes = qsizetype(512) << 20;

// keepGoing, when given, is asked now and then with the bytes read so far;
// false breaks the read off, as a pending ending signal does. Without
// typedRows every row is checked but rows stays empty: a table that is only
// written again needs no typed values (csvRows makes them when asked).
CsvData readCsv(QByteArrayView bytes, const std::function<bool(qsizetype done)>& keepGoing = {}, bool typedRows = true);
// The typed values of cells that readCsv kept.
std::vector<Measurement> csvRows(const CsvCells& cells, PathMode mode, CsvEncoding encoding);

}  // namespace download
