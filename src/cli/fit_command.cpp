// fit: light-response curves of a file's records, as a table for other tools.
#include "analysis/fit_table.h"
#include "cli/cli_port.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/table_input.h"
#include "cli/terminal_text.h"
#include "common/termination.h"

#include <cstdio>
#include <cstdlib>

namespace cli {

int runFit(const CliOptions& options) {
  CliPort port;
  const QByteArray out = options.output.isEmpty() ? QByteArrayLiteral("-") : options.output;
  if (int code = refuseSameFile({{"FILE", options.image}, {"-o", out}}, port)) return code;
  if (int code = refuseExisting(out, options.force, port)) return code;
  if (int code = refuseWorkbookOnTerminal(out, options.xlsx, port)) return code;

  download::ResultsTable input;
  const int read = readTableInput(options, port, input);
  if (read != kExitDone && read != kExitPartial) return read;
  analysis::FitChoice choice = analysis::parseFitChoice(options.model.toStdString()).value_or(analysis::FitChoice{});
  choice.intervals = options.intervals;
  choice.grouping = options.grouping;
  // A million rows take seconds to fit: Ctrl-C or a kill ends the fit at its next step.
  const analysis::StopAsked stop = [] { return common::termination::pending() != 0; };
  const std::vector<analysis::CurveFit> fits = analysis::fitCurves(input.dataSet(), choice, stop);
  if (int sig = common::termination::pending()) {
    port.error(QStringLiteral("interrupted; nothing written"));
    // No file is open yet, and freeing a million rows takes longer than the fit's last step.
    std::fflush(nullptr);
    std::_Exit(128 + sig);
  }
  Outputs outputs(port);
  if (options.xlsx) {
    if (int c = outputs.writeWorkbook(out, {.fits = &fits})) return c;
    if (int c = outputs.commit()) return c;
    return read;
  }
  const QByteArray table = analysis::fitTableCsv(fits);
  const Producer produce = [&](const Sink& sink) { return sink(table.constData(), table.size()); };
  if (int c = outputs.write(out, forTerminal(out, true, produce))) return c;
  if (int c = outputs.commit()) return c;
  return read;
}

}  // namespace cli
