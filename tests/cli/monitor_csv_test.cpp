// monitor --csv against the window's saved session log: the same rows for the
// same script (the simulated instrument on its command clock), written as
// they come, and an existing file kept without --force.
#include "online/online_work.h"
#include "session/frame_csv.h"
#include "session/session.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <thread>

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both clocks pinned to the same start: the clock column is the computer's.
const char* const kStart = "2026-12-15T14:32:00+01:00";

// The window's log of the same script: online work switched on, then polls.
QByteArray windowLog(int polls, const QString& path) {
  sim::SimPlatform platform;
  sim::SimInstrument instrument;
  instrument.useCommandClock();
  testing_support::FakeWindow window;
  session::Session session(platform, window, window);
  session.exitAction = [] {};
  const QDateTime start = QDateTime::fromString(QString::fromLatin1(kStart), Qt::ISODate);
  session.online.wallClock = [start](double seconds) { return start.addMSecs(qint64(seconds * 1000)); };
  platform.plugInstrument(&instrument);
  session.FormShow();
  platform.processPending();
  session.online.BtnOnLineClick();
  platform.processPending();
  for (int i = 0; i < polls; ++i) {
    session.online.Timer1Timer();
    platform.processPending();
  }
  EXPECT_FALSE(session::saveFrameCsv(session.sessionLog, QFile::encodeName(path)));
  return readAll(path);
}

TEST(MonitorCsv, TheRowsAreTheWindowsSavedLogRowByRow) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("m.csv");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PHYLOMET_TEST_CLOCK"), QString::fromLatin1(kStart));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(PHYLOMET_CLI), {"monitor", "--simulate", "--sim-fault=poll-clock", "--csv", csv});
  ASSERT_TRUE(p.waitForStarted());
  // Rows are in the file as they come: wait for a dozen, then Ctrl-C.
  for (int i = 0; i < 600 && readAll(csv).count('\n') < 13; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (p.state() == QProcess::Running && p.processId() > 0) ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();

  const QList<QByteArray> cli = readAll(csv).split('\n');
  ASSERT_GE(cli.size(), 13);
  const QList<QByteArray> window = windowLog(int(cli.size()) + 5, dir.filePath("w.csv")).split('\n');
  ASSERT_GE(window.size(), cli.size());
  // Every complete row the CLI wrote, header and byte-order mark included.
  for (qsizetype i = 0; i + 1 < cli.size(); ++i) EXPECT_EQ(cli[i], window[i]) << "row " << i;
}

TEST(MonitorCsv, AnExistingFileIsKeptWithoutForce) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("m.csv");
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("keep");
  f.close();
  QProcess p;
  p.start(QStringLiteral(PHYLOMET_CLI), {"monitor", "--simulate", "--csv", csv});
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 4);
  EXPECT_TRUE(p.readAllStandardError().contains("exists; give --force"));
  EXPECT_EQ(readAll(csv), "keep");
}

}  // namespace
