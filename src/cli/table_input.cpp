#include "cli/table_input.h"

#include "cli/exit_codes.h"
#include "common/file_output.h"
#include "download/csv_reader.h"
#include "download/download.h"
#include "download/stored_record.h"
#include "sim/sample_memory.h"

#include <cstring>
#include <memory>

namespace cli {

namespace {

// The image goes where a download puts its bytes, into a buffer of the same
// size, zero beyond them: the same table comes out.
void fillFromImage(download::ResultsTable& table, const QByteArray& bytes, common::PathMode mode) {
  const size_t size = std::min(size_t(bytes.size()), download::kDownloadBufferSize);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[download::kDownloadBufferSize]());
  std::memcpy(buffer.get(), bytes.constData(), size);
  table.fill(buffer.get(), download::kDownloadBufferSize, mode);
}

const char* modeWord(common::PathMode m) { return m == common::PathMode::OpenPath ? "open" : "closed"; }

}  // namespace

int readTableInput(const CliOptions& options, CliPort& port, download::ResultsTable& table) {
  if (options.simulate) {
    fillFromImage(table, sim::sampleMemory(), options.mode);
    return kExitDone;
  }
  const QString shown = shownPath(options.image);
  // A full table's CSV is about 17 MB; an image at most 16 MiB is read.
  const common::ReadResult in = common::readRegularFile(options.image, qint64(64) << 20);
  if (!in.ok) {
    port.error(QStringLiteral("cannot read %1: %2").arg(shown, in.error));
    return kExitUsage;
  }
  if (!in.bytes.isEmpty() && download::isSlotMark(uint8_t(in.bytes[0]))) {
    if (in.bytes.size() > sim::kMaxImageBytes) {
      port.error(QStringLiteral("cannot read %1: longer than %2 bytes").arg(shown).arg(sim::kMaxImageBytes));
      return kExitUsage;
    }
    if (size_t(in.bytes.size()) > download::kDownloadBufferSize)
      port.error(QStringLiteral("%1 is longer than a download can be; only its first %2 bytes are read")
                     .arg(shown)
                     .arg(download::kDownloadBufferSize));
    fillFromImage(table, in.bytes, options.mode);
    return kExitDone;
  }
  if (in.bytes.isEmpty()) {
    port.error(QStringLiteral("%1: no records: is this a memory image?").arg(shown));
    return kExitUsage;
  }
  download::CsvData csv = download::readCsv(in.bytes);
  if (!csv.ok()) {
    port.error(QStringLiteral("%1: no records: is this a memory image or a table? (%2)").arg(shown, csv.error));
    return kExitUsage;
  }
  if (options.modeGiven && csv.mode != options.mode) {
    port.error(QStringLiteral("%1 holds the %2-path table, not the %3-path one")
                   .arg(shown, QLatin1String(modeWord(csv.mode)), QLatin1String(modeWord(options.mode))));
    return kExitUsage;
  }
  for (const download::CsvBadLine& b : csv.badLines)
    port.error(QStringLiteral("%1: line %2 left out: %3").arg(shown).arg(b.line).arg(b.reason));
  table.showCsv(std::move(csv));
  return kExitDone;
}

}  // namespace cli
