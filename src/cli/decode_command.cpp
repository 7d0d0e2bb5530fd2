// decode: the table of a raw image kept by download --raw, without the instrument.
#include "cli/cli_port.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "download/download.h"
#include "download/results_table.h"

#include <QFile>
#include <cstring>
#include <memory>

namespace cli {

int runDecode(const CliOptions& options) {
  CliPort port;
  const QString csvPath = csvTarget(options.output, options.mode);
  if (int code = refuseExisting(csvPath, options.force, port)) return code;

  QFile file(options.image);
  if (!file.open(QIODevice::ReadOnly)) {
    port.error(QStringLiteral("cannot read %1: %2").arg(options.image, file.errorString()));
    return kExitUsage;
  }
  // The image goes where a download puts its bytes, into a buffer of the
  // same size, zero beyond them: the same table comes out.
  const QByteArray bytes = file.read(qint64(download::kDownloadBufferSize) + 1);
  if (file.error() != QFileDevice::NoError) {
    port.error(QStringLiteral("cannot read %1: %2").arg(options.image, file.errorString()));
    return kExitUsage;
  }
  const size_t size = std::min(size_t(bytes.size()), download::kDownloadBufferSize);
  if (size < size_t(bytes.size()))
    port.error(QStringLiteral("%1 is longer than a download can be; only its first %2 bytes are read")
                   .arg(options.image)
                   .arg(download::kDownloadBufferSize));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[download::kDownloadBufferSize]());
  std::memcpy(buffer.get(), bytes.constData(), size);

  download::ResultsTable table;
  port.setTable(&table, buffer.get(), options.mode);
  port.fillTable(options.mode);
  return writeTable(table, csvPath, options.force, port);
}

}  // namespace cli
