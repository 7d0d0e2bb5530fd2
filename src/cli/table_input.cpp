#include "cli/table_input.h"

#include "cli/exit_codes.h"
#include "common/read_file.h"
#include "common/termination.h"
#include "download/csv_reader.h"
#include "download/download.h"
#include "download/stored_record.h"
#include "sim/sample_memory.h"

#include <cstring>
#include <memory>
#include <new>

namespace cli {

// The image goes where a download puts its bytes, into a buffer of the same
// size, zero beyond them: the same table comes out.
void fillFromImage(download::ResultsTable& table, const QByteArray& bytes, download::PathMode mode) {
  const size_t size = std::min(size_t(bytes.size()), download::kDownloadBufferSize);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[download::kDownloadBufferSize]());
  std::memcpy(buffer.get(), bytes.constData(), size);
  table.fill(buffer.get(), download::kDownloadBufferSize, mode);
}

namespace {

const char* modeWord(download::PathMode m) { return m == download::PathMode::OpenPath ? "open" : "closed"; }

}  // namespace

namespace {

bool isCsvName(const QByteArray& path) { return path.toLower().endsWith(".csv"); }

// Records the walk finds from the first byte, whatever their mode.
size_t imageRecords(const QByteArray& bytes) {
  size_t n = 0;
  download::WalkRecordSlots(
      reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
      [&n](const download::StoredRecord&) { ++n; }, [] {});
  return n;
}

}  // namespace

int readTableFile(const QByteArray& path, const CliOptions& options, CliPort& port, TableFile& out) {
  const QString shown = shownPath(path);
  // A full table's CSV can pass 16 MiB (long names, UTF-8); an image at most 16 MiB is read.
  common::ReadResult in = common::readRegularFile(path, qint64(64) << 20);
  if (!in.ok) {
    port.error(QStringLiteral("cannot read %1: %2").arg(shown, in.failure.reason()));
    return kExitUsage;
  }
  if (in.bytes.isEmpty()) {
    port.error(QStringLiteral("%1 is empty: no records to read").arg(shown));
    return kExitUsage;
  }
  out.size = in.bytes.size();
  // A .csv name is a table; any other file is an image when the walk finds a
  // record in it, else a table.
  if (!isCsvName(path) && imageRecords(in.bytes) > 0) {
    if (in.bytes.size() > sim::kMaxImageBytes) {
      port.error(QStringLiteral("cannot read %1: longer than %2 bytes").arg(shown).arg(sim::kMaxImageBytes));
      return kExitUsage;
    }
    out.image = true;
    out.bytes = std::move(in.bytes);
    return kExitDone;
  }
  // The typed values are made from the cells when asked (fit), once the
  // file's bytes are gone: a table is never held three times at once.
  download::CsvData csv = download::readCsv(in.bytes, {}, false);
  in.bytes = {};
  if (csv.stopped && common::termination::pending()) {
    port.error(QStringLiteral("interrupted; nothing written"));
    return 128 + common::termination::pending();
  }
  const auto leftOut = [&] {
    for (const download::CsvBadLine& b : csv.badLines)
      port.error(QStringLiteral("%1: line %2 left out: %3").arg(shown).arg(b.line).arg(b.reason));
    if (csv.badLineCount > csv.badLines.size())
      port.error(QStringLiteral("%1: %2 more lines left out").arg(shown).arg(csv.badLineCount - csv.badLines.size()));
  };
  if (!csv.ok()) {
    port.error(isCsvName(path)
                   ? QStringLiteral("%1: no records: %2").arg(shown, csv.error)
                   : QStringLiteral("%1: no records: neither a memory image nor a table (%2)").arg(shown, csv.error));
    leftOut();
    return kExitUsage;
  }
  if (options.modeGiven && csv.mode != options.mode) {
    port.error(QStringLiteral("%1 holds the %2-path table, not the %3-path one")
                   .arg(shown, QLatin1String(modeWord(csv.mode)), QLatin1String(modeWord(options.mode))));
    return kExitUsage;
  }
  for (const QString& n : csv.notes) port.error(QStringLiteral("%1: %2").arg(shown, n));
  leftOut();
  for (const download::CsvBadLine& b : csv.valueNotes)
    port.error(QStringLiteral("%1: line %2: %3").arg(shown).arg(b.line).arg(b.reason));
  if (csv.valueNoteCount > csv.valueNotes.size())
    port.error(QStringLiteral("%1: %2 more values that are no finite number left out")
                   .arg(shown)
                   .arg(csv.valueNoteCount - csv.valueNotes.size()));
  const size_t badLines = csv.badLineCount;
  const size_t rows = csv.cells.rowCount();
  out.image = false;
  out.csv = std::move(csv);
  if (badLines == 0) return kExitDone;
  port.error(QStringLiteral("%1: %2 of %3 lines left out").arg(shown).arg(badLines).arg(badLines + rows));
  return kExitPartial;
}

namespace {

int readTable(const CliOptions& options, CliPort& port, download::ResultsTable& table) {
  TableFile file;
  const int code = readTableFile(options.image, options, port, file);
  if (code != kExitDone && code != kExitPartial) return code;
  if (!file.image) {
    table.showCsv(std::move(file.csv));
    return code;
  }
  if (size_t(file.bytes.size()) > download::kDownloadBufferSize)
    port.error(QStringLiteral("%1 is longer than a download can be; only its first %2 bytes are read")
                   .arg(shownPath(options.image))
                   .arg(download::kDownloadBufferSize));
  fillFromImage(table, file.bytes, options.mode);
  return kExitDone;
}

}  // namespace

int readTableInput(const CliOptions& options, CliPort& port, download::ResultsTable& table) {
  if (options.simulate) {
    fillFromImage(table, sim::sampleMemory(), options.mode);
    return kExitDone;
  }
  try {
    return readTable(options, port, table);
  } catch (const std::bad_alloc&) {
    port.error(QStringLiteral("cannot read %1: not enough memory").arg(shownPath(options.image)));
    return kExitUsage;
  }
}

}  // namespace cli
