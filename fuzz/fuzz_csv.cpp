// The CSV writer against a separate reader. The first byte picks the test:
// even, a byte for the cells per row (1 to 20), then cells of a length byte
// and that many bytes, through appendCsvCell; odd, a byte of flags (bit 0 the
// decimal comma, bit 1 the closed-path table), then a download buffer whose
// table csvBytes writes in full.
// Either way the reader must get back exactly the cells that went in.
#include "byte_reader.h"
#include "csv_reader.h"
#include "download/csv_export.h"
#include "download/results_table.h"
#include "fuzz_locale.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The format puts "," after every cell, the last one too: the reader sees one
// empty field more per line.
bool sameRows(const std::vector<fuzzing::CsvRow>& read, const std::vector<fuzzing::CsvRow>& written) {
  if (read.size() != written.size()) return false;
  for (size_t r = 0; r < read.size(); ++r) {
    if (read[r].size() != written[r].size() + 1 || !read[r].back().empty()) return false;
    for (size_t c = 0; c < written[r].size(); ++c)
      if (read[r][c] != written[r][c]) return false;
  }
  return true;
}

void checkRoundTrip(const QByteArray& csv, const std::vector<fuzzing::CsvRow>& cells) {
  const auto read = fuzzing::readCsv(std::string_view(csv.constData(), size_t(csv.size())));
  if (!read || !sameRows(*read, cells)) {
    std::fprintf(stderr, "CSV read back differs (%s)\n", read ? "other cells" : "not well-formed");
    std::abort();
  }
}

void arbitraryCells(fuzzing::ByteReader& in) {
  std::vector<fuzzing::CsvRow> rows;
  QByteArray csv;
  const size_t perRow = in.byte() % 20 + 1;
  while (!in.empty()) {
    fuzzing::CsvRow row;
    for (size_t c = 0; c < perRow; ++c) {
      std::string cell(in.byte(), '\0');
      cell.resize(in.take(cell.data(), cell.size()));
      row.push_back(std::move(cell));
      download::appendCsvCell(csv, QByteArrayView(row.back().data(), qsizetype(row.back().size())));
      csv += ',';
    }
    csv += "\r\n";
    rows.push_back(std::move(row));
  }
  checkRoundTrip(csv, rows);
}

void wholeTable(fuzzing::ByteReader& in) {
  const uint8_t flags = in.byte();
  fuzzing::useDecimalComma(flags & 1);
  const auto mode = flags & 2 ? download::PathMode::ClosedPath : download::PathMode::OpenPath;
  const size_t size = in.remaining();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  in.take(buffer.get(), size);

  download::ResultsTable table;
  table.fill(buffer.get(), size, mode);
  std::vector<fuzzing::CsvRow> rows;
  const download::CellSpelling spelling = download::csvSpelling();
  QByteArray cell;
  for (int row = 0; row < table.gridRowCount(); ++row) {
    fuzzing::CsvRow r;
    for (int col = 0; col < table.gridColumnCount(); ++col) {
      cell.clear();
      table.appendCell(cell, col, row, spelling);
      r.emplace_back(cell.constData(), size_t(cell.size()));
    }
    rows.push_back(std::move(r));
  }
  checkRoundTrip(download::csvBytes(table), rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzing::ByteReader in(data + 1, size - 1);
  if (data[0] & 1) wholeTable(in);
  else arbitraryCells(in);
  return 0;
}
