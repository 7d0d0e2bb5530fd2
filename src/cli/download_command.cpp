// download: the window's transfer button without the window, then its save.
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/instrument_run.h"
#include "cli/library_access.h"
#include "cli/output.h"
#include "cli/signal_watch.h"
#include "download/csv_export.h"
#include "download/download.h"

#include <QFile>

namespace cli {

int runDownload(const CliOptions& options) {
  CliPort port;
  port.setEcho(!options.quiet);
  const QByteArray csvPath = csvTarget(options.output, options.mode, options.xlsx);
  // Said before the instrument spends minutes on a download that cannot be kept.
  if (int code = refuseSameFile({{"--simulate", options.simulateImage},
                                 {"--trace", options.traceFile},
                                 {"-o", csvPath},
                                 {"--raw", options.raw},
                                 {"--library", QFile::encodeName(libraryPath(options))}},
                                port))
    return code;
  if (int code = refuseExisting(csvPath, options.force, port)) return code;
  if (int code = refuseWorkbookOnTerminal(csvPath, options.xlsx, port)) return code;
  if (!options.raw.isEmpty())
    if (int code = refuseExisting(options.raw, options.force, port)) return code;

  InstrumentRun run(options, port);
  if (int code = run.setUp()) return code;
  if (int code = run.connect()) return code;
  session::Session& s = run.session();
  // The instrument the download comes from, as the library names it.
  library::ImportSource source;
  if (const ilink::HidDevice* device = s.link.ActiveDevice) {
    source.serial = device->Attributes().serial;
    source.devicePath = QString::fromStdString(device->Attributes().path);
  }

  download::ResultsTable table;
  port.setTable(&table, s.download.buffer(), options.mode);
  s.download.onFinished = [&run] { run.finish(kExitDone); };
  SignalWatch interrupted([&](int sig) {
    port.error(QStringLiteral("interrupted; nothing written"));
    run.finish(128 + sig);
  });

  run.armWatchdog();
  s.download.BtnTransClick();
  const int code = run.run();
  run.stopWatchdog();
  port.endProgress();
  if (code != kExitDone) return code;

  if (!table.filled()) port.fillTable(options.mode);
  // Kept before the files are written: a download whose table cannot be
  // written is still kept.
  keepDownload(options, port, source, s.download.rawBytes());
  // The files are checked again: one may have appeared while the instrument talked.
  if (int c = refuseExisting(csvPath, options.force, port)) return c;
  if (!options.raw.isEmpty())
    if (int c = refuseExisting(options.raw, options.force, port)) return c;
  Outputs outputs(port);
  if (!options.raw.isEmpty()) {
    // Exactly what the window's raw-data save writes.
    const QByteArrayView raw = s.download.rawBytes();
    if (int c = outputs.write(options.raw, [&](const Sink& sink) { return sink(raw.data(), raw.size()); })) return c;
  }
  const auto encoding = options.utf8 ? download::CsvEncoding::Utf8 : download::CsvEncoding::Gb2312;
  if (options.xlsx) {
    const download::DataSet records = table.dataSet();
    if (int c = outputs.writeWorkbook(csvPath, {.records = &records})) return c;
  } else if (int c =
                 outputs.write(csvPath, [&](const Sink& sink) { return download::writeCsv(table, sink, encoding); })) {
    return c;
  }
  if (int c = outputs.commit()) return c;
  if (run.traceFailed()) return kExitNotWritten;
  if (csvPath != "-")
    port.info(QStringLiteral("%1 records written to %2").arg(table.recordCount()).arg(shownPath(csvPath)));
  if (s.download.ExpectedPackets > s.download.PacketsReceived) {
    port.error(QStringLiteral("done, but the instrument holds more than was transferred: %1 of %2 packets")
                   .arg(s.download.PacketsReceived)
                   .arg(s.download.ExpectedPackets));
    return kExitPartial;
  }
  return kExitDone;
}

}  // namespace cli
