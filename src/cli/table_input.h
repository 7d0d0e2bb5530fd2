// The table a command reads from a file: a raw memory image, or a CSV table
// of this program or the instrument's earlier program (its header gives the
// mode), or the simulated instrument's sample memory for --simulate.
#pragma once

#include "cli/cli_options.h"
#include "cli/cli_port.h"
#include "download/results_table.h"

namespace cli {

// Fills table in options.mode: kExitDone, or kExitUsage after saying why.
int readTableInput(const CliOptions& options, CliPort& port, download::ResultsTable& table);

}  // namespace cli
