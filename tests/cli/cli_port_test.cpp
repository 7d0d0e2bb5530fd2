// The CLI's window: the progress bar on a terminal (drawn seldom, clamped,
// out of the way of message lines) and nothing of it elsewhere.
#include "cli/cli_port.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

QByteArray contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  QByteArray out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, qsizetype(n));
  return out;
}

TEST(CliPort, TheBarMovesByTenthsOfAPercentClampsAndMakesWayForMessages) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    cli::CliPort port(f);
    port.setDrawProgress(true);
    // The window's bar: the record count as maximum, packets as position,
    // which may run past it.
    port.setProgressRange(0, 100000);
    for (int64_t p = 1; p <= 131136; ++p) port.setProgress(p);
    port.appendMessage(QStringLiteral("数据传输完成。"));
  }
  const QByteArray out = contents(f);
  std::fclose(f);
  // 0.0% to 100.0%, the clearing before the message, the bar again after it.
  EXPECT_EQ(out.count('\r'), 1001 + 1 + 1) << "one draw per tenth of a percent";
  EXPECT_TRUE(out.contains("[########################################] 100.0%"));
  EXPECT_FALSE(out.contains("100.1%"));
  EXPECT_TRUE(out.contains("\r\033[K数据传输完成。\n\r[")) << "the line clears the bar, which comes back below it";
  EXPECT_TRUE(out.endsWith("100.0%\n")) << "the bar's line is ended";
}

TEST(CliPort, NoBarWhenNotDrawingOrQuiet) {
  for (bool quiet : {false, true}) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
      cli::CliPort port(f);  // a file, not a terminal
      if (quiet) {
        port.setDrawProgress(true);
        port.setEcho(false);
      }
      port.setProgressRange(0, 0);  // a count of zero still makes a sane range
      port.setProgress(1);
      EXPECT_EQ(port.progressMaximum(), 1);
      port.replaceMessage(QStringLiteral("仪器内部光合数据个数:1"));
      port.error(QStringLiteral("failed"));
    }
    const QByteArray out = contents(f);
    std::fclose(f);
    EXPECT_EQ(out, quiet ? QByteArray("phylomet-cli: failed\n")
                         : QByteArray("仪器内部光合数据个数:1\nphylomet-cli: failed\n"));
  }
}

}  // namespace
