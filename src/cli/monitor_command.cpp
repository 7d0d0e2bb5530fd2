// monitor: online work in the terminal, one line per status frame, until
// Ctrl-C (or a kill) stops it on the instrument.
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/frame_line.h"
#include "cli/instrument_run.h"
#include "cli/output.h"
#include "cli/row_log.h"
#include "session/frame_csv.h"
#include "cli/signal_watch.h"
#include "cli/terminal_text.h"
#include "online/live_status_frame.h"
#include "online/online_work.h"

#include "common/output_file.h"
#include "common/termination.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace cli {

int runMonitor(const CliOptions& options) {
  CliPort port;
  // The message panel's texts repeat what each line says.
  port.setEcho(false);
  if (int code = refuseSameFile(
          {{"--simulate", options.simulateImage}, {"--trace", options.traceFile}, {"--csv", options.csvLog}}, port))
    return code;
  if (!options.csvLog.isEmpty())
    if (int code = refuseExisting(options.csvLog, options.force, port)) return code;
  InstrumentRun run(options, port);
  if (int code = run.setUp()) return code;
  // The file is ready now but takes its place only with the first frame:
  // a start the instrument refuses leaves an earlier file as it was.
  RowLog log;
  if (!options.csvLog.isEmpty() && !log.open(options.csvLog, options.force)) {
    port.error(QStringLiteral("cannot write %1: %2").arg(shownPath(options.csvLog), log.error().reason()));
    return kExitNotWritten;
  }
  if (int code = run.connect()) return code;
  session::Session& s = run.session();
  // Tests pin the computer's clock to a start time plus the poll seconds.
  const QDateTime pinned = QDateTime::fromString(qEnvironmentVariable("PHYLOMET_TEST_CLOCK"), Qt::ISODate);
  if (pinned.isValid())
    s.online.wallClock = [pinned](double seconds) { return pinned.addMSecs(qint64(seconds * 1000)); };

  s.online.addFailureListener([&] {
    // The instrument's own words first, then what to do.
    port.error(online::textOnlineFailed());
    port.error(QStringLiteral("the instrument is not in online mode: start online work from its warm-up screen"));
    run.finish(kExitNoAnswer);
  });
  const bool terminal = isTerminal(STDOUT_FILENO);
  s.online.addFrameListener([&](const online::LiveFrame& frame) {
    // The instrument's file names are shown, not obeyed, on a terminal.
    const QByteArray text = frameLine(frame.raw(), s.online.CurrentFileName).toUtf8();
    const QByteArray line = (terminal ? terminalLine(text) : text) + '\n';
    // A reader that went away (a closed pipe, a full disk) ends monitor as Ctrl-C does, with 4.
    if (!common::writeAll(STDOUT_FILENO, line.constData(), size_t(line.size()), true)) {
      if (common::termination::pending()) return;  // the signal's own handling follows
      port.error(
          QStringLiteral("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
      run.finish(kExitNotWritten);
      return;
    }
    if (options.csvLog.isEmpty()) return;
    QByteArray row;
    session::appendFrameCsvRow(row, frame);
    const bool written = (log.started() || log.start(session::frameCsvHead())) && log.write(row);
    if (!written && !common::termination::pending()) {
      port.error(QStringLiteral("cannot write %1: %2").arg(shownPath(options.csvLog), log.error().reason()));
      run.finish(kExitNotWritten);
    }
  });
  port.setOnTimer([&s] { s.online.Timer1Timer(); });
  // Ctrl-C, a kill or a logout: the stop command when online. Ctrl-C is the
  // normal end (0); a kill or a logout ends with 128 + the signal's number.
  int endedBy = 0;
  SignalWatch stop([&s, &endedBy](int sig) {
    endedBy = sig;
    s.exitProgram();
  });

  run.armWatchdog();
  s.online.BtnOnLineClick();
  const int code = run.run();
  run.stopWatchdog();
  if (code != kExitDone) {
    // Ended by a time-out, an unplug or a lost reader: the instrument, if it hears, stops too.
    s.exitAction = [] {};
    s.exitProgram();
  }
  if (code == kExitDone && run.traceFailed()) return kExitNotWritten;
  if (code == kExitDone && endedBy != 0 && endedBy != SIGINT) return 128 + endedBy;
  return code;
}

}  // namespace cli
