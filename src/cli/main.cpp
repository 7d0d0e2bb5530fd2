// phylomet-cli: the instrument's data without a window, for scripts and cron jobs.

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("phylomet-cli"));
  const cli::CliOptions options = cli::parseCliOptions(application.arguments());
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "phylomet-cli: %s\n\n%s", qPrintable(options.error), qPrintable(cli::helpText(options.command)));
    return cli::kExitUsage;
  }
  if (options.help) {
    std::fputs(qPrintable(cli::helpText(options.command)), stdout);
    return cli::kExitDone;
  }
  switch (options.command) {
    case cli::Command::List: return cli::runList(options);
    case cli::Command::Download: return cli::runDownload(options);
    case cli::Command::Decode: return cli::runDecode(options);
    case cli::Command::Monitor: return cli::runMonitor(options);
    case cli::Command::None: break;
  }
  return cli::kExitUsage;
}
