// The commands of phylomet-cli; each returns the process's exit code.
#pragma once

#include "cli/cli_options.h"

namespace cli {

int runList(const CliOptions& options);
int runDownload(const CliOptions& options);
int runDecode(const CliOptions& options);
int runMonitor(const CliOptions& options);
int runFit(const CliOptions& options);
int runPackage(const CliOptions& options);
int runDiagnose(const CliOptions& options);
// The library's subcommands.
int runLibrary(const CliOptions& options);

}  // namespace cli
