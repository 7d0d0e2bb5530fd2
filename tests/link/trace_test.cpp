// --trace lines: time, direction and the report's 65 bytes.
#include "link/trace.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The trace must add to an existing file, write both directions in full, and have each line on
// disk before it is closed.
TEST(Trace, AppendsOneFlushedLinePerReport) {
  QTemporaryDir dir;
  const QString path = dir.filePath("trace.txt");
  {
    // Seeds one line and closes the file at the end of the block. A trace that truncated on open
    // would leave 2 lines, not the 3 expected below.
    QFile pre(path);
    ASSERT_TRUE(pre.open(QIODevice::WriteOnly));
    pre.write("earlier\n");
  }
  ilink::Trace t;
  ASSERT_TRUE(t.open(path.toStdString()));
  // Bytes 3 to 63 stay zero. The marked first bytes and the 0xFF at index 64 show that the dump
  // starts at the report number and is not cut short.
  uint8_t report[65] = {0, 0x10, 0xAB};
  report[64] = 0xFF;
  t.out(report, 65);
  t.in(report, 65);
  // Read while the trace is still open: every line is already in the file.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "earlier");
  // Anchored at both ends: a number with exactly three decimals, the direction, then 65 lower-case
  // hex pairs, each after one space.
  const QRegularExpression re("^\\d+\\.\\d{3} (OUT|IN)( [0-9a-f]{2}){65}$");
  for (int i = 1; i < 3; ++i) EXPECT_TRUE(re.match(lines[i]).hasMatch()) << lines[i].toStdString();
  EXPECT_TRUE(lines[1].contains(" OUT 00 10 ab 00"));
  EXPECT_TRUE(lines[1].endsWith(" ff"));
  EXPECT_TRUE(lines[2].contains(" IN 00 10 ab"));
}

TEST(Trace, CannotOpenAFolder) {
  QTemporaryDir dir;
  ilink::Trace t;
  EXPECT_FALSE(t.open(dir.path().toStdString()));
}

// The last 200 exchanges stay in memory, trace file or not, oldest first.
TEST(RecentTrace, KeepsExactlyTheLastLinesInOrder) {
  // Counts on both sides of the limit, then one that passes it three times and ends 17 lines
  // further on.
  const int counts[] = {0,
                        1,
                        ilink::kRecentTraceLines - 1,
                        ilink::kRecentTraceLines,
                        ilink::kRecentTraceLines + 1,
                        3 * ilink::kRecentTraceLines + 17};
  for (int count : counts) {
    SCOPED_TRACE(count);
    // The store belongs to no Trace object, so lines from the previous count would remain without
    // this.
    ilink::clearRecentTrace();
    for (int i = 0; i < count; ++i) {
      // The index is split over bytes 1 and 2, high byte first, which makes each line
      // identifiable: exchange 258 prints as "01 02".
      uint8_t report[65] = {0, uint8_t(i >> 8), uint8_t(i), 0x5A};
      report[64] = 0xC3;
      ilink::keepRecentExchange(i % 2 ? "IN" : "OUT", report, sizeof report);
    }
    const QList<QByteArray> lines = ilink::recentTraceLines();
    const int kept = std::min(count, ilink::kRecentTraceLines);
    ASSERT_EQ(lines.size(), kept);
    for (int k = 0; k < kept; ++k) {
      // The oldest kept line is exchange count - kept. At one past the limit that is exchange 1,
      // so exchange 0 must be gone.
      const int i = count - kept + k;
      const QByteArray expected = QByteArray(i % 2 ? " IN" : " OUT") + QStringLiteral(" 00 %1 %2 5a")
                                                                           .arg(i >> 8, 2, 16, QLatin1Char('0'))
                                                                           .arg(i & 255, 2, 16, QLatin1Char('0'))
                                                                           .toLatin1();
      EXPECT_TRUE(lines[k].contains(expected)) << lines[k].toStdString() << " lacks" << expected.toStdString();
      EXPECT_TRUE(lines[k].endsWith(" c3")) << lines[k].toStdString();
    }
  }
}
