// The records a command reads from a file: a raw memory image, or a CSV
// table of this program or the instrument's earlier program, or the
// simulated instrument's sample memory for --simulate.
#pragma once

#include "cli/cli_options.h"
#include "cli/cli_port.h"
#include "download/measurement.h"

namespace cli {

// The data set of the table in options.mode: kExitDone, or kExitUsage after saying why.
int readTableInput(const CliOptions& options, CliPort& port, download::DataSet& out);

}  // namespace cli
