#include "cli/table_input.h"

#include "cli/exit_codes.h"
#include "common/file_output.h"
#include "download/download.h"
#include "download/results_table.h"
#include "download/stored_record.h"
#include "sim/sample_memory.h"

#include <cstring>
#include <memory>

namespace cli {

namespace {

// The image goes where a download puts its bytes, into a buffer of the same
// size, zero beyond them: the same table comes out.
download::DataSet imageTable(const QByteArray& bytes, common::PathMode mode) {
  const size_t size = std::min(size_t(bytes.size()), download::kDownloadBufferSize);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[download::kDownloadBufferSize]());
  std::memcpy(buffer.get(), bytes.constData(), size);
  download::ResultsTable table;
  table.fill(buffer.get(), download::kDownloadBufferSize, mode);
  return table.dataSet();
}

}  // namespace

int readTableInput(const CliOptions& options, CliPort& port, download::DataSet& out) {
  if (options.simulate) {
    out = imageTable(sim::sampleMemory(), options.mode);
    return kExitDone;
  }
  const common::ReadResult in = common::readRegularFile(options.image, sim::kMaxImageBytes);
  if (!in.ok) {
    port.error(QStringLiteral("cannot read %1: %2").arg(shownPath(options.image), in.error));
    return kExitUsage;
  }
  if (!in.bytes.isEmpty() && download::isSlotMark(uint8_t(in.bytes[0]))) {
    if (size_t(in.bytes.size()) > download::kDownloadBufferSize)
      port.error(QStringLiteral("%1 is longer than a download can be; only its first %2 bytes are read")
                     .arg(shownPath(options.image))
                     .arg(download::kDownloadBufferSize));
    out = imageTable(in.bytes, options.mode);
    return kExitDone;
  }
  port.error(QStringLiteral("%1: no records: is this a memory image or a table?").arg(shownPath(options.image)));
  return kExitUsage;
}

}  // namespace cli
