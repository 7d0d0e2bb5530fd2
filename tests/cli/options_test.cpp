// The command line: what each accepted form sets, and the wrong ones.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace {

using cli::Command;
using cli::parseCliOptions;

cli::CliOptions parse(QStringList args) {
  args.prepend(QStringLiteral("phylomet-cli"));
  return parseCliOptions(args);
}

TEST(CliOptions, AcceptedFormsSetTheirFields) {
  auto o = parse({"download", "--mode", "closed", "-o", "-", "--raw=r.bin", "--timeout", "0.25", "--force",
                  "--simulate=img.bin", "--trace=t.txt", "--sim-fault=cut-block:3"});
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

  // Options before the command, and decode's image anywhere.
  o = parse({"--mode=open", "decode", "--output", "x.csv", "img.bin"});
  EXPECT_EQ(o.error, QString());
  EXPECT_EQ(o.command, Command::Decode);
  EXPECT_EQ(o.image, "img.bin");
  EXPECT_EQ(o.output, "x.csv");
  EXPECT_DOUBLE_EQ(o.timeoutSeconds, 10);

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

}  // namespace
