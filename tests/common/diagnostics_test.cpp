// The diagnostic log: off unless asked for; with --log=FILE every phylomet.*
// line time-stamped and appended, other messages left alone; a file it cannot
// use refused with the reason; a write that fails costs a line, nothing more.
#include "common/diagnostics.h"
#include "common/log_categories.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct LogFile : ::testing::Test {
  QTemporaryDir dir;
  QByteArray at(const char* name) const { return QFile::encodeName(dir.filePath(QLatin1String(name))); }
  static QList<QByteArray> lines(const QByteArray& path) {
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly)) return {"<missing>"};
    QList<QByteArray> l = f.readAll().split('\n');
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
  }
};

// Runs first in a process of its own (CTest runs every case alone): nothing asked for yet.
TEST_F(LogFile, OffUntilTheRulesOrTheLogTurnItOn) {
  const QLoggingCategory* all[] = {&common::lcLink(),   &common::lcHid(),   &common::lcDownload(),
                                   &common::lcOnline(), &common::lcFiles(), &common::lcSim()};
  for (const QLoggingCategory* c : all) {
    SCOPED_TRACE(c->categoryName());
    EXPECT_FALSE(c->isDebugEnabled());
    EXPECT_TRUE(c->isWarningEnabled());
  }
  QLoggingCategory::setFilterRules(QStringLiteral("phylomet.*.debug=true"));
  for (const QLoggingCategory* c : all) EXPECT_TRUE(c->isDebugEnabled()) << c->categoryName();
  QLoggingCategory::setFilterRules(QString());
  EXPECT_FALSE(common::lcHid().isDebugEnabled());
}

