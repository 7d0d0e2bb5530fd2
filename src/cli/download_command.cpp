// download: the window's transfer button without the window, then its save.
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/instrument_run.h"
#include "cli/output.h"
#include "cli/signal_watch.h"
#include "download/download.h"

#include <csignal>

namespace cli {

int runDownload(const CliOptions& options) {
  CliPort port;
  port.setEcho(!options.quiet);
  const QString csvPath = csvTarget(options.output, options.mode);
  // Said before the instrument spends minutes on a download that cannot be kept.
  if (int code = refuseExisting(csvPath, options.force, port)) return code;
  if (!options.raw.isEmpty())
    if (int code = refuseExisting(options.raw, options.force, port)) return code;

  InstrumentRun run(options, port);
  if (int code = run.setUp()) return code;
  if (int code = run.connect()) return code;
  app::Session& s = run.session();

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
  if (!options.raw.isEmpty()) {
    if (int c = writeRaw(s.download.buffer(), size_t(s.download.DownloadLength), options.raw, options.force, port))
      return c;
  }
  return writeTable(table, csvPath, options.force, port);
}

}  // namespace cli
