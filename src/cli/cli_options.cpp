#include "cli/cli_options.h"

#include "common/shown_text.h"

#include <QStringDecoder>
#include <cmath>

namespace cli {
namespace {

enum Applies : unsigned {
  kList = 1u << 0,
  kDownload = 1u << 1,
  kDecode = 1u << 2,
  kMonitor = 1u << 3,
  kFit = 1u << 4,
  kInstrument = kList | kDownload | kMonitor,
  kAll = kInstrument | kDecode | kFit,
};

unsigned bitOf(Command c) {
  switch (c) {
    case Command::List: return kList;
    case Command::Download: return kDownload;
    case Command::Decode: return kDecode;
    case Command::Monitor: return kMonitor;
    case Command::Fit: return kFit;
    case Command::None: break;
  }
  return kAll;  // before the command: checked once it is known
}

struct OptionRule {
  const char* name;
  bool takesValue;
  unsigned applies;
};

const OptionRule kOptions[] = {
    {"--mode", true, kDownload | kDecode | kFit},
    {"--model", true, kFit},
    {"--encoding", true, kDownload | kDecode},
    {"--csv", true, kMonitor},
    {"-o", true, kDownload | kDecode | kFit},
    {"--output", true, kDownload | kDecode | kFit},
    {"--raw", true, kDownload},
    {"--timeout", true, kDownload | kMonitor},
    {"--force", false, kDownload | kDecode | kFit | kMonitor},
    {"--quiet", false, kDownload},
    {"-q", false, kDownload},
    {"--simulate", false, kInstrument | kFit},
    {"--trace", true, kInstrument},
    {"--sim-fault", true, kInstrument},
};

const OptionRule* findOption(const QString& name) {
  for (const OptionRule& o : kOptions)
    if (name == QLatin1String(o.name)) return &o;
  return nullptr;
}

Command commandNamed(const QString& word) {
  if (word == QLatin1String("list")) return Command::List;
  if (word == QLatin1String("download")) return Command::Download;
  if (word == QLatin1String("decode")) return Command::Decode;
  if (word == QLatin1String("monitor")) return Command::Monitor;
  if (word == QLatin1String("fit")) return Command::Fit;
  return Command::None;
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
  for (const auto& c : kCounted) {
    if (!fault.startsWith(c.prefix)) continue;
    bool ok = false;
    const int n = fault.mid(c.prefix.size()).toInt(&ok);
    return ok && n >= c.least;
  }
  return false;
}

// Applies one option with its value; returns an error text or nothing.
QString apply(CliOptions& o, const QString& name, const QByteArray& bytes) {
  const QString value = QString::fromLocal8Bit(bytes);
  if (name == QLatin1String("--mode")) {
    o.modeGiven = true;
    if (value == QLatin1String("open")) o.mode = download::PathMode::OpenPath;
    else if (value == QLatin1String("closed")) o.mode = download::PathMode::ClosedPath;
    else return QStringLiteral("--mode takes open or closed, not '%1'").arg(value);
  } else if (name == QLatin1String("--csv")) {
    if (value.isEmpty() || value == QLatin1String("-")) return QStringLiteral("--csv needs a file name");
    o.csvLog = bytes;
  } else if (name == QLatin1String("--encoding")) {
    if (value.compare(QLatin1String("gb2312"), Qt::CaseInsensitive) == 0) o.utf8 = false;
    else if (value.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
             value.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0) o.utf8 = true;
    else return QStringLiteral("--encoding takes gb2312 or utf-8, not '%1'").arg(value);
  } else if (name == QLatin1String("--model")) {
    if (value != QLatin1String("nrh") && value != QLatin1String("rh") && value != QLatin1String("exp"))
      return QStringLiteral("--model takes nrh, rh or exp, not '%1'").arg(value);
    o.model = value;
  } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
    if (value.isEmpty()) return QStringLiteral("%1 needs a file name (or - for standard output)").arg(name);
    o.output = bytes;
  } else if (name == QLatin1String("--raw")) {
    if (value.isEmpty() || value == QLatin1String("-")) return QStringLiteral("--raw needs a file name");
    o.raw = bytes;
  } else if (name == QLatin1String("--timeout")) {
    bool ok = false;
    const double s = value.toDouble(&ok);
    if (!ok || !std::isfinite(s) || s <= 0 || s > 86400)
      return QStringLiteral("--timeout takes seconds above 0, not '%1'").arg(value);
    o.timeoutSeconds = s;
  } else if (name == QLatin1String("--force")) {
    o.force = true;
  } else if (name == QLatin1String("--quiet") || name == QLatin1String("-q")) {
    o.quiet = true;
  } else if (name == QLatin1String("--simulate")) {
    o.simulate = true;
    o.simulateImage = bytes;
  } else if (name == QLatin1String("--trace")) {
    if (value.isEmpty()) return QStringLiteral("--trace= needs a file");
    o.traceFile = bytes;
  } else if (name == QLatin1String("--sim-fault")) {
    if (!knownFault(value)) return QStringLiteral("unknown --sim-fault '%1'").arg(value);
    o.simFaults << value;
  }
  return {};
}

}  // namespace

