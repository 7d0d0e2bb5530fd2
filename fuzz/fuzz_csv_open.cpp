// The CSV reader on any bytes: it must not crash, and a file it reads must
// save to bytes that read back to the same table and save again unchanged,
// in GB2312 and in UTF-8.
#include "download/csv_export.h"
#include "download/csv_reader.h"
#include "download/results_table.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// Reads bytes into a new table; false when they cannot be read.
bool open(download::ResultsTable& t, const QByteArray& bytes) {
  download::CsvData d = download::readCsv(bytes);
  if (!d.ok()) return false;
  if (d.rows.size() != d.cells.rowCount()) fail("typed rows and cells differ");
  t.showCsv(std::move(d));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  download::ResultsTable first;
  if (!open(first, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
  const QByteArray saved = download::csvBytes(first);

  download::ResultsTable again;
  if (!open(again, saved)) fail("a saved table does not open");
  if (again.recordCount() != first.recordCount() || again.mode() != first.mode()) fail("other rows after a save");
  if (download::csvBytes(again) != saved) fail("a saved table saves to other bytes");

  download::ResultsTable fromUtf8;
  if (!open(fromUtf8, download::csvBytes(first, download::CsvEncoding::Utf8))) fail("the UTF-8 file does not open");
  if (fromUtf8.recordCount() != first.recordCount()) fail("other rows in the UTF-8 file");
  return 0;
}
