// fit: light-response curves of a file's records, as a table for other tools.
#include "analysis/fit_table.h"
#include "cli/cli_port.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/table_input.h"

namespace cli {

int runFit(const CliOptions& options) {
  CliPort port;
  const QByteArray out = options.output.isEmpty() ? QByteArrayLiteral("-") : options.output;
  if (int code = refuseSameFile({{"FILE", options.image}, {"-o", out}}, port)) return code;
  if (int code = refuseExisting(out, options.force, port)) return code;

  download::ResultsTable input;
  const int read = readTableInput(options, port, input);
  if (read != kExitDone && read != kExitPartial) return read;
  const auto model = analysis::parseModel(options.model.toStdString());
  const QByteArray table = analysis::fitTableCsv(input.dataSet(), model.value_or(analysis::Model::Nrh));

  Outputs outputs(port);
  if (int c = outputs.write(out, [&](const Sink& sink) { return sink(table.constData(), table.size()); })) return c;
  if (int c = outputs.commit()) return c;
  return read;
}

}  // namespace cli
