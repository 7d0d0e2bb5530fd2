// The stored-record walk and every cell text over arbitrary downloaded bytes.
// The input is the buffer itself, in an allocation of exactly its size, so a
// walk that reads past a record or skip block cut short by the end is caught.
#include "download/cell_text.h"
#include "download/results_table.h"
#include "download/stored_record.h"
#include "fuzz_locale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using download::PathMode;

void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// Each cell written into exactly the room the export promises.
void checkCellRoom(const download::StoredRecord& r, PathMode mode, const download::CellSpelling (&spellings)[2]) {
  static char* const room = new char[download::kMaxCellBytes];
  for (const auto& s : spellings) {
    for (int col = 0; col < download::kGridColumns; ++col) {
      const char* end = download::writeRecordCell(room, mode, col, r, s);
      if (end < room || size_t(end - room) > download::kMaxCellBytes) fail("cell longer than kMaxCellBytes");
    }
  }
}

void walkAndShow(const uint8_t* buffer, size_t size, PathMode mode) {
  const download::CellSpelling spellings[2] = {download::windowSpelling(), download::csvSpelling()};
  size_t walked = 0;
  download::WalkStoredRecords(buffer, size, mode, [&](const download::StoredRecord& r) {
    if (r.bytes() < buffer || r.bytes() + download::kRecordSize > buffer + size) fail("record outside the buffer");
    if (!r.shownIn(mode)) fail("record of the other mode or excluded");
    checkCellRoom(r, mode, spellings);
    ++walked;
  });

  download::ResultsTable table;
  table.fill(buffer, size, mode);
  if (table.recordCount() != walked) fail("table rows differ from the walk");
  const download::CellSpelling csv = download::csvSpelling();
  QByteArray bytes;
  for (int row = 0; row <= table.gridRowCount(); ++row) {  // one past the last row too
    for (int col = -1; col <= table.gridColumnCount(); ++col) {
      const QString text = table.cellText(col, row);
      bytes.clear();
      table.appendCell(bytes, col, row, csv);
      if (text.isEmpty() != bytes.isEmpty()) fail("window and CSV cell disagree on emptiness");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  if (size) std::memcpy(buffer.get(), data, size);
  for (bool comma : {false, true}) {
    fuzzing::useDecimalComma(comma);
    walkAndShow(buffer.get(), size, PathMode::OpenPath);
    walkAndShow(buffer.get(), size, PathMode::ClosedPath);
  }
  return 0;
}
