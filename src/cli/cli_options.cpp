/*
 * Turns the command line into a CliOptions or an error text, and writes the help from the same
 * tables. kCommands and kLibraryCommands hold the command words and their help; kOptions holds
 * what an option accepts, which commands take it and the function that stores its value.
 * parseCliOptions first walks the arguments from left to right and then checks the options against
 * the command, since the command may come after them. A fault ends the parse with o.error set and
 * the fields filled so far left as they are. File names are stored here, not opened.
 */
#include "cli/cli_options.h"

#include "analysis/fit_table.h"
#include "common/shown_text.h"
#include "download/measurement.h"
#include "package/format_rules.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace cli {
namespace {

// One bit per command, so that an option can name its commands as a union. A new command needs a
// bit of its own, a row in one of the command tables, and a place in kAll, or options meant for
// every command will refuse it.
enum Applies : unsigned {
  kList = 1u << 0,
  kDownload = 1u << 1,
  kDecode = 1u << 2,
  kMonitor = 1u << 3,
  kFit = 1u << 4,
  kLibrary = 1u << 5,  // "library" alone: only its help
  kLibList = 1u << 6,
  kLibRecords = 1u << 7,
  kLibImport = 1u << 8,
  kLibRaw = 1u << 9,
  kLibBackup = 1u << 10,
  kLibCheck = 1u << 11,
  kPackage = 1u << 12,
  kDiagnose = 1u << 13,
  kInstrument = kList | kDownload | kMonitor,
  kLibraryAll = kLibrary | kLibList | kLibRecords | kLibImport | kLibRaw | kLibBackup | kLibCheck,
  kAll = kInstrument | kDecode | kFit | kPackage | kDiagnose | kLibraryAll,
};

// One row per command: its word and its help around the options' own.
struct CommandRow {
  Command command;
  // A single bit, not a union: it is compared with kLibrary as a whole and tested against an
  // option's applies.
  unsigned bit;
  const char* word;
  const char* summary;   // its line in the program's help
  // An empty string when there are none, not nullptr: commandHelp reads its first character.
  const char* operands;  // after the word in the usage line
  const char* about;     // before the options
  const char* notes;     // after them, or nullptr
};

// The rows stand in the order the help prints them. The library's subcommands have a table of
// their own because words repeat: "list" here means the attached instruments, and after "library"
// it means the imports.
const CommandRow kCommands[] = {
    {Command::List, kList, "list", "the attached instruments (path, serial)", "",
     "Prints one line per attached instrument: its device path and serial number.\n"
     "Exits with 2 when none is attached or one cannot be opened.\n",
     nullptr},
    {Command::Download, kDownload, "download", "the instrument's stored measurements as a CSV table", "",
     "Downloads the instrument's stored measurements and writes the open-path or\n"
     "closed-path table as CSV, the same bytes as the window's save (GB2312): without\n"
     "-o, to GH_O_yyyyMMdd.csv or GH_C_yyyyMMdd.csv in the current folder.\n",
     "Ctrl-C (or a kill) during the download ends it with 128 + the signal's number\n"
     "(130 for Ctrl-C) and writes nothing.\n"},
    {Command::Decode, kDecode, "decode", "the CSV table of a raw image kept with download --raw", "FILE",
     "Writes the table of a raw image kept with download --raw, without the\n"
     "instrument: the same CSV as the download that kept it. FILE is a regular file of\n"
     "at most 16 MiB; one that holds no record is refused. FILE may also be a CSV\n"
     "table of this program or of the instrument's earlier program: its header gives\n"
     "the mode (a --mode given must agree), so a table converts between encodings. A\n"
     "file named .csv is always read as a table; another is an image when a record is\n"
     "found from its first byte. Lines of a table that cannot be read are named and\n"
     "left out (exit 5); a value that is no finite number (NAN, INF, too large) is\n"
     "named and read as no value. Text that GB2312 cannot hold is written as '?' in a\n"
     "gb2312 file, and each such cell is named. Without -o the table goes to\n"
     "GH_O_yyyyMMdd.csv (open path) or GH_C_yyyyMMdd.csv (closed path: --mode or a\n"
     "CSV's header) in the current folder.\n",
     nullptr},
    {Command::Monitor, kMonitor, "monitor", "online work: one line per status frame until Ctrl-C", "",
     "Online work: starts it on the instrument (which must show its warm-up screen) and\n"
     "prints one line per status frame with the stage and its values. Ctrl-C sends the\n"
     "stop command and exits with 0, its normal end; a kill (SIGTERM) or a logout\n"
     "(SIGHUP) sends it too and exits with 128 + the signal's number (143, 129).\n",
     nullptr},
    {Command::Fit, kFit, "fit", "light-response curves fitted to the records of a file", "FILE|--simulate",
     "Fits a light-response curve (net photosynthesis Pn against PAR) to each curve of\n"
     "FILE: a raw image (.bin, at most 16 MiB) or a CSV table of this program or the\n"
     "instrument's earlier program. A curve is the records of one file name in one mode\n"
     "(with --group name-day, of one name on one day of the instrument's clock).\n"
     "--simulate fits the simulated instrument's sample memory. The fit table (UTF-8\n"
     "CSV) goes to standard output unless -o names a file.\n",
     "Columns: name,mode,model,n,Amax,Amax_se,phi,phi_se,theta,theta_se,Rd,Rd_se,\n"
     "LCP,LSP,Ik,R2,RSE,status (ok, too few points, too few PAR levels, no convergence,\n"
     "theta at bound, not saturated), then beta,beta_se,gamma,gamma_se (ye),\n"
     "Pnmax,Pnmax_se,Isat,Isat_se,LCP_se,LSP_se,Ik_se, beyond_PAR (the derived levels\n"
     "outside the measured PAR range), photoinhibition (yes/no), AIC,AICc,dAICc,best\n"
     "(dAICc and best with --model all or best) and with --ci the 95 % profile\n"
     "intervals Amax_lo,Amax_hi,phi_lo,phi_hi,theta_lo,theta_hi,Rd_lo,Rd_hi,\n"
     "beta_lo,beta_hi,gamma_lo,gamma_hi, then day (the curve's day with --group\n"
     "name-day) and left_out (the points left out of the fit, by record name). A cell\n"
     "without a value is empty.\n"
     "Ctrl-C or a kill ends the fit at once and writes nothing.\n"},
    {Command::Package, kPackage, "package", "a data package in the leaf gas-exchange reporting format",
     "INPUT... -o DIR|FILE.zip",
     "Writes the records of each INPUT (a raw image .bin, or a CSV table of this\n"
     "program or the instrument's earlier program), of the simulated instrument's\n"
     "sample memory (--simulate) or of the measurement library (--kept, with the\n"
     "filters of library records) as a data package in the reporting format for\n"
     "leaf-level gas exchange data (Ely et al. 2021): the survey of every open-path\n"
     "record, the light curves and their fitted parameters, the closed-path records,\n"
     "a data dictionary for each, the file-level metadata, the methods of each data\n"
     "type, the instrument, the instrument's output as it came and README.txt. DIR\n"
     "is made (an existing folder with files only with --force); a name ending in\n"
     ".zip gets the same files as one zip archive. The files are named PREFIX_...:\n"
     "--name, or the first input's name without its ending (letters, digits, '-' and\n"
     "'_', starting with a letter). Times are written in local standard time: the\n"
     "instrument's clock is taken as the computer's time zone unless --utc-offset\n"
     "gives its offset.\n",
     "A methods FILE holds lines field=value (UTF-8; '#' starts a comment) for the\n"
     "methods fields the program cannot know: plantType, leafType, leafStatus,\n"
     "leafAreaBasis, leafAreaMethod, mesophyllConductanceType, kineticConstants,\n"
     "growthEnvironment, experimentalTreatment, plantAge, leafAge, canopyPosition,\n"
     "canopyHeight, lightExposure (and additions to dataType, additionalDataIncluded,\n"
     "instrumentOutputStatus, requiredProtocols); an unknown field or a line without\n"
     "'=' is refused with its line number. Fields not given are N/A.\n"
     "Nothing is written when an input holds no record (exit 1); a package that\n"
     "cannot be written in full (a full disk, a read-only folder) leaves nothing\n"
     "(exit 4).\n"},
    {Command::Diagnose, kDiagnose, "diagnose", "a report for when the instrument is not found", "",
     "Writes a plain-text report for when the instrument is not found or cannot be\n"
     "opened: the program and system versions, the HID devices attached (the\n"
     "instrument marked), the instrument's device node with its owner, group and mode,\n"
     "whether the udev rule is installed, the user's groups, and the last lines of the\n"
     "diagnostic log and of the exchange with the instrument. Nothing from the\n"
     "environment. Without -o it goes to standard output; send the file with your\n"
     "question.\n",
     nullptr},
    {Command::Library, kLibrary, "library", "the measurement library: list, records, import, raw, backup, check",
     "SUBCOMMAND",
     "The measurement library keeps every download, .bin image and CSV table the\n"
     "window and download saw, each as one import, every record once, in one file:\n"
     "~/.local/share/Phylomet/library.sqlite unless --library=FILE names another.\n"
     "Subcommands:\n"
     "  list      the imports, newest first\n"
     "  records   the kept records as a CSV table, chosen by date, name, mode, import\n"
     "  import    .bin images and CSV tables into the library\n"
     "  raw       an import's exact bytes\n"
     "  backup    a copy of the library, safe while the window runs\n"
     "  check     the library's integrity check\n"
     "Run 'phylomet-cli library SUBCOMMAND --help' for what each takes.\n",
     "A library that cannot be opened (missing, locked, damaged, not a library) is\n"
     "named with the reason, and the command exits with 1.\n"},
};

// The library's subcommands, after the word "library".
const CommandRow kLibraryCommands[] = {
    {Command::LibraryList, kLibList, "list", "the imports, newest first", "",
     "Prints the library's imports, newest first, as an aligned table: the import's\n"
     "number, when it was made (local time), its records, how many of them were new\n"
     "to the library, and its source: the instrument's serial number and device\n"
     "path, or the file's path and size.\n",
     nullptr},
    {Command::LibraryRecords, kLibRecords, "records", "the kept records as a CSV table", "",
     "Writes the kept records as the results table's CSV, the same bytes as the\n"
     "window's save of them (GB2312 unless --encoding utf-8), in the order the\n"
     "instrument held them; the open-path table unless --mode closed. Without -o the\n"
     "table goes to standard output. DATE is YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS in the\n"
     "instrument's time, both ends included; --to with a bare date takes the whole day.\n",
     nullptr},
    {Command::LibraryImport, kLibImport, "import", ".bin images and CSV tables into the library", "FILE...",
     "Keeps each FILE in the library as one import: a raw image (.bin, as download\n"
     "--raw or the window's raw-data save writes it) with its exact bytes, or a CSV\n"
     "table of this program or the instrument's earlier program (its rows). Prints a\n"
     "line per file with its records and how many were new. A file that cannot be\n"
     "read is named and the others are imported; the exit code is then 1 (5 when only\n"
     "lines of a table were left out).\n",
     nullptr},
    {Command::LibraryRaw, kLibRaw, "raw", "an import's exact bytes", "N -o FILE",
     "Writes the exact bytes import N came with (a download's or a .bin image's; a\n"
     "CSV table's import keeps its rows, not its bytes) to FILE, as download --raw\n"
     "writes them.\n",
     nullptr},
    {Command::LibraryBackup, kLibBackup, "backup", "a copy of the library", "FILE",
     "Copies the library to FILE through the database's own backup: whole or nothing,\n"
     "and safe while the window or another command writes to the library.\n",
     nullptr},
    {Command::LibraryCheck, kLibCheck, "check", "the library's integrity check", "",
     "Runs the database's integrity check: prints ok and exits with 0, or says what\n"
     "is damaged and exits with 1. Restore a backup over a damaged library.\n",
     nullptr},
};

// Every command row, the library's subcommands after the others.
std::vector<const CommandRow*> allCommands() {
  // The pointers lead into the static tables, so they stay valid after the vector is gone.
  std::vector<const CommandRow*> rows;
  for (const CommandRow& r : kCommands) rows.push_back(&r);
  for (const CommandRow& r : kLibraryCommands) rows.push_back(&r);
  return rows;
}

// The bare word "library" has its bit within kLibraryAll too, and the second test takes it out.
bool isLibrarySubcommand(const CommandRow& r) { return (r.bit & kLibraryAll) && r.bit != kLibrary; }

// "library records" for a subcommand.
QString fullWord(const CommandRow& r) {
  return isLibrarySubcommand(r) ? QStringLiteral("library ") + QLatin1String(r.word) : QString::fromLatin1(r.word);
}

// Command::None has no row and so gets kAll, under which no option of the table would be refused.
unsigned bitOf(Command c) {
  for (const CommandRow* r : allCommands())
    if (r->command == c) return r->bit;
  return kAll;  // before the command: checked once it is known
}

// One option as given on the command line.
struct Given {
  QString name;      // as written: -o or --output
  QByteArray bytes;  // the value's bytes, kept as they came
  QString text;      // the value in the locale's encoding, for checks and messages
  bool joined;       // written as --name=VALUE
};

// How an option gets its value. The parser acts on it and optionLabel shows it in the help, so the
// two agree on where a '=' belongs.
enum class Takes {
  Nothing,        // --force
  Value,          // --mode closed or --mode=closed
  JoinedValue,    // only --trace=FILE, as in the window's command line
  // The value counts only when joined: in "--simulate FILE" the option has no value and FILE is an
  // operand.
  OptionalValue,  // --simulate or --simulate=IMAGE
};

// One row per option: what the parser accepts and what the help says.
struct Option {
  const char* name;
  const char* shortName;  // or nullptr
  Takes takes;
  const char* valueName;
  // The commands that take the option, as a union of Applies bits. The parser refuses the option
  // elsewhere, and the help lists it under the same commands.
  unsigned applies;
  const char* help;
  // Called as soon as the option is read, when the command and the later options may still be
  // unknown. A check that needs them belongs at the end of parseCliOptions.
  QString (*set)(CliOptions&, const Given&);  // an error text or nothing
};

// Declared ahead because the --sim-fault row calls it from the table, above its body.
bool knownFault(const QString& fault);

// YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, the instrument's time; a bare date is its
// first second, or with endOfDay its last. Invalid when no such date or time.
QDateTime parseDate(const QString& text, bool endOfDay) {
  // Checks the digits and their places, not the calendar: 2024-13-01 passes here, and the result's
  // validity is what setDate goes by. An hour without minutes and seconds does not match.
  static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}):(\\d{2}))?$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return {};
  const auto n = [&m](int i) { return m.captured(i).toInt(); };
  // No hour was given. 2024-06-18 becomes 00:00:00 of that day for --from and 23:59:59 for --to,
  // so the same bare date for both covers the whole day.
  if (m.captured(4).isEmpty())
    return endOfDay ? download::instrumentTime(n(1), n(2), n(3), 23, 59, 59)
                    : download::instrumentTime(n(1), n(2), n(3), 0, 0, 0);
  return download::instrumentTime(n(1), n(2), n(3), n(4), n(5), n(6));
}

