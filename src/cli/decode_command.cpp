// decode: the table of a raw image kept by download --raw, without the instrument.
#include "cli/cli_port.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "common/file_output.h"
#include "download/csv_export.h"
#include "download/download.h"
#include "download/results_table.h"
#include "download/stored_record.h"
#include "sim/sample_memory.h"

#include <cstring>
#include <memory>

namespace cli {

int runDecode(const CliOptions& options) {
  CliPort port;
  const QByteArray csvPath = csvTarget(options.output, options.mode);
  if (int code = refuseSameFile({{"the image", options.image}, {"-o", csvPath}}, port)) return code;
  if (int code = refuseExisting(csvPath, options.force, port)) return code;

  const common::ReadResult in = common::readRegularFile(options.image, sim::kMaxImageBytes);
  if (!in.ok) {
    port.error(QStringLiteral("cannot read %1: %2").arg(shownPath(options.image), in.error));
    return kExitUsage;
  }
  const QByteArray& bytes = in.bytes;
  if (bytes.isEmpty() || !download::isSlotMark(uint8_t(bytes[0]))) {
    port.error(QStringLiteral("%1: no records: is this a memory image?").arg(shownPath(options.image)));
    return kExitUsage;
  }
  // The image goes where a download puts its bytes, into a buffer of the
  // same size, zero beyond them: the same table comes out.
  const size_t size = std::min(size_t(bytes.size()), download::kDownloadBufferSize);
  if (size < size_t(bytes.size()))
    port.error(QStringLiteral("%1 is longer than a download can be; only its first %2 bytes are read")
                   .arg(shownPath(options.image))
                   .arg(download::kDownloadBufferSize));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[download::kDownloadBufferSize]());
  std::memcpy(buffer.get(), bytes.constData(), size);

  download::ResultsTable table;
  port.setTable(&table, buffer.get(), options.mode);
  port.fillTable(options.mode);
  if (int c = refuseExisting(csvPath, options.force, port)) return c;
  Outputs outputs(port);
  if (int c = outputs.write(csvPath, [&](const Sink& sink) { return download::writeCsv(table, sink); })) return c;
  if (int c = outputs.commit()) return c;
  if (csvPath != "-")
    port.info(QStringLiteral("%1 records written to %2").arg(table.recordCount()).arg(shownPath(csvPath)));
  return kExitDone;
}

}  // namespace cli
