// --trace lines: time, direction and the report's 65 bytes.
#include "link/trace.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Trace, AppendsOneFlushedLinePerReport) {
  QTemporaryDir dir;
  const QString path = dir.filePath("trace.txt");
  {
    QFile pre(path);
    ASSERT_TRUE(pre.open(QIODevice::WriteOnly));
    pre.write("earlier\n");
  }
  ilink::Trace t;
  ASSERT_TRUE(t.open(path.toStdString()));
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