QString shownPath(const QByteArray& path) { return common::shownPath(path); }

CliOptions parseCliOptions(const QStringList& arguments) {
  QList<QByteArray> bytes;
  for (const QString& a : arguments) bytes << a.toLocal8Bit();
  return parseCliOptions(bytes);
}

CliOptions parseCliOptions(const QList<QByteArray>& arguments) {
  CliOptions o;
  QList<QByteArray> positional;
  QStringList used;  // options given, checked against the command at the end
  bool helpCommand = false;
  bool optionsEnded = false;
  for (int i = 1; i < arguments.size(); ++i) {
    const QByteArray& bytes = arguments[i];
    const QString a = QString::fromLocal8Bit(bytes);
    if (!optionsEnded && a == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
      o.help = true;
      continue;
    }
    if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
      if (o.command == Command::None && !helpCommand && positional.isEmpty()) {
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
      positional << bytes;
      continue;
    }
    const qsizetype eq = a.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? a : a.left(eq);
    const OptionRule* rule = findOption(name);
    if (!rule) {
      o.error = QStringLiteral("unknown option '%1'").arg(name);
      return o;
    }
    QByteArray value;
    if (eq >= 0) {
      // --simulate=IMAGE is the one option whose value is optional.
      if (!rule->takesValue && name != QLatin1String("--simulate")) {
        o.error = QStringLiteral("%1 takes no value").arg(name);
        return o;
      }
      value = bytes.mid(bytes.indexOf('=') + 1);
      if (name == QLatin1String("--simulate") && value.isEmpty()) {
        o.error = QStringLiteral("--simulate= needs an image file");
        return o;
      }
    } else if (rule->takesValue) {
      // --trace and --sim-fault are written with '=' as in the window's command line.
      if (name == QLatin1String("--trace") || name == QLatin1String("--sim-fault")) {
        o.error = QStringLiteral("%1 needs a value, joined to it with '=': %1=%2")
                      .arg(name, name == QLatin1String("--trace") ? QStringLiteral("FILE") : QStringLiteral("FAULT"));
        return o;
      }
      if (i + 1 >= arguments.size()) {
        o.error = QStringLiteral("%1 needs a value").arg(name);
        return o;
      }
      value = arguments[++i];
    }
    used << name;
    o.error = apply(o, name, value);
    if (!o.error.isEmpty()) return o;
  }

  if (helpCommand) {
    // help COMMAND: the command's help.
    if (!positional.isEmpty()) {
      const QByteArray word = positional.takeFirst();
      o.command = commandNamed(QString::fromLocal8Bit(word));
      if (o.command == Command::None) o.error = QStringLiteral("unknown command '%1'").arg(shownPath(word));
    }
    if (!positional.isEmpty()) o.error = QStringLiteral("help takes one command");
    return o;
  }
  if (o.help) return o;
  if (o.command == Command::None) {
    o.error = QStringLiteral("no command given");
    return o;
  }
  for (const QString& name : used) {
    if (!(findOption(name)->applies & bitOf(o.command))) {
      o.error = QStringLiteral("option %1 does not apply to this command").arg(name);
      return o;
    }
  }
  if (o.command == Command::Decode) {
    if (positional.size() != 1) {
      o.error = QStringLiteral("decode takes one raw image file or CSV table");
      return o;
    }
    o.image = positional.first();
  } else if (o.command == Command::Fit) {
    if (positional.size() + (o.simulate ? 1 : 0) != 1) {
      o.error = QStringLiteral("fit takes one file (a raw image or a CSV table), or --simulate");
      return o;
    }
    if (!o.simulateImage.isEmpty()) {
      o.error = QStringLiteral("fit takes --simulate without an image; give the image as FILE");
      return o;
    }
    if (!o.simulate) o.image = positional.first();
  } else if (!positional.isEmpty()) {
    o.error = QStringLiteral("unexpected argument '%1'").arg(shownPath(positional.first()));
  }
  return o;
}