QString setDate(QDateTime& to, const Given& v, bool endOfDay) {
  // Stored before it is checked: after an error the field holds an invalid time, and the parse
  // ends there.
  to = parseDate(v.text, endOfDay);
  if (!to.isValid())
    return QStringLiteral("%1 takes a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, not '%2'").arg(v.name, v.text);
  return {};
}

// An import's number as library list shows it: 0 when the text is none.
qint64 importNumber(const QString& text) {
  // Eighteen digits at most, so the number fits a qint64 and toLongLong cannot overflow. "-1",
  // "12a" and an empty text do not match and give 0, the same as a written 0; the callers refuse
  // all of these with one test.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
  return digits.match(text).hasMatch() ? text.toLongLong() : 0;
}

// The rows stand in the order of the help. The set functions run in the order of the command line,
// so the last of a repeated option counts ("--mode open --mode closed" is closed), except for
// --sim-fault, whose values add up.
const Option kOptions[] = {
    {"--mode", nullptr, Takes::Value, "open|closed", kDownload | kDecode | kFit | kLibRecords,
     "which table (open by default)",
     [](CliOptions& o, const Given& v) -> QString {
       // Kept apart from the mode itself, because open is also the default: without this flag
       // "--mode open" could not be told from no --mode, and decode has to compare a given mode
       // with a table's header.
       o.modeGiven = true;
       if (v.text == QLatin1String("open")) o.mode = download::PathMode::OpenPath;
       else if (v.text == QLatin1String("closed")) o.mode = download::PathMode::ClosedPath;
       else return QStringLiteral("--mode takes open or closed, not '%1'").arg(v.text);
       return {};
     }},
    {"--model", nullptr, Takes::Value, "MODEL", kFit | kPackage,
     "nrh non-rectangular hyperbola (default), rh rectangular hyperbola, exp exponential, ye Ye's model; "
     "all: every model per curve, compared by AICc; best: each curve's best by AICc",
     [](CliOptions& o, const Given& v) -> QString {
       // The word is only tested here; the option keeps the text and not the parsed choice.
       if (!analysis::parseFitChoice(v.text.toStdString()))
         return QStringLiteral("--model takes nrh, rh, exp, ye, all or best, not '%1'").arg(v.text);
       o.model = v.text;
       return {};
     }},
    {"--group", nullptr, Takes::Value, "name|name-day", kFit | kPackage,
     "what makes one curve: the file name (default), or the file name and the day measured",
     [](CliOptions& o, const Given& v) -> QString {
       const auto g = analysis::parseGrouping(v.text.toStdString());
       if (!g) return QStringLiteral("--group takes name or name-day, not '%1'").arg(v.text);
       o.grouping = *g;
       return {};
     }},
    {"--ci", nullptr, Takes::Nothing, nullptr, kFit,
     "profile-likelihood 95 % intervals of every parameter (the *_lo and *_hi columns)",
     [](CliOptions& o, const Given&) -> QString {
       o.intervals = true;
       return {};
     }},
    {"--output", "-o", Takes::Value, "FILE", kDownload | kDecode | kFit | kLibRecords | kLibRaw | kPackage | kDiagnose,
     "the output file; - writes to standard output",
     [](CliOptions& o, const Given& v) -> QString {
       // A lone "-" passes, as it means standard output here. --raw and --csv refuse it. The
       // message uses the name as typed, -o or --output.
       if (v.text.isEmpty()) return QStringLiteral("%1 needs a file name (or - for standard output)").arg(v.name);
       o.output = v.bytes;
       return {};
     }},
    {"--raw", nullptr, Takes::Value, "FILE", kDownload,
     "also keep the downloaded bytes as they came (for decode): what the window's File > Save "
     "raw data writes",
     [](CliOptions& o, const Given& v) -> QString {
       // An empty value can come from "--raw=" or from a quoted empty argument, so it is tested
       // here and not in the parser.
       if (v.text.isEmpty() || v.text == QLatin1String("-")) return QStringLiteral("--raw needs a file name");
       o.raw = v.bytes;
       return {};
     }},
    {"--csv", nullptr, Takes::Value, "FILE", kMonitor,
     "also write every frame as a CSV row (UTF-8 with a byte-order mark; the columns of the "
     "chart window's saved log, the stability verdict under the default limits), each row written "
     "whole as it comes; an existing file needs "
     "--force and is replaced only once the instrument sends its first frame",
     [](CliOptions& o, const Given& v) -> QString {
       // As for --raw, the rows go to a file of their own; standard output is no choice here.
       if (v.text.isEmpty() || v.text == QLatin1String("-")) return QStringLiteral("--csv needs a file name");
       o.csvLog = v.bytes;
       return {};
     }},
    {"--encoding", nullptr, Takes::Value, "ENC", kDownload | kDecode | kLibRecords,
     "gb2312 (default, the window's save) or utf-8 (for R, pandas and spreadsheets: a "
     "byte-order mark, a line per record, no blank columns, times as 2024-06-18 09:12:05)",
     [](CliOptions& o, const Given& v) -> QString {
       // Upper and lower case are the same, so "UTF-8", "utf-8" and "utf8" all select UTF-8, while
       // the values of --mode and --model have to match as written.
       if (v.text.compare(QLatin1String("gb2312"), Qt::CaseInsensitive) == 0) o.utf8 = false;
       else if (v.text.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
                v.text.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0)
         o.utf8 = true;
       else return QStringLiteral("--encoding takes gb2312 or utf-8, not '%1'").arg(v.text);
       return {};
     }},
    {"--format", nullptr, Takes::Value, "FMT", kDownload | kDecode | kFit | kLibRecords,
     "csv (default) or xlsx: an Excel workbook, its numbers and date-times as such (the default "
     "name then ends in .xlsx); a workbook goes to standard output only when that is no terminal",
     [](CliOptions& o, const Given& v) -> QString {
       if (v.text.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) o.xlsx = false;
       else if (v.text.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) o.xlsx = true;
       else return QStringLiteral("--format takes csv or xlsx, not '%1'").arg(v.text);
       return {};
     }},
    {"--timeout", nullptr, Takes::Value, "SECONDS", kDownload | kMonitor,
     "how long to wait for the instrument's next report or status frame (10)",
     [](CliOptions& o, const Given& v) -> QString {
       bool ok = false;
       const double s = v.text.toDouble(&ok);
       if (!ok || !std::isfinite(s) || s <= 0 || s > 86400)
         return QStringLiteral("--timeout takes seconds above 0, not '%1'").arg(v.text);
       o.timeoutSeconds = s;
       return {};
     }},
    {"--force", nullptr, Takes::Nothing, nullptr,
     kDownload | kDecode | kFit | kMonitor | kLibRecords | kLibRaw | kLibBackup | kPackage | kDiagnose,
     "replace existing output files",
     [](CliOptions& o, const Given&) -> QString {
       o.force = true;
       return {};
     }},
    {"--from", nullptr, Takes::Value, "DATE", kLibRecords | kPackage, "only records measured at or after DATE",
     [](CliOptions& o, const Given& v) -> QString { return setDate(o.from, v, false); }},
    {"--to", nullptr, Takes::Value, "DATE", kLibRecords | kPackage,
     "only records measured at or before DATE (a bare date: up to its end)",
     [](CliOptions& o, const Given& v) -> QString { return setDate(o.to, v, true); }},
    {"--name", nullptr, Takes::Value, "TEXT", kLibRecords | kPackage,
     "library records: only records whose name holds TEXT (any case); package: the prefix of the package's files",
     [](CliOptions& o, const Given& v) -> QString {
       // Not checked yet, because the command may still be to come: for library records the text
       // is a search, and for package it is a file prefix, which the package branch of
       // parseCliOptions tests.
       o.name = v.text;
       return {};
     }},
    {"--with-name", nullptr, Takes::Value, "TEXT", kPackage,
     "with --kept: only records whose name holds TEXT (any case)",
     [](CliOptions& o, const Given& v) -> QString {
       o.withName = v.text;
       return {};
     }},
    {"--kept", nullptr, Takes::Nothing, nullptr, kPackage,
     "the records kept in the measurement library are the input (chosen with --from, --to, --with-name, "
     "--import, --new)",
     [](CliOptions& o, const Given&) -> QString {
       o.kept = true;
       return {};
     }},
    {"--methods", nullptr, Takes::Value, "FILE", kPackage,
     "the methods fields the program cannot know, as field=value lines",
     [](CliOptions& o, const Given& v) -> QString {
       if (v.text.isEmpty()) return QStringLiteral("--methods needs a file name");
       o.methodsFile = v.bytes;
       return {};
     }},
    {"--utc-offset", nullptr, Takes::Value, "+HH:MM", kPackage,
     "the instrument's clock runs at this offset from UTC, without summer time (default: the computer's "
     "time zone)",
     [](CliOptions& o, const Given& v) -> QString {
       o.utcOffset = package::parseUtcOffset(v.text);
       // The result is an optional, so an offset of zero is a value of its own and differs from no
       // offset given.
       if (!o.utcOffset)
         return QStringLiteral("--utc-offset takes +HH:MM or -HH:MM (at most 14 hours), not '%1'").arg(v.text);
       return {};
     }},
    {"--import", nullptr, Takes::Value, "N", kLibRecords | kPackage,
     "only the records import N held (see library list)",
     [](CliOptions& o, const Given& v) -> QString {
       o.importId = importNumber(v.text);
       // 0 stands for "no import chosen" in the later checks, so it must not get in as a number.
       if (o.importId <= 0)
         return QStringLiteral("--import takes an import's number (see library list), not '%1'").arg(v.text);
       return {};
     }},
    {"--new", nullptr, Takes::Nothing, nullptr, kLibRecords | kPackage,
     "with --import: only the records that import brought to the library",
     [](CliOptions& o, const Given&) -> QString {
       o.onlyNew = true;
       return {};
     }},
    {"--quiet", "-q", Takes::Nothing, nullptr, kDownload, "no messages or progress bar, only errors",
     [](CliOptions& o, const Given&) -> QString {
       o.quiet = true;
       return {};
     }},
    {"--simulate", nullptr, Takes::OptionalValue, "IMAGE", kInstrument | kFit | kPackage,
     "use the simulated instrument with its sample memory, or holding the raw memory image IMAGE "
     "(a regular file of at most 16 MiB; fit takes --simulate without one)",
     [](CliOptions& o, const Given& v) -> QString {
       // "--simulate" and "--simulate=" both have an empty value, and joined tells them apart: the
       // first selects the sample memory, and the second is an image whose name was left out, for
       // instance by an unset shell variable.
       if (v.joined && v.bytes.isEmpty()) return QStringLiteral("--simulate= needs an image file");
       o.simulate = true;
       o.simulateImage = v.bytes;
       return {};
     }},
    {"--trace", nullptr, Takes::JoinedValue, "FILE", kInstrument,
     "append every report exchanged with the instrument to FILE",
     [](CliOptions& o, const Given& v) -> QString {
       if (v.text.isEmpty()) return QStringLiteral("--trace= needs a file");
       o.traceFile = v.bytes;
       return {};
     }},
    {"--sim-fault", nullptr, Takes::JoinedValue, "FAULT", kInstrument,
     "make the simulated instrument misbehave (for tests): stall (no answer to the next "
     "command), cut-block:N (N packets of the next block, then silence), elsewhere (not on its "
     "warm-up screen), no-permission, unplug-after:N (unplugged after N reports), slow:MS "
     "(every report MS milliseconds late), poll-clock (its clock moves 0.5 s per command "
     "received, not in real time)",
     [](CliOptions& o, const Given& v) -> QString {
       if (!knownFault(v.text)) return QStringLiteral("unknown --sim-fault '%1'").arg(v.text);
       // Appended, so that several faults can be given, one option for each; they stay in the
       // order written.
       o.simFaults << v.text;
       return {};
     }},
    {"--log", nullptr, Takes::JoinedValue, "FILE", kAll,
     "write diagnostics (decisions of the link, the download and the files) to FILE",
     [](CliOptions& o, const Given& v) -> QString {
       if (v.text.isEmpty()) return QStringLiteral("--log= needs a file");
       o.logFile = v.bytes;
       return {};
     }},
    {"--library", nullptr, Takes::JoinedValue, "FILE", kAll & ~kDiagnose,
     "the measurement library in FILE, not ~/.local/share/Phylomet/library.sqlite: download "
     "keeps what it downloads there, library works on it, package --kept reads it",
     [](CliOptions& o, const Given& v) -> QString {
       if (v.bytes.isEmpty()) return QStringLiteral("--library= needs a file");
       // The library takes its name as text: bytes that are no text would name another file.
       if (QFile::encodeName(QFile::decodeName(v.bytes)) != v.bytes)
         return QStringLiteral("--library=%1: the library's name must be text in the locale's encoding")
             .arg(shownPath(v.bytes));
       // Non-empty from here on, so an empty libraryFile means that the option was not given. The
       // check against --no-library relies on that.
       o.libraryFile = v.bytes;
       return {};
     }},
    {"--no-library", nullptr, Takes::Nothing, nullptr, kAll & ~kLibraryAll & ~kDiagnose,
     "keep nothing in the measurement library (download); package: leave out no point the library marks",
     [](CliOptions& o, const Given&) -> QString {
       o.noLibrary = true;
       return {};
     }},
};