TEST_F(LogFile, EveryPhylometLineTimeStampedAndAppended) {
  const QByteArray path = at("phylomet.log");
  {
    QFile f(QFile::decodeName(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an earlier run\n");
  }
  ASSERT_FALSE(common::logToFile(path));
  EXPECT_TRUE(common::lcHid().isDebugEnabled());
  qCDebug(common::lcHid) << "open retried";
  std::thread([] { qCDebug(common::lcLink) << "reader ended\nfor good"; }).join();
  const QLoggingCategory other("other.category");
  qCDebug(other) << "not ours";

  const QList<QByteArray> l = lines(path);
  ASSERT_EQ(l.size(), 3) << l.join('|').toStdString();
  EXPECT_EQ(l[0], "an earlier run");
  const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "));
  EXPECT_TRUE(stamp.match(QString::fromUtf8(l[1])).hasMatch()) << l[1].toStdString();
  EXPECT_TRUE(l[1].endsWith(" phylomet.hid: open retried")) << l[1].toStdString();
  EXPECT_TRUE(l[2].endsWith(" phylomet.link: reader ended\\nfor good")) << l[2].toStdString();
}

TEST_F(LogFile, AFileItCannotUseIsRefusedAndTheLogStaysAsItWas) {
  const QByteArray kept = at("kept.log");
  ASSERT_FALSE(common::logToFile(kept));
  const QByteArray fifo = at("fifo");
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const struct {
    const char* what;
    QByteArray path;
    int err;
  } cases[] = {
      {"a folder", QFile::encodeName(dir.path()), EISDIR},
      {"in a missing folder", at("missing/x.log"), ENOENT},
      {"a FIFO nobody reads", fifo, ENXIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const common::Failure e = common::logToFile(c.path);
    EXPECT_EQ(e.fault, common::Fault::Open);
    EXPECT_EQ(e.err, c.err);
  }
  qCDebug(common::lcFiles) << "still here";
  const QList<QByteArray> l = lines(kept);
  ASSERT_EQ(l.size(), 1);
  EXPECT_TRUE(l[0].endsWith("phylomet.files: still here"));
}

TEST_F(LogFile, AWriteThatFailsCostsTheLineAndNothingMore) {
  // A full disk: the line is lost, the caller's errno is not.
  ASSERT_FALSE(common::logToFile("/dev/full"));
  errno = EDOM;
  qCDebug(common::lcDownload) << "lost";
  EXPECT_EQ(errno, EDOM);

  // A FIFO nobody empties: lines are dropped, never waited for.
  const QByteArray fifo = at("fifo");
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_FALSE(common::logToFile(fifo));
  const QString longLine(200, QLatin1Char('x'));
  for (int i = 0; i < 2000; ++i) qCDebug(common::lcSim) << longLine;
  char first[9] = {};
  ASSERT_EQ(::read(reader, first, 8), 8);
  EXPECT_TRUE(QByteArray(first).startsWith("20"));

  // The reader gone: no SIGPIPE ends the program.
  ::close(reader);
  qCDebug(common::lcOnline) << "after the reader left";
  SUCCEED();
}

// What reached the handler before the program's: standard error's lines.
QStringList gShown;
void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  gShown << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

// The last 500 phylomet.* lines stay in memory, oldest first, the debug lines
// included though the rules leave them off.
TEST(RecentLog, KeepsExactlyTheLastLinesInOrder) {
  qInstallMessageHandler(capture);
  common::keepRecentLog();
  const int counts[] = {0,
                        1,
                        common::kRecentLogLines - 1,
                        common::kRecentLogLines,
                        common::kRecentLogLines + 1,
                        2 * common::kRecentLogLines + 33};
  for (int count : counts) {
    SCOPED_TRACE(count);
    common::clearRecentLog();
    for (int i = 0; i < count; ++i) qCDebug(common::lcHid).noquote() << "line" << i;
    const QList<QByteArray> lines = common::recentLogLines();
    const int kept = std::min(count, common::kRecentLogLines);
    ASSERT_EQ(lines.size(), kept);
    for (int k = 0; k < kept; ++k)
      ASSERT_TRUE(lines[k].endsWith(" phylomet.hid: line " + QByteArray::number(count - kept + k)))
          << lines[k].toStdString();
  }
  EXPECT_TRUE(gShown.isEmpty()) << gShown.join(u'|').toStdString();
}

// Keeping the lines changes nothing on standard error: it shows what the
// rules let through, and with a log file the debug lines go only there.
TEST_F(LogFile, StandardErrorShowsWhatItShowedBefore) {
  qInstallMessageHandler(capture);
  common::keepRecentLog();
  static const QLoggingCategory other("other.category");
  enum Level { Debug, Warning };
  const struct {
    const char* rules;
    bool logFile;  // from this case on
    const QLoggingCategory& category;
    Level level;
    bool shown;
    bool kept;
  } cases[] = {
      {"", false, common::lcHid(), Debug, false, true},
      {"", false, common::lcHid(), Warning, true, true},
      {"phylomet.hid.debug=true", false, common::lcHid(), Debug, true, true},
      {"phylomet.hid.debug=true", false, common::lcLink(), Debug, false, true},
      {"phylomet.*.warning=false", false, common::lcFiles(), Warning, false, true},
      {"", false, other, Debug, true, false},
      {"other.category.debug=false", false, other, Debug, false, false},
      {"phylomet.hid.debug=true", true, common::lcHid(), Debug, false, true},
      {"", true, common::lcHid(), Warning, true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString message = QStringLiteral("case %1").arg(++n);
    SCOPED_TRACE(message.toStdString());
    if (c.logFile) {
      ASSERT_FALSE(common::logToFile(at("kept.log")));
    }
    QLoggingCategory::setFilterRules(QString::fromLatin1(c.rules));
    gShown.clear();
    common::clearRecentLog();
    if (c.level == Debug) qCDebug(c.category).noquote() << message;
    else qCWarning(c.category).noquote() << message;
    EXPECT_EQ(gShown.contains(QString::fromLatin1(c.category.categoryName()) + QStringLiteral(": ") + message), c.shown)
        << gShown.join(u'|').toStdString();
    const QList<QByteArray> kept = common::recentLogLines();
    EXPECT_EQ(!kept.isEmpty() && kept.last().endsWith(": " + message.toLatin1()), c.kept);
  }
  QLoggingCategory::setFilterRules(QString());
  // The file has the debug line of case 8 though standard error had not.
  const QList<QByteArray> file = lines(at("kept.log"));
  ASSERT_EQ(file.size(), 2);
  EXPECT_TRUE(file[0].endsWith("phylomet.hid: case 8"));
  EXPECT_TRUE(file[1].endsWith("phylomet.hid: case 9"));
}

}  // namespace