namespace {

const char kExitCodes[] =
    "Exit codes:\n"
    "  0  done\n"
    "  1  wrong usage, or an input file that cannot be read or holds no record\n"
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
    "(input, -o, --raw, --trace).\n"
    "-- ends the options: a file name after it may begin with '-'.\n"
    "On a terminal, control bytes in names and paths are shown as \\xNN; files and\n"
    "pipes get the exact bytes. Numbers in files have the decimal separator of the\n"
    "regional settings when it is '.' or ',', else '.'.\n";

const char kSimOptions[] =
    "  --simulate          use the simulated instrument and its sample memory\n"
    "  --simulate=IMAGE    use the simulated instrument holding the raw memory image IMAGE\n"
    "                      (a regular file of at most 16 MiB)\n"
    "  --trace=FILE        append every report exchanged with the instrument to FILE\n"
    "                      (written with '=': --trace=FILE)\n"
    "  --sim-fault=FAULT   make the simulated instrument misbehave (for tests): stall (no answer\n"
    "                      to the next command), cut-block:N (N packets of the next block, then\n"
    "                      silence), elsewhere (not on its warm-up screen), no-permission,\n"
    "                      unplug-after:N (unplugged after N reports), slow:MS (every report\n"
    "                      MS milliseconds late), poll-clock (its clock moves 0.5 s per\n"
    "                      command received, not in real time)\n";

}  // namespace