// Compares the whole name in its exact case: an abbreviation such as "--out" is unknown. Returns
// nullptr when there is no such option, and otherwise a row of the static table.
const Option* findOption(const QString& name) {
  for (const Option& o : kOptions)
    if (name == QLatin1String(o.name) || (o.shortName && name == QLatin1String(o.shortName))) return &o;
  return nullptr;
}

// Looks only at the top words, so "records" without "library" before it is unknown. None stands
// for no match.
Command commandNamed(const QString& word) {
  for (const CommandRow& r : kCommands)
    if (word == QLatin1String(r.word)) return r.command;
  return Command::None;
}

Command libraryCommandNamed(const QString& word) {
  for (const CommandRow& r : kLibraryCommands)
    if (word == QLatin1String(r.word)) return r.command;
  return Command::None;
}

QString unknownSubcommand(const QByteArray& word) {
  return QStringLiteral("unknown library subcommand '%1' (list, records, import, raw, backup or check)")
      .arg(shownPath(word));
}

bool knownFault(const QString& fault) {
  static const QStringList kPlain = {QStringLiteral("stall"), QStringLiteral("elsewhere"),
                                     QStringLiteral("no-permission"), QStringLiteral("poll-clock")};
  if (kPlain.contains(fault)) return true;
  // A count after the colon: at least 0 packets of a cut block, at least one
  // report before an unplug, a delay of at least 1 ms.
  const struct {
    QLatin1String prefix;
    int least;
  } kCounted[] = {{QLatin1String("cut-block:"), 0}, {QLatin1String("unplug-after:"), 1}, {QLatin1String("slow:"), 1}};
  // The first matching prefix decides, and the rest must be a whole number no smaller than the
  // row's least: "cut-block:0" is known, "slow:0" is below 1, and "slow:" has nothing that toInt
  // could read.
  for (const auto& c : kCounted) {
    if (!fault.startsWith(c.prefix)) continue;
    bool ok = false;
    const int n = fault.mid(c.prefix.size()).toInt(&ok);
    return ok && n >= c.least;
  }
  return false;
}

}  // namespace

