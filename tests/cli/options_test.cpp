// The command line: what each accepted form sets, and the wrong ones.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using cli::Command;
using cli::parseCliOptions;

cli::CliOptions parse(QStringList args) {
  args.prepend(QStringLiteral("phylomet-cli"));
  return parseCliOptions(args);
}

TEST(CliOptions, AcceptedFormsSetTheirFields) {
  auto o = parse({"download", "--mode", "closed", "-o", "-", "--raw=r.bin", "--timeout", "0.25", "--force",
                  "--simulate=img.bin", "--trace=t.txt", "--sim-fault=cut-block:3", "--log=l.txt"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::Download);
  EXPECT_EQ(o.mode, download::PathMode::ClosedPath);
  EXPECT_EQ(o.output, "-");
  EXPECT_EQ(o.raw, "r.bin");
  EXPECT_DOUBLE_EQ(o.timeoutSeconds, 0.25);
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(o.simulate);
  EXPECT_EQ(o.simulateImage, "img.bin");
  EXPECT_EQ(o.traceFile, "t.txt");
  EXPECT_EQ(o.simFaults, QStringList{"cut-block:3"});
  EXPECT_EQ(o.logFile, "l.txt");

  // Options before the command, and decode's image anywhere.
  o = parse({"--mode=open", "decode", "--output", "x.csv", "img.bin"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::Decode);
  EXPECT_EQ(o.image, "img.bin");
  EXPECT_EQ(o.output, "x.csv");
  EXPECT_DOUBLE_EQ(o.timeoutSeconds, 10);

  // Names that are no UTF-8 keep their bytes.
  o = parseCliOptions(QList<QByteArray>{"phylomet-cli", "decode", "--log=\xff.log", "-o", "\xfe.csv", "\xfd.bin"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.logFile, "\xff.log");
  EXPECT_EQ(o.output, "\xfe.csv");
  EXPECT_EQ(o.image, "\xfd.bin");

  o = parse({"help", "monitor"});
  EXPECT_TRUE(o.help);
  EXPECT_EQ(o.command, Command::Monitor);
}

TEST(CliOptions, WrongFormsSayWhat) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_TRUE(parse(c.args).error.contains(QString::fromUtf8(c.error))) << parse(c.args).error.toStdString();
  }
}

// Each command's help describes the options it takes, each once, and no other.
TEST(CliOptions, EachCommandsHelpDescribesItsOwnOptionsOnce) {
  const struct {
    Command command;
    QStringList options;
  } cases[] = {
      {Command::List, {"--simulate", "--trace", "--sim-fault", "--log"}},
      {Command::Download,
       {"--mode", "-o, --output", "--raw", "--encoding", "--timeout", "--force", "-q, --quiet", "--simulate", "--trace",
        "--sim-fault", "--log"}},
      {Command::Decode, {"--mode", "-o, --output", "--encoding", "--force", "--log"}},
      {Command::Monitor, {"--csv", "--timeout", "--force", "--simulate", "--trace", "--sim-fault", "--log"}},
      {Command::Fit, {"--mode", "--model", "-o, --output", "--force", "--simulate", "--log"}},
  };
  const QRegularExpression described(QStringLiteral("^  ((-[a-z], )?--[a-z-]+)[ =\\[]"),
                                     QRegularExpression::MultilineOption);
  for (const auto& c : cases) {
    const QString help = cli::helpText(c.command);
    SCOPED_TRACE(help.toStdString());
    QStringList found;
    for (auto m = described.globalMatch(help); m.hasNext();) found << m.next().captured(1);
    QStringList expected = c.options;
    found.sort();
    expected.sort();
    EXPECT_EQ(found.join(" | ").toStdString(), expected.join(" | ").toStdString());
  }
}

}  // namespace