QString helpText(Command command) {
  QString t;
  switch (command) {
    case Command::None:
      t = QStringLiteral(
          "Usage: phylomet-cli COMMAND [OPTIONS]\n"
          "The photosynthesis instrument's data without a window.\n\n"
          "Commands:\n"
          "  list       the attached instruments (path, serial)\n"
          "  download   the instrument's stored measurements as a CSV table\n"
          "  decode     the CSV table of a raw image kept with download --raw\n"
          "  monitor    online work: one line per status frame until Ctrl-C\n"
          "  fit        light-response curves fitted to the records of a file\n"
          "  help [COMMAND]\n\n"
          "Run 'phylomet-cli COMMAND --help' for a command's options.\n\n");
      break;
    case Command::List:
      t = QStringLiteral(
          "Usage: phylomet-cli list [--simulate[=IMAGE]]\n"
          "Prints one line per attached instrument: its device path and serial number.\n"
          "Exits with 2 when none is attached or one cannot be opened.\n\n");
      t += QLatin1String(kSimOptions) + QLatin1Char('\n');
      break;
    case Command::Download:
      t = QStringLiteral(
          "Usage: phylomet-cli download [--mode open|closed] [-o FILE.csv|-] [--raw FILE.bin]\n"
          "                             [--encoding gb2312|utf-8] [--timeout SECONDS] [--force] [--quiet]\n"
          "Downloads the instrument's stored measurements and writes the open-path or\n"
          "closed-path table as CSV, the same bytes as the window's save (GB2312).\n\n"
          "  --mode open|closed  which table (open by default)\n"
          "  -o, --output FILE   the CSV file; - writes to standard output; by default\n"
          "                      GH_O_yyyyMMdd.csv or GH_C_yyyyMMdd.csv in the current folder\n"
          "  --raw FILE          also keep the downloaded bytes as they came (for decode):\n"
          "                      what the window's File > Save raw data writes\n"
          "  --encoding ENC      gb2312 (default, the window's save) or utf-8 (with a\n"
          "                      byte-order mark, for spreadsheets and R or pandas)\n"
          "  --timeout SECONDS   how long to wait for the instrument's next report (10)\n"
          "  --force             replace existing output files\n"
          "  -q, --quiet         no messages or progress bar, only errors\n");
      t += QLatin1String(kSimOptions) +
           QStringLiteral("\nCtrl-C (or a kill) during the download ends it with 128 + the signal's number\n"
                          "(130 for Ctrl-C) and writes nothing.\n\n");
      break;
    case Command::Decode:
      t = QStringLiteral(
          "Usage: phylomet-cli decode FILE [--mode open|closed] [-o FILE.csv|-] [--encoding gb2312|utf-8]\n"
          "                           [--force]\n"
          "Writes the table of a raw image kept with download --raw, without the instrument:\n"
          "the same CSV as the download that kept it. FILE is a regular file of at most\n"
          "16 MiB; one that holds no record is refused. FILE may also be a CSV table of this\n"
          "program or of the instrument's earlier program: its header gives the mode, so a\n"
          "table converts between encodings. A file named .csv is always read as a table;\n"
          "another is an image when a record is found from its first byte. Lines of a table\n"
          "that cannot be read are named and left out (exit 5); a value that is no finite\n"
          "number (NAN, INF, too large) is named and read as no value. Text that GB2312\n"
          "cannot hold is written as '?' in a gb2312 file, and each such cell is named.\n\n"
          "  --mode open|closed  which table (open by default; for a CSV, it must agree)\n"
          "  --encoding ENC      gb2312 (default) or utf-8 (with a byte-order mark)\n"
          "  -o, --output FILE   the CSV file; - writes to standard output; by default\n"
          "                      GH_O_yyyyMMdd.csv (open path) or GH_C_yyyyMMdd.csv (closed\n"
          "                      path: --mode or a CSV's header) in the current folder\n"
          "  --force             replace an existing output file\n\n");
      break;
    case Command::Fit:
      t = QStringLiteral(
          "Usage: phylomet-cli fit FILE|--simulate [--mode open|closed] [--model nrh|rh|exp]\n"
          "                        [-o OUT.csv|-] [--force]\n"
          "Fits a light-response curve (net photosynthesis Pn against PAR) to each curve of\n"
          "FILE: a raw image (.bin, at most 16 MiB) or a CSV table of this program or the\n"
          "instrument's earlier program. A curve is the records of one file name in one mode.\n"
          "--simulate fits the simulated instrument's sample memory.\n\n"
          "  --mode open|closed  which table (open by default)\n"
          "  --model MODEL       nrh non-rectangular hyperbola (default), rh rectangular\n"
          "                      hyperbola, exp exponential\n"
          "  -o, --output FILE   the fit table (UTF-8 CSV); standard output by default\n"
          "  --force             replace an existing output file\n\n"
          "Columns: name,mode,model,n,Amax,Amax_se,phi,phi_se,theta,theta_se,Rd,Rd_se,\n"
          "LCP,LSP,Ik,R2,RSE,status (ok, too few points, too few PAR levels, no convergence,\n"
          "theta at bound).\n"
          "Ctrl-C or a kill ends the fit at once and writes nothing.\n\n");
      break;
    case Command::Monitor:
      t = QStringLiteral(
          "Usage: phylomet-cli monitor [--csv FILE [--force]] [--timeout SECONDS]\n"
          "Online work: starts it on the instrument (which must show its warm-up screen) and\n"
          "prints one line per status frame with the stage and its values. Ctrl-C sends the\n"
          "stop command and exits with 0, its normal end; a kill (SIGTERM) or a logout\n"
          "(SIGHUP) sends it too and exits with 128 + the signal's number (143, 129).\n\n"
          "  --csv FILE          also write every frame as a CSV row (UTF-8 with a byte-order\n"
          "                      mark; the columns of the chart window's saved log), each row\n"
          "                      written whole as it comes; an existing file needs --force and\n"
          "                      is replaced only once the instrument sends its first frame\n"
          "  --force             replace an existing --csv file\n"
          "  --timeout SECONDS   how long to wait for the next status frame (10)\n");
      t += QLatin1String(kSimOptions) + QLatin1Char('\n');
      break;
  }
  return t + QLatin1String(kExitCodes);
}

}  // namespace cli
