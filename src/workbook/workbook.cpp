/*
 * Makes the workbook in a temporary folder and then copies its bytes to the destination. make()
 * turns the parts present in Contents into sheet sources and has them written to one file, which
 * copyTo() reads back in pieces; make() must therefore come first. saveWorkbook() runs both and
 * chooses which failure to report.
 */
#include "workbook/workbook.h"

#include "common/output_file.h"
#include "workbook/sheet_writer.h"
#include "workbook/sheets.h"

#include <QDir>
#include <QFile>

namespace workbook {

// A null part and an empty one count the same.
bool hasRows(const Contents& c) {
  return (c.records && !c.records->rows.empty()) || (c.fits && !c.fits->empty()) || (c.log && !c.log->frames().empty());
}

common::Failure MadeWorkbook::make(const Contents& c) {
  readFailure_ = {};
  if (!dir_.isValid()) return common::Failure(common::Fault::Open, errno, QFile::encodeName(dir_.path()));
  file_ = dir_.filePath(QStringLiteral("book.xlsx"));
  std::vector<std::unique_ptr<SheetSource>> sheets;
  if (c.records) {
    sheets.push_back(recordSheet(*c.records, download::PathMode::OpenPath));
    sheets.push_back(recordSheet(*c.records, download::PathMode::ClosedPath));
  }
  if (c.fits) sheets.push_back(fitSheet(*c.fits));
  if (c.log) sheets.push_back(logSheet(*c.log));
  // Borrowed pointers: sheets keeps the sources alive until writeSheets() returns.
  std::vector<const SheetSource*> sources;
  for (const auto& s : sheets) sources.push_back(s.get());
  return writeSheets(file_, dir_.path(), sources);
}

bool MadeWorkbook::copyTo(const std::function<bool(const char*, qsizetype)>& sink) {
  QFile f(file_);
  if (!f.open(QIODevice::ReadOnly)) {
    readFailure_ = common::Failure(common::Fault::Read, errno, QFile::encodeName(file_));
    return false;
  }
  // Left uninitialized because read() fills it; only the n bytes read go to the sink.
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(piece.data(), piece.size());
    if (n < 0) {
      readFailure_ = common::Failure(common::Fault::Read, errno, QFile::encodeName(file_));
      return false;
    }
    if (n == 0) return true;
    if (!sink(piece.constData(), n)) return false;
  }
}

common::Failure saveWorkbook(const Contents& contents, const QByteArray& path) {
  MadeWorkbook book;
  if (common::Failure f = book.make(contents)) {
    // Names the file the user asked for instead of the temporary one.
    f.path = path;
    return f;
  }
  const common::Failure r = common::saveFile(path, [&book](const auto& sink) { return book.copyTo(sink); });
  // saveFile() sees a failed read just as a false from the callback, so the read failure, being
  // the cause, goes first.
  return book.readFailure() ? book.readFailure() : r;
}

}  // namespace workbook
