// The command line: what each accepted form sets, and the wrong ones.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

namespace {

using cli::Command;
using cli::parseCliOptions;

// Tests the command-line parser alone, without starting the program: arguments go in, and a
// CliOptions comes back whose error is empty when they were accepted. parse() puts the program's
// name in front, because the parser expects a full argument list. Most cases pass text, but names
// that are not UTF-8 go directly to the overload that takes bytes. Accepted forms are checked
// field by field, wrong ones by a fragment of their message, and the help texts by the options
// they describe.
cli::CliOptions parse(QStringList args) {
  args.prepend(QStringLiteral("phylomet-cli"));
  return parseCliOptions(args);
}

TEST(CliOptions, AcceptedFormsSetTheirFields) {
  // Mixes both ways to give a value, as the next word (--mode closed) and joined with '='
  // (--raw=r.bin).
  auto o = parse({"download", "--mode", "closed", "-o", "-", "--raw=r.bin", "--timeout", "0.25", "--force",
                  "--simulate=img.bin", "--trace=t.txt", "--sim-fault=cut-block:3", "--log=l.txt"});
  // Checked before the fields in each block: an unexpected error is then reported by its own text,
  // next to the fields it upset.
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::Download);
  EXPECT_EQ(o.mode, download::PathMode::ClosedPath);
  // A lone dash is accepted as the output's value and not taken for an option; --raw refuses it.
  EXPECT_EQ(o.output, "-");
  EXPECT_EQ(o.raw, "r.bin");
  EXPECT_DOUBLE_EQ(o.timeoutSeconds, 0.25);
  EXPECT_TRUE(o.force);
  // --simulate=img.bin sets two fields, the switch and the image; the switch can also be given
  // without a file.
  EXPECT_TRUE(o.simulate);
  EXPECT_EQ(o.simulateImage, "img.bin");
  EXPECT_EQ(o.traceFile, "t.txt");
  // Faults are kept as a list, with the number after the colon still part of the text.
  EXPECT_EQ(o.simFaults, QStringList{"cut-block:3"});
  EXPECT_EQ(o.logFile, "l.txt");

  // Options before the command, and decode's image anywhere.
  o = parse({"--mode=open", "decode", "--output", "x.csv", "img.bin"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::Decode);
  EXPECT_EQ(o.image, "img.bin");
  EXPECT_EQ(o.output, "x.csv");
  // The default of 10 seconds applies, as this command line gives no --timeout.
  EXPECT_DOUBLE_EQ(o.timeoutSeconds, 10);

  // Names that are no UTF-8 keep their bytes.
  o = parseCliOptions(QList<QByteArray>{"phylomet-cli", "decode", "--log=\xff.log", "-o", "\xfe.csv", "\xfd.bin"});
  // The bytes ff, fe and fd never occur in UTF-8, so a trip through QString would replace them and
  // the program would open a file of another name.
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.logFile, "\xff.log");
  EXPECT_EQ(o.output, "\xfe.csv");
  EXPECT_EQ(o.image, "\xfd.bin");

  o = parse({"help", "monitor"});
  // The word after help becomes the command, and help is only a flag beside it, so the caller
  // knows whose text to show.
  EXPECT_TRUE(o.help);
  EXPECT_EQ(o.command, Command::Monitor);
}