QString shownPath(const QByteArray& path) { return common::shownPath(path); }

// Encodes the arguments in the locale's encoding and parses the bytes. Characters which that
// encoding cannot hold are changed on the way, so a caller that has the original bytes should pass
// those.
CliOptions parseCliOptions(const QStringList& arguments) {
  QList<QByteArray> bytes;
  for (const QString& a : arguments) bytes << a.toLocal8Bit();
  return parseCliOptions(bytes);
}

// arguments[0] is the program's name and is skipped, so a list with nothing else ends in "no
// command given". On return o.error is empty or holds the reason, and o.help asks for the help of
// o.command. With an error, o.command is what was known by then, so that the caller can show the
// fitting help.
CliOptions parseCliOptions(const QList<QByteArray>& arguments) {
  CliOptions o;
  QList<QByteArray> positional;
  QStringList used;  // options given, checked against the command at the end
  // Set by the word "help", unlike o.help, which --help sets too. After the word the operands are
  // command names to look up; after the option they are read as usual.
  bool helpCommand = false;
  bool optionsEnded = false;
  for (int i = 1; i < arguments.size(); ++i) {
    const QByteArray& bytes = arguments[i];
    const QString a = QString::fromLocal8Bit(bytes);
    // Only the first "--" ends the options; a second one is an operand like any other argument
    // after it.
    if (!optionsEnded && a == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
      // The walk goes on, so that a command after it is still found: "--help fit" gives the help
      // of fit. An unknown option later on the line is still an error.
      o.help = true;
      continue;
    }
    // A lone "-" is an operand and not an option, and after "--" so is anything else, such as a
    // file named "-x.bin".
    if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
      if (o.command == Command::None && !helpCommand && positional.isEmpty()) {
        // "help" is special only as the first word. In "fit help" the command is already known,
        // and help is taken as a file name.
        if (a == QLatin1String("help")) {
          helpCommand = true;
          o.help = true;
          continue;
        }
        o.command = commandNamed(a);
        if (o.command == Command::None) {
          o.error = QStringLiteral("unknown command '%1'").arg(shownPath(bytes));
          return o;
        }
        continue;
      }
      // The command stays at Library until the next word that is no option, so options may stand
      // between: "library --library=FILE list" ends at LibraryList. After that the words are the
      // subcommand's operands.
      if (o.command == Command::Library && !helpCommand) {
        const Command sub = libraryCommandNamed(a);
        if (sub == Command::None) {
          o.error = unknownSubcommand(bytes);  // the library's help follows
          return o;
        }
        o.command = sub;
        continue;
      }
      // The words after "help" gather here too, and are looked up after the loop.
      positional << bytes;
      continue;
    }
    // The first '=' splits the option, so a value may hold more of them: "--trace=a=b" gives the
    // name --trace and the value a=b. An option without '=' is a name as a whole.
    const qsizetype eq = a.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? a : a.left(eq);
    const Option* option = findOption(name);
    if (!option) {
      o.error = QStringLiteral("unknown option '%1'").arg(name);
      return o;
    }
    Given given{name, {}, {}, eq >= 0};
    if (eq >= 0) {
      if (option->takes == Takes::Nothing) {
        o.error = QStringLiteral("%1 takes no value").arg(name);
        return o;
      }
      // Cut from the bytes and not from the decoded text, so that a file name keeps bytes that do
      // not decode.
      given.bytes = bytes.mid(bytes.indexOf('=') + 1);
    } else if (option->takes == Takes::JoinedValue) {
      // The next argument is left alone, and the message shows the form to use: "--trace=FILE".
      // Otherwise "--trace download" would silently take the command for a file name.
      o.error =
          QStringLiteral("%1 needs a value, joined to it with '=': %1=%2").arg(name, QLatin1String(option->valueName));
      return o;
    } else if (option->takes == Takes::Value) {
      if (i + 1 >= arguments.size()) {
        o.error = QStringLiteral("%1 needs a value").arg(name);
        return o;
      }
      // The next argument is the value whatever it looks like, and the increment keeps the loop
      // from reading it again: in "-o --force" the output file is named --force, and nothing is
      // forced.
      given.bytes = arguments[++i];
    }
    given.text = QString::fromLocal8Bit(given.bytes);
    // Stored as typed, short or long; findOption knows both when the name is looked up again
    // below.
    used << name;
    // An empty text means the value was taken. A text ends the parse, so the first fault on the
    // line is the one reported.
    o.error = option->set(o, given);
    if (!o.error.isEmpty()) return o;
  }

  if (helpCommand) {
    // help COMMAND, or help library SUBCOMMAND: the command's help.
    if (!positional.isEmpty()) {
      // "help library raw" arrives as library and raw: the first lookup gives Library, the second
      // LibraryRaw. "help" alone leaves the command at None without an error, which helpText
      // answers with the program's help.
      const QByteArray word = positional.takeFirst();
      o.command = commandNamed(QString::fromLocal8Bit(word));
      if (o.command == Command::None) o.error = QStringLiteral("unknown command '%1'").arg(shownPath(word));
    }
    if (o.command == Command::Library && !positional.isEmpty()) {
      const QByteArray word = positional.takeFirst();
      o.command = libraryCommandNamed(QString::fromLocal8Bit(word));
      if (o.command == Command::None) o.error = unknownSubcommand(word);
    }
    if (!positional.isEmpty()) o.error = QStringLiteral("help takes one command");
    return o;
  }
  // Before the checks of options and operands, so that "fit --help" is answered although no file
  // is given.
  if (o.help) return o;
  if (o.command == Command::None) {
    o.error = QStringLiteral("no command given");
    return o;
  }
  // Still the bare word here, as the loop replaces it once a subcommand follows. Its only use on
  // its own is the help handled above.
  if (o.command == Command::Library) {
    o.error = QStringLiteral("library needs a subcommand: list, records, import, raw, backup or check");
    return o;
  }
  for (const QString& name : used) {
    // The lookup cannot fail, because a name enters used only after its option was found. "--raw=x
    // fit" stops here: --raw applies to kDownload, which shares no bit with kFit.
    if (!(findOption(name)->applies & bitOf(o.command))) {
      o.error = QStringLiteral("option %1 does not apply to this command").arg(name);
      return o;
    }
  }
  if (o.noLibrary && !o.libraryFile.isEmpty()) {
    o.error = QStringLiteral("--library= and --no-library exclude each other");
    return o;
  }
  // From here on the operands are checked command by command. A new command that takes operands
  // needs a branch of its own, or the last one refuses them.
  if (o.command == Command::Decode) {
    if (positional.size() != 1) {
      o.error = QStringLiteral("decode takes one raw image file or CSV table");
      return o;
    }
    o.image = positional.first();
  } else if (o.command == Command::Fit) {
    // Exactly one source: a file alone or --simulate alone makes 1, while neither makes 0 and a
    // file with --simulate makes 2, as do two files.
    if (positional.size() + (o.simulate ? 1 : 0) != 1) {
      o.error = QStringLiteral("fit takes one file (a raw image or a CSV table), or --simulate");
      return o;
    }
    // --simulate=IMAGE is meant for commands that talk to the instrument. Here the image is itself
    // an input file, so it has one way in.
    if (!o.simulateImage.isEmpty()) {
      o.error = QStringLiteral("fit takes --simulate without an image; give the image as FILE");
      return o;
    }
    if (!o.simulate) o.image = positional.first();
  } else if (o.command == Command::Package) {
    // Input files count as one source however many they are, so "a.bin b.csv" is fine with 1, and
    // adding --kept makes 2 and is refused.
    const int sources = (positional.isEmpty() ? 0 : 1) + (o.simulate ? 1 : 0) + (o.kept ? 1 : 0);
    if (sources != 1) {
      o.error = QStringLiteral("package takes input files, or --simulate, or --kept (the library's records)");
      return o;
    }
    if (!o.simulateImage.isEmpty()) {
      o.error = QStringLiteral("package takes --simulate without an image; give the image as INPUT");
      return o;
    }
    if (o.output.isEmpty()) {
      o.error = QStringLiteral("package needs -o DIR or -o FILE.zip");
      return o;
    }
    // These choose among the library's records and would have no effect on files, so they are
    // refused rather than ignored. An importId of 0 and an invalid date mean not given.
    if (!o.kept && (o.from.isValid() || o.to.isValid() || !o.withName.isEmpty() || o.importId || o.onlyNew)) {
      o.error =
          QStringLiteral("--from, --to, --with-name, --import and --new choose the library's records: with --kept");
      return o;
    }
    if (!o.name.isEmpty()) {
      // An empty answer lets the prefix through; otherwise it is the reason, worded to follow
      // "--name ". Without --name no prefix is tested here.
      const QString why = package::prefixProblem(o.name);
      if (!why.isEmpty()) {
        o.error = QStringLiteral("--name ") + why;
        return o;
      }
    }
    o.files = positional;
  } else if (o.command == Command::LibraryImport) {
    if (positional.isEmpty()) {
      o.error = QStringLiteral("library import takes one or more files (.bin images or CSV tables)");
      return o;
    }
    o.files = positional;
  } else if (o.command == Command::LibraryRaw) {
    // The output is required here, although other commands that take -o may go without it.
    if (positional.size() != 1 || o.output.isEmpty()) {
      o.error = QStringLiteral("library raw takes an import's number and -o FILE");
      return o;
    }
    const QString n = QString::fromLocal8Bit(positional.first());
    // The same field that --import fills. The two cannot meet, because --import does not apply to
    // library raw and was refused above.
    o.importId = importNumber(n);
    if (o.importId <= 0)
      o.error = QStringLiteral("library raw takes an import's number (see library list), not '%1'").arg(n);
  } else if (o.command == Command::LibraryBackup) {
    if (positional.size() != 1) {
      o.error = QStringLiteral("library backup takes one file: where the copy goes");
      return o;
    }
    // The same test as for --library=. In a UTF-8 locale a lone byte E9 decodes to the replacement
    // character and encodes back as EF BF BD; the bytes differ, so the name is refused instead of
    // the copy going to another file.
    if (QFile::encodeName(QFile::decodeName(positional.first())) != positional.first()) {
      o.error = QStringLiteral("%1: the backup's name must be text in the locale's encoding")
                    .arg(shownPath(positional.first()));
      return o;
    }
    o.files = positional;
  } else if (!positional.isEmpty()) {
    o.error = QStringLiteral("unexpected argument '%1'").arg(shownPath(positional.first()));
  }
  // Rules between options, which wait until the whole line is read so that their order does not
  // matter. Equal times pass: --from and --to may name the same second.
  if (o.command == Command::LibraryRecords || o.command == Command::Package) {
    if (o.onlyNew && o.importId == 0) o.error = QStringLiteral("--new needs --import N: the records it brought");
    else if (o.from.isValid() && o.to.isValid() && o.from > o.to)
      o.error = QStringLiteral("--from is after --to: no record can be in between");
  }
  return o;
}

