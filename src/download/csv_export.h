// The results table as a CSV file: every grid row as cell text plus "," and
// CR LF, GB2312 bytes; cells that hold a comma, a quote, CR or LF are quoted.
// For other tools (R, pandas, spreadsheets) UTF-8 with a byte-order mark, the
// same quoting, one line per record after the header, no blank columns, ","
// only between cells, the time as 2023-05-07 08:09:03.
#pragma once

#include "common/failure.h"

#include "download/results_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace download {

// Text of a UTF-8 table that GB2312 cannot hold, met by a GB2312 save: each
// such character is written as "?". Empty for every other save.
struct Gb2312Loss {
  size_t cells = 0;   // cells with such text
  QStringList texts;  // the distinct texts, the first kShown of them
  static constexpr int kShown = 10;
  bool empty() const { return cells == 0; }
};

// encoding Utf8: the form for other tools, its GB2312 bytes decoded (bytes
// that are no GB2312 become U+FFFD) and written as UTF-8 after a byte-order
// mark, which Excel and LibreOffice need to take the file for UTF-8.
QByteArray csvBytes(const ResultsTable& table, CsvEncoding encoding = CsvEncoding::Gb2312);

// One cell's bytes as the file holds them, quoted when they hold a comma, a
// double quote, CR or LF (inner quotes doubled); the "," after it is the caller's.
void appendCsvCell(QByteArray& out, QByteArrayView cell);

// The same bytes handed to sink in pieces of about 1 MB; stops and returns
// false when sink does.
// A UTF-8 table's own cells go out as they were read in a UTF-8 save; loss,
// when given, learns what a GB2312 save could not hold.
bool writeCsv(const ResultsTable& table, const std::function<bool(const char* data, qsizetype size)>& sink,
              CsvEncoding encoding = CsvEncoding::Gb2312, Gb2312Loss* loss = nullptr);

// Writes the whole file or nothing through the program's one file output:
// an earlier file stays intact on failure, a device or FIFO is written as a
// stream and never replaced.
// The table's CSV (GB2312); loss, when given, learns what it could not hold.
common::Failure saveCsv(const ResultsTable& table, const QString& path, Gb2312Loss* loss = nullptr);
common::Failure saveCsv(const ResultsTable& table, const QByteArray& path, Gb2312Loss* loss = nullptr);

}  // namespace download