TEST(CliOptions, TheLibraryOptionsAndSubcommandsSetTheirFields) {
  // Gives every filter at once, to show that they do not exclude each other. --new is accepted
  // here only because --import is there too.
  auto o = parse({"library", "records", "--from", "2024-06-18", "--to", "2024-06-19", "--name", "Leaf", "--mode",
                  "closed", "--import", "12", "--new", "-o", "r.csv", "--encoding", "utf-8", "--library=/x/l.sqlite"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::LibraryRecords);
  // The instrument's time, kept as UTC; a bare --to is its day's last second.
  EXPECT_EQ(o.from, QDateTime(QDate(2024, 6, 18), QTime(0, 0, 0), Qt::UTC));
  // The bare date stretches to 23:59:59, so the range includes all of 19 June; --from starts its
  // day at 00:00:00.
  EXPECT_EQ(o.to, QDateTime(QDate(2024, 6, 19), QTime(23, 59, 59), Qt::UTC));
  EXPECT_EQ(o.name, "Leaf");
  EXPECT_EQ(o.mode, download::PathMode::ClosedPath);
  EXPECT_EQ(o.importId, 12);
  EXPECT_TRUE(o.onlyNew);
  EXPECT_EQ(o.output, "r.csv");
  EXPECT_TRUE(o.utf8);
  EXPECT_EQ(o.libraryFile, "/x/l.sqlite");
  // A named library leaves noLibrary unset; giving both options is an error.
  EXPECT_FALSE(o.noLibrary);

  o = parse({"library", "records", "--from=2024-06-18T09:13:40", "--to", "2024-06-18T14:40:00"});
  EXPECT_EQ(o.error, QString());
  // With a time of day the value is taken to the second, and --to is not stretched to the end of
  // its day.
  EXPECT_EQ(o.from, QDateTime(QDate(2024, 6, 18), QTime(9, 13, 40), Qt::UTC));
  EXPECT_EQ(o.to, QDateTime(QDate(2024, 6, 18), QTime(14, 40, 0), Qt::UTC));
  // Without --mode the open path is chosen.
  EXPECT_EQ(o.mode, download::PathMode::OpenPath);
  EXPECT_FALSE(o.from.isNull() || o.to.isNull());

  // A bare -- ends the options. Without it -b.csv would be read as an option instead of a file
  // name.
  o = parse({"library", "import", "a.bin", "--", "-b.csv"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::LibraryImport);
  EXPECT_EQ(o.files, (QList<QByteArray>{"a.bin", "-b.csv"}));

  o = parse({"--library=l.sqlite", "library", "raw", "7", "-o", "r.bin"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::LibraryRaw);
  // For raw the plain argument is a number and goes to importId, unlike import and backup, whose
  // arguments go to files.
  EXPECT_EQ(o.importId, 7);
  EXPECT_EQ(o.output, "r.bin");

  o = parse({"library", "backup", "copy.sqlite", "--force"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::LibraryBackup);
  // The target of the copy is held in files, since backup takes it as a plain argument and not
  // through -o.
  EXPECT_EQ(o.files, QList<QByteArray>{"copy.sqlite"});

  o = parse({"download", "--no-library"});
  EXPECT_EQ(o.error, QString());
  EXPECT_TRUE(o.noLibrary);

  // Both ways to ask for help must give the same result. "library -h" needs no subcommand, though
  // plain "library" is an error without one.
  const struct {
    QStringList args;
    Command command;
  } helps[] = {{{"help", "library"}, Command::Library},
               {{"help", "library", "check"}, Command::LibraryCheck},
               {{"library", "list", "--help"}, Command::LibraryList},
               {{"library", "-h"}, Command::Library}};
  for (const auto& h : helps) {
    o = parse(h.args);
    EXPECT_EQ(o.error, QString());
    EXPECT_TRUE(o.help);
    EXPECT_EQ(o.command, h.command) << h.args.join(' ').toStdString();
  }
}

TEST(CliOptions, WrongFormsSayWhat) {
  // Each error is only a part of the expected message, so some cases give just its start. Several
  // values are chosen because a loose check would take them: "inf" converts to a number,
  // 2024-02-30 has the right shape but is no day, 24:00:00 would slide into the next day, and
  // 2024-6-18 lacks a digit. In "--timeout -1" the -1 must be read as the value and refused as
  // such, not reported as an unknown option.
  const struct {
    QStringList args;
    const char* error;
  } cases[] = {
      {{}, "no command given"},
      {{"fetch"}, "unknown command 'fetch'"},
      {{"download", "--colour"}, "unknown option '--colour'"},
      {{"download", "-o"}, "-o needs a value"},
      {{"download", "-o", ""}, "-o needs a file name"},
      {{"download", "--timeout", "0"}, "--timeout takes seconds above 0"},
      {{"download", "--timeout", "-1"}, "--timeout takes seconds above 0"},
      {{"download", "--timeout", "ten"}, "--timeout takes seconds above 0"},
      {{"download", "--timeout", "inf"}, "--timeout takes seconds above 0"},
      {{"download", "--mode", "both"}, "--mode takes open or closed"},
      {{"download", "--raw", "-"}, "--raw needs a file name"},
      {{"download", "--force=yes"}, "--force takes no value"},
      {{"download", "--simulate="}, "--simulate= needs an image file"},
      {{"download", "--trace", "t.txt"}, "--trace needs a value"},
      {{"monitor", "--log", "l.txt"}, "--log needs a value, joined to it with '=': --log=FILE"},
      {{"decode", "a.bin", "--log="}, "--log= needs a file"},
      {{"download", "--sim-fault=melt"}, "unknown --sim-fault 'melt'"},
      {{"download", "--sim-fault=cut-block:x"}, "unknown --sim-fault"},
      {{"download", "extra"}, "unexpected argument 'extra'"},
      {{"decode"}, "decode takes one raw image file"},
      {{"decode", "a.bin", "b.bin"}, "decode takes one raw image file"},
      {{"decode", "a.bin", "--simulate"}, "--simulate does not apply"},
      {{"decode", "a.bin", "--timeout", "3"}, "--timeout does not apply"},
      {{"list", "-o", "x.csv"}, "-o does not apply"},
      {{"monitor", "--mode", "open"}, "--mode does not apply"},
      {{"library"}, "library needs a subcommand"},
      {{"library", "frob"}, "unknown library subcommand 'frob'"},
      {{"help", "library", "frob"}, "unknown library subcommand 'frob'"},
      {{"library", "records", "--from", "2024-02-30"}, "--from takes a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS"},
      {{"library", "records", "--to", "2024-06-18 10:00:00"}, "--to takes a date"},
      {{"library", "records", "--to", "2024-06-18T24:00:00"}, "--to takes a date"},
      {{"library", "records", "--from", "18.06.2024"}, "--from takes a date"},
      {{"library", "records", "--from", "2024-6-18"}, "--from takes a date"},
      {{"library", "records", "--from", "2024-06-19", "--to", "2024-06-18"}, "--from is after --to"},
      {{"library", "records", "--import", "0"}, "--import takes an import's number (see library list), not '0'"},
      {{"library", "records", "--import", "-3"}, "--import takes an import's number"},
      {{"library", "records", "--import", "x"}, "--import takes an import's number"},
      {{"library", "records", "--new"}, "--new needs --import N"},
      {{"library", "records", "--mode", "both"}, "--mode takes open or closed"},
      {{"library", "records", "--encoding", "latin1"}, "--encoding takes gb2312 or utf-8"},
      {{"library", "records", "extra"}, "unexpected argument 'extra'"},
      {{"library", "raw", "-o", "x.bin"}, "library raw takes an import's number and -o FILE"},
      {{"library", "raw", "3"}, "library raw takes an import's number and -o FILE"},
      {{"library", "raw", "three", "-o", "x.bin"},
       "library raw takes an import's number (see library list), not 'three'"},
      {{"library", "import"}, "library import takes one or more files"},
      {{"library", "backup"}, "library backup takes one file"},
      {{"library", "backup", "a", "b"}, "library backup takes one file"},
      {{"library", "check", "extra"}, "unexpected argument 'extra'"},
      {{"library", "list", "-o", "x"}, "-o does not apply"},
      {{"library", "list", "--no-library"}, "--no-library does not apply"},
      {{"library", "import", "a.bin", "--mode", "open"}, "--mode does not apply"},
      {{"decode", "a.bin", "--from", "2024-06-18"}, "--from does not apply"},
      {{"download", "--library=l.sqlite", "--no-library"}, "--library= and --no-library exclude each other"},
      {{"download", "--library="}, "--library= needs a file"},
      {{"download", "--library", "l.sqlite"}, "--library needs a value, joined to it with '=': --library=FILE"},
      {{"download", "--no-library=yes"}, "--no-library takes no value"},
  };
  // Each command line is parsed again for the failure text, so a failing case shows the message
  // that really came.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_TRUE(parse(c.args).error.contains(QString::fromUtf8(c.error))) << parse(c.args).error.toStdString();
  }
  // The library takes its name as text: bytes that are none would name another file.
  const auto o = parseCliOptions(QList<QByteArray>{"phylomet-cli", "download", "--library=\xff.sqlite"});
  // The first test lets such bytes through in log, output and image names; only the library's and
  // the backup's name must be valid text.
  EXPECT_TRUE(o.error.contains("the library's name must be text")) << o.error.toStdString();
  const auto b = parseCliOptions(QList<QByteArray>{"phylomet-cli", "library", "backup", "\xff.sqlite"});
  EXPECT_TRUE(b.error.contains("the backup's name must be text")) << b.error.toStdString();
}

// Each command's help describes the options it takes, each once, and no other.
TEST(CliOptions, EachCommandsHelpDescribesItsOwnOptionsOnce) {
  // A new command or option needs its entry here as well, since the lists are compared in full: a
  // missing option fails just as a surplus one does.
  const struct {
    Command command;
    QStringList options;
  } cases[] = {
      {Command::List, {"--simulate", "--trace", "--sim-fault", "--log", "--library", "--no-library"}},
      {Command::Download,
       {"--mode", "-o, --output", "--raw", "--encoding", "--format", "--timeout", "--force", "-q, --quiet",
        "--simulate", "--trace", "--sim-fault", "--log", "--library", "--no-library"}},
      {Command::Decode,
       {"--mode", "-o, --output", "--encoding", "--format", "--force", "--log", "--library", "--no-library"}},
      {Command::Monitor,
       {"--csv", "--timeout", "--force", "--simulate", "--trace", "--sim-fault", "--log", "--library", "--no-library"}},
      {Command::Fit,
       {"--mode", "--model", "--group", "--ci", "-o, --output", "--format", "--force", "--simulate", "--log",
        "--library", "--no-library"}},
      {Command::Library, {"--log", "--library"}},
      {Command::LibraryList, {"--log", "--library"}},
      {Command::LibraryRecords,
       {"--mode", "-o, --output", "--encoding", "--format", "--force", "--from", "--to", "--name", "--import", "--new",
        "--log", "--library"}},
      {Command::LibraryImport, {"--log", "--library"}},
      {Command::LibraryRaw, {"-o, --output", "--force", "--log", "--library"}},
      {Command::LibraryBackup, {"--force", "--log", "--library"}},
      {Command::LibraryCheck, {"--log", "--library"}},
  };
  // Finds lines that begin with exactly two spaces and an option, followed by a space, '=' or '['.
  // A line starting "  -o, --output FILE" gives "-o, --output"; deeper-indented continuation lines
  // and options named within a sentence do not match.
  const QRegularExpression described(QStringLiteral("^  ((-[a-z], )?--[a-z-]+)[ =\\[]"),
                                     QRegularExpression::MultilineOption);
  for (const auto& c : cases) {
    const QString help = cli::helpText(c.command);
    SCOPED_TRACE(help.toStdString());
    QStringList found;
    // Duplicates stay in the list, so an option described twice makes it longer than the expected
    // one.
    for (auto m = described.globalMatch(help); m.hasNext();) found << m.next().captured(1);
    QStringList expected = c.options;
    // Both sides are sorted because the order of the help text is not under test.
    found.sort();
    expected.sort();
    // Joined into one string each, so a failure prints the two lists side by side.
    EXPECT_EQ(found.join(" | ").toStdString(), expected.join(" | ").toStdString());
  }
}

}  // namespace
