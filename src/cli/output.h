// Where a command's table and raw bytes go: the window's proposed file name
// by default, "-" for standard output, never over an existing file without
// --force, and a file is written whole or not at all.
#pragma once

#include "cli/cli_port.h"
#include "download/results_table.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace cli {

// GH_O_yyyyMMdd.csv or GH_C_yyyyMMdd.csv, today's date, as the window proposes.
QString defaultCsvName(common::PathMode mode);
// The CSV target of a command: -o's value or the default name.
QString csvTarget(const QString& output, common::PathMode mode);

// kExitDone, or kExitNotWritten after saying that path exists.
int refuseExisting(const QString& path, bool force, CliPort& port);

// The table's CSV bytes to path ("-": standard output). kExitDone or kExitNotWritten.
int writeTable(const download::ResultsTable& table, const QString& path, bool force, CliPort& port);
// size bytes to path. kExitDone or kExitNotWritten.
int writeRaw(const uint8_t* data, size_t size, const QString& path, bool force, CliPort& port);

}  // namespace cli
