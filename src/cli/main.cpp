// phylomet-cli: the instrument's data without a window, for scripts and cron jobs.

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"

#include "common/diagnostics.h"
#include "common/shown_text.h"
#include "common/termination.h"
#include "i18n/language.h"

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {
// The signal pipe, the event loop's wake-up, an input, an output and its
// temporary, the trace, the instrument and its watch, the library with its
// log and shared memory.
constexpr int kDescriptorsNeeded = 15;
}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must not become the next file opened.
  common::termination::fillStandardDescriptors();
  // A closed pipe and the file-size limit are write errors the commands
  // report, not a silent death; Ctrl-C and kills are theirs to handle from
  // the first moment.
#ifdef _WIN32
  // Messages are UTF-8: the console shows them so.
  SetConsoleOutputCP(CP_UTF8);
#else
  std::signal(SIGPIPE, SIG_IGN);
#endif
  QString why;
  if (!common::termination::haveDescriptors(kDescriptorsNeeded, &why)) {
    std::fprintf(stderr, "phylomet-cli: %s\n", qPrintable(why));
    return cli::kExitUsage;
  }
  common::termination::install();
  common::termination::listen();
  // The diagnostic report's log lines, from the first decision on.
  common::keepRecentLog();
  // Qt's own event loop: GLib's ends the process when it cannot make its pipes.
  qputenv("QT_NO_GLIB", "1");
  // The arguments as bytes: Qt's strings cannot carry a file name that is not UTF-8.
  QList<QByteArray> arguments;
  for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
  QCoreApplication application(argc, argv);
#ifdef _WIN32
  // The command line as typed (UTF-16), in the bytes the program's file calls take.
  arguments.clear();
  for (const QString& a : QCoreApplication::arguments()) arguments << QFile::encodeName(a);
#endif
  // The application's data folder holds the measurement library: the window's
  // name, so both programs keep to one library (~/.local/share/Phylomet).
  QCoreApplication::setApplicationName(QStringLiteral("Phylomet"));
  // The CLI speaks English; the messages it shares with the window come from its catalogue.
  i18n::useLanguage(i18n::Language::English, false);
  const cli::CliOptions options = cli::parseCliOptions(arguments);
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "phylomet-cli: %s\n\n%s", qPrintable(options.error),
                 qPrintable(cli::helpText(options.command)));
    return cli::kExitUsage;
  }
  if (options.help) {
    std::fputs(qPrintable(cli::helpText(options.command)), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "phylomet-cli: cannot write to standard output: %s\n", std::strerror(errno));
      return cli::kExitNotWritten;
    }
    return cli::kExitDone;
  }
  // Before the platform starts: its first decisions are logged too.
  if (!options.logFile.isEmpty()) {
    if (const common::Failure e = common::logToFile(options.logFile)) {
      std::fprintf(stderr, "phylomet-cli: cannot write the log %s: %s\n",
                   qPrintable(common::shownPath(options.logFile)), qPrintable(e.reason()));
      return cli::kExitNotWritten;
    }
  }
  switch (options.command) {
    case cli::Command::List: return cli::runList(options);
    case cli::Command::Download: return cli::runDownload(options);
    case cli::Command::Decode: return cli::runDecode(options);
    case cli::Command::Monitor: return cli::runMonitor(options);
    case cli::Command::Fit: return cli::runFit(options);
    case cli::Command::Package: return cli::runPackage(options);
    case cli::Command::Diagnose: return cli::runDiagnose(options);
    case cli::Command::LibraryList:
    case cli::Command::LibraryRecords:
    case cli::Command::LibraryImport:
    case cli::Command::LibraryRaw:
    case cli::Command::LibraryBackup:
    case cli::Command::LibraryCheck: return cli::runLibrary(options);
    case cli::Command::Library:
    case cli::Command::None: break;
  }
  return cli::kExitUsage;
}