namespace {

// Added to the end of both kinds of help by helpText. It is not wrapped by optionLines, so its
// line breaks are set by hand.
const char kExitCodes[] =
    "Exit codes:\n"
    "  0  done\n"
    "  1  wrong usage, or an input file that cannot be read or holds no record, or\n"
    "     (library commands) the library cannot be opened or used\n"
    "  2  no instrument, or it cannot be opened (the permission fix is printed)\n"
    "  3  the instrument stopped answering for the time-out, went away, or refused online work\n"
    "  4  the output could not be written (a full disk, the file-size limit, a closed\n"
    "     standard output), or it exists and --force was not given; nothing is left\n"
    "     half-written\n"
    "  5  done, but not everything was taken: the instrument holds more than the\n"
    "     program can take (8 MiB), or lines of an input table were left out (each\n"
    "     is named, with the count); what was read is written\n"
    "  128 + N  ended by signal N (130 for Ctrl-C, 143 for a kill); no file written\n\n"
    "Outputs are written in full, then put in place together: a command that fails\n"
    "leaves no file behind. A device, FIFO or standard output is written to as it is\n"
    "and never replaced, so it needs no --force. One file cannot serve two jobs\n"
    "(input, -o, --raw, --trace, --library, a backup).\n"
    "An option shown with '=' (--trace=FILE) takes its value only that way; the\n"
    "others take it after '=' or as the next argument.\n"
    "-- ends the options: a file name after it may begin with '-'.\n"
    "On a terminal, control bytes in names and paths are shown as \\xNN; files and\n"
    "pipes get the exact bytes. Numbers in files have the decimal separator of the\n"
    "regional settings when it is '.' or ',', else '.'.\n";

constexpr qsizetype kTextColumn = 22;  // where an option's text starts
// The longest line optionLines builds, unless a single word is longer than the space beside the
// label column.
constexpr qsizetype kLineWidth = 79;

// The label as it is to be typed: "-o, --output FILE", "--trace=FILE", "--simulate[=IMAGE]",
// "--force".
QString optionLabel(const Option& o) {
  QString label = o.shortName ? QLatin1String(o.shortName) + QLatin1String(", ") : QString();
  label += QLatin1String(o.name);
  // An option without a value has nullptr here, which is turned into an empty text.
  const QLatin1String value(o.valueName ? o.valueName : "");
  switch (o.takes) {
    case Takes::Nothing: break;
    case Takes::Value: label += QLatin1Char(' ') + value; break;
    case Takes::JoinedValue: label += QLatin1Char('=') + value; break;
    case Takes::OptionalValue: label += QLatin1String("[=") + value + QLatin1Char(']'); break;
  }
  return label;
}

// "  LABEL  text", the text wrapped in its column.
QString optionLines(const QString& label, const QString& text) {
  QString out = QLatin1String("  ") + label;
  // At least two spaces must stay between label and text, so with the indent a label may take 20
  // columns. "-o, --output FILE" takes 19 and shares its line; "--group name|name-day" takes 23,
  // and its text starts on the next line.
  if (out.size() > kTextColumn - 2) out += QLatin1Char('\n');
  // Counts from the last line break. Without one lastIndexOf gives -1, so the column is the whole
  // length; right after a break it is 0, and 22 spaces follow.
  qsizetype column = out.size() - (out.lastIndexOf(QLatin1Char('\n')) + 1);
  out += QString(kTextColumn - column, QLatin1Char(' '));
  column = kTextColumn;
  bool lineEmpty = true;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The 1 is the space before the word: at column 70 a word of 8 letters ends at 79 and stays,
    // and one of 9 goes to the next line. lineEmpty lets a word too long for a line stand there
    // uncut, without a blank line before it.
    if (!lineEmpty && column + 1 + word.size() > kLineWidth) {
      out += QLatin1Char('\n') + QString(kTextColumn, QLatin1Char(' '));
      column = kTextColumn;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += QLatin1Char(' ');
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out + QLatin1Char('\n');
}

// The program's help: its commands, and which options each takes.
QString programHelp() {
  QString t = QStringLiteral(
      "Usage: phylomet-cli COMMAND [OPTIONS]\n"
      "The photosynthesis instrument's data without a window.\n\n"
      "Commands:\n");
  // The width of -10 pads the word on its right to ten characters, so that the summaries start in
  // one column. A longer command word would push its own summary out of line.
  for (const CommandRow& c : kCommands)
    t += QStringLiteral("  %1 %2\n").arg(QLatin1String(c.word), -10).arg(QLatin1String(c.summary));
  t += QStringLiteral("  help [COMMAND]\n\nOptions, and the commands they apply to:\n");
  for (const Option& o : kOptions) {
    QStringList commands;
    // The bare "library" is left out, since its subcommands are listed one by one with the word
    // before them, such as "library records".
    for (const CommandRow* c : allCommands())
      if (o.applies & c->bit && c->bit != kLibrary) commands << fullWord(*c);
    // Only an option that has the full set of bits says "every command"; one that leaves out a
    // single command lists the others by name.
    const QString to = o.applies == kAll ? QStringLiteral("every command") : commands.join(QLatin1String(", "));
    t += optionLines(optionLabel(o), to);
  }
  return t + QStringLiteral("\nRun 'phylomet-cli COMMAND --help' for what a command's options do.\n\n");
}

QString commandHelp(const CommandRow& c) {
  // The first character of operands is 0 when there are none, and then no space is added after the
  // command's word.
  QString t = QStringLiteral("Usage: phylomet-cli %1%2 [OPTIONS]\n")
                  .arg(fullWord(c), *c.operands ? QLatin1Char(' ') + QLatin1String(c.operands) : QString());
  t += QLatin1String(c.about) + QLatin1Char('\n');
  // The same bits that parseCliOptions tests, so a command's help shows exactly the options it
  // accepts.
  for (const Option& o : kOptions)
    if (o.applies & c.bit) t += optionLines(optionLabel(o), QLatin1String(o.help));
  t += QLatin1Char('\n');
  if (c.notes) t += QLatin1String(c.notes) + QLatin1Char('\n');
  return t;
}

}  // namespace

// Command::None has no row, so it falls through to the program's help; a value with a row gets its
// own, the bare "library" included.
QString helpText(Command command) {
  for (const CommandRow* c : allCommands())
    if (c->command == command) return commandHelp(*c) + QLatin1String(kExitCodes);
  return programHelp() + QLatin1String(kExitCodes);
}

}  // namespace cli
