// The command line of phylomet-cli: a command, its options and the global
// --simulate[=IMAGE], --trace=FILE, --sim-fault=FAULT, --log=FILE,
// --library=FILE and --no-library; the help texts.
#pragma once

#include "analysis/light_curves.h"
#include "download/path_mode.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// The library's subcommands are commands of their own: "library records" is
// LibraryRecords; "library" alone is Library (only its help).
enum class Command {
  None,
  List,
  Download,
  Decode,
  Monitor,
  Fit,
  Package,
  Diagnose,
  Library,
  LibraryList,
  LibraryRecords,
  LibraryImport,
  LibraryRaw,
  LibraryBackup,
  LibraryCheck,
};

struct CliOptions {
  Command command = Command::None;
  bool help = false;

  // Paths are the bytes of the command line: a name need not be UTF-8.
  bool simulate = false;
  QByteArray simulateImage;  // empty: the built-in sample memory
  QByteArray traceFile;
  QByteArray logFile;      // diagnostics
  QStringList simFaults;   // misbehaviour of the simulated instrument
  QByteArray libraryFile;  // empty: library::defaultLibraryPath()
  bool noLibrary = false;  // download keeps nothing

  download::PathMode mode = download::PathMode::OpenPath;
  bool modeGiven = false;                 // a CSV input's header gives the mode otherwise
  bool utf8 = false;                      // --encoding utf-8: the CSV in UTF-8 with a byte-order mark
  bool xlsx = false;                      // --format xlsx: an Excel workbook instead of CSV
  QByteArray output;                      // empty: the window's proposed name in the current folder; "-": stdout
  QByteArray raw;                         // keep the downloaded bytes here
  QByteArray csvLog;                      // monitor: every frame as a CSV row, written as it comes
  QByteArray image;                       // decode and fit: the file to read
  QString model = QStringLiteral("nrh");  // fit: the light-response model, all or best
  bool intervals = false;                 // fit: profile-likelihood intervals
  analysis::Grouping grouping = analysis::Grouping::Name;  // fit: what makes one curve
  double timeoutSeconds = 10;
  bool force = false;
  bool quiet = false;

  // library records: the filter; library raw: the import
  QDateTime from, to;  // the instrument's time; invalid: open
  QString name;
  qint64 importId = 0;
  bool onlyNew = false;
  QList<QByteArray> files;  // library import: the files; library backup: the copy; package: its inputs

  // package: the files' prefix is name; the library's name filter is withName
  QString withName;
  bool kept = false;             // the library's records are the input
  QByteArray methodsFile;        // field=value lines
  std::optional<int> utcOffset;  // seconds east of UTC of the instrument's clock

  QString error;  // set when the command line is wrong
};

// The arguments as the system gave them (argv), the program's name first.
CliOptions parseCliOptions(const QList<QByteArray>& arguments);
CliOptions parseCliOptions(const QStringList& arguments);

// A path for messages (not UTF-8 bytes shown as \xNN).
QString shownPath(const QByteArray& path);

// The program's help, or a command's when command is not None.
QString helpText(Command command);

}  // namespace cli
