// decode: the table of a raw image kept by download --raw, or of a CSV table,
// without the instrument.
#include "cli/cli_port.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/table_input.h"
#include "cli/terminal_text.h"
#include "download/csv_export.h"

namespace cli {

// Returns the code of the read once the output is committed, so a partial input still ends with
// kExitPartial although its table was written. A failed check or write returns its own code
// instead.
int runDecode(const CliOptions& options) {
  CliPort port;
  // Without -o the name follows the table's mode, which a CSV's header gives:
  // the name is known before reading only when -o or --mode gives it.
  if (!options.output.isEmpty() || options.modeGiven) {
    const QByteArray early = csvTarget(options.output, options.mode, options.xlsx);
    if (int code = refuseWorkbookOnTerminal(early, options.xlsx, port)) return code;
    if (int code = refuseSameFile({{"the input", options.image}, {"-o", early}}, port)) return code;
    if (int code = refuseExisting(early, options.force, port)) return code;
  }

  download::ResultsTable table;
  const int read = readTableInput(options, port, table);
  // A partial read still leaves a table worth writing; any other code ends the command before an
  // output is opened.
  if (read != kExitDone && read != kExitPartial) return read;
  // The name is final only now, as the table's mode may differ from options.mode. The checks run
  // again on it, which also catches a file that appeared during the read.
  const QByteArray csvPath = csvTarget(options.output, table.mode(), options.xlsx);
  if (int code = refuseWorkbookOnTerminal(csvPath, options.xlsx, port)) return code;
  if (int code = refuseSameFile({{"the input", options.image}, {"-o", csvPath}}, port)) return code;
  const auto encoding = options.utf8 ? download::CsvEncoding::Utf8 : download::CsvEncoding::Gb2312;
  if (int c = refuseExisting(csvPath, options.force, port)) return c;
  Outputs outputs(port);
  if (options.xlsx) {
    const download::DataSet records = table.dataSet();
    if (int c = outputs.writeWorkbook(csvPath, {.records = &records})) return c;
    if (int c = outputs.commit()) return c;
    if (csvPath != "-")
      port.info(QStringLiteral("%1 records written to %2").arg(table.recordCount()).arg(shownPath(csvPath)));
    return read;
  }
  download::Gb2312Loss loss;
  const Producer csv = [&](const Sink& sink) {
    // Cleared at the start of each pass, so running the producer again would not count the same
    // cells twice.
    loss = {};
    return download::writeCsv(table, sink, encoding, &loss);
  };
  if (int c = outputs.write(csvPath, forTerminal(csvPath, encoding == download::CsvEncoding::Utf8, csv))) return c;
  if (int c = outputs.commit()) return c;
  // Reported after the commit, without changing the exit code. The list ends in ", ..." when more
  // cells were hit than texts are listed: 5 cells with 3 texts get it, 3 cells with 3 texts do
  // not.
  if (!loss.empty())
    port.error(QStringLiteral("%1 cells hold text that GB2312 cannot hold, written with '?' for it: %2%3 "
                              "(--encoding utf-8 keeps it)")
                   .arg(loss.cells)
                   .arg(loss.texts.join(QStringLiteral(", ")))
                   .arg(loss.cells > size_t(loss.texts.size()) ? QStringLiteral(", ...") : QString()));
  if (csvPath != "-")
    port.info(QStringLiteral("%1 records written to %2").arg(table.recordCount()).arg(shownPath(csvPath)));
  return read;
}

}  // namespace cli
