// The table a command reads from a file: a raw memory image, or a CSV table
// of this program or the instrument's earlier program (its header gives the
// mode), or the simulated instrument's sample memory for --simulate.
#pragma once

#include "cli/cli_options.h"
#include "cli/cli_port.h"
#include "download/results_table.h"

namespace cli {

// What a file holds: a raw image's bytes, or a table read with its cells.
struct TableFile {
  bool image = false;
  qint64 size = 0;        // the file's size
  QByteArray bytes;       // image: the file's bytes as they are
  download::CsvData csv;  // table (without typed rows)
};

// The table of a memory image in mode, as a download of those bytes shows it.
void fillFromImage(download::ResultsTable& table, const QByteArray& bytes, download::PathMode mode);

// Reads path as decode reads its input, naming on port what was wrong:
// kExitDone; kExitPartial when lines of a table were left out (each named);
// kExitUsage when nothing could be read, or 128 + a signal's number.
int readTableFile(const QByteArray& path, const CliOptions& options, CliPort& port, TableFile& out);

// Fills table in options.mode: kExitDone; kExitPartial when lines of a table
// were left out (each named; the rest is in the table); kExitUsage when
// nothing could be read, or 128 + a signal's number, after saying why.
int readTableInput(const CliOptions& options, CliPort& port, download::ResultsTable& table);

}  // namespace cli
