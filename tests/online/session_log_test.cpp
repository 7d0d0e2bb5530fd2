// The session log: what it keeps, what it drops, whether it is saved, and
// its CSV byte for byte.
#include "frame_bytes.h"
#include "online/session_log.h"
#include "session/frame_csv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace online;
using online_testing::FrameBytes;

namespace {

// The computer's clock of the scripted frames: a session started at 14:32:05 an hour east of UTC.
QDateTime clockAt(double t) {
  return QDateTime(QDate(2026, 12, 15), QTime(14, 32, 5), Qt::OffsetFromUTC, 3600).addMSecs(qint64(t * 1000));
}

LiveFrame frame(double t, const FrameBytes& b, uint32_t session = 1, const QString& name = {}) {
  LiveFrame f;
  f.seconds = t;
  f.session = session;
  f.fileName = name;
  f.payload = b.b;
  f.clock = clockAt(t);
  return f;
}

TEST(SessionLog, UnsavedUntilSavedAndAgainWithTheNextFrame) {
  SessionLog log;
  EXPECT_FALSE(log.unsaved()) << "nothing to lose";
  log.add(frame(0, FrameBytes(StageWarmUp)));
  EXPECT_TRUE(log.unsaved());
  log.markSaved();
  EXPECT_FALSE(log.unsaved());
  log.add(frame(0.5, FrameBytes(StageWarmUp)));
  EXPECT_TRUE(log.unsaved()) << "a frame since the save";
  log.markSaved();
  log.add(frame(0, FrameBytes(StageWarmUp), 2));
  EXPECT_TRUE(log.unsaved()) << "a new session is not the saved one";
}

TEST(SessionLog, KeepsTheSessionDropsTheOldestBeyondItsRoomAndClearsForTheNext) {
  SessionLog log(3);
  for (int i = 0; i < 5; ++i)
    log.add(frame(i * 0.5, FrameBytes(StageWarmUp).u16(frame_offset::TimerSeconds, uint16_t(i))));
  ASSERT_EQ(log.frames().size(), 3u);
  EXPECT_EQ(log.frames().front().seconds, 1.0);
  EXPECT_EQ(log.frames().back().seconds, 2.0);
  EXPECT_EQ(log.dropped(), 2u);
  log.add(frame(0, FrameBytes(StageWarmUp), 2));
  EXPECT_EQ(log.frames().size(), 1u);
  EXPECT_EQ(log.dropped(), 0u);
  EXPECT_EQ(log.session(), 2u);
}

// A scripted session: every stage once, with neighbours set around each field.
SessionLog scriptedSession() {
  using namespace frame_offset;
  SessionLog log;
  auto gas = [](uint16_t stage) {
    FrameBytes b(stage);
    b.u16(FileNumber, 3).u16(PAR, 1203).u16(TimerSeconds, 12).u16(Pressure, 1005).u16(CO2A, 401).u16(CO2B, 377);
    b.u16(RHA, 421)
        .u16(RHB, 487)
        .u16(LeafTemp, 259)
        .u16(AirTemp, 251)
        .f32(FlowOrVolume, stage == StageOpenGas ? 0.5f : 0.25f);
    b.f32(LeafArea, 6.0f).f32(Pn, 17.25f).f32(Tr, 3.5f).f32(Gs, 250.5f).f32(Ci, 270.25f);
    return b;
  };
  log.add(frame(0, FrameBytes(StageWarmUp).u16(TimerSeconds, 7).u16(CO2A, 9)));
  log.add(frame(0.5, FrameBytes(StageCalibration).u16(TimerSeconds, 4).u16(CO2A, 2871).u16(CO2B, 395)));
  log.add(frame(1, FrameBytes(StageOpenParams).name("LEAF").f32(FlowOrVolume, 0.5f).f32(LeafArea, 6.0f).u16(PAR, 1200),
                1, QStringLiteral("LEAF")));
  // Judged: sample CO2 flips within one step, the difference drifts, RH has too short a window yet.
  StageVerdict judged;
  judged.heldSeconds = 12.5;
  judged.of[0] = {{true, -0.456, 0.49, 1}, true};
  judged.of[1] = {{true, 1.234, 0.71, 2}, false};
  LiveFrame openGas = frame(1.5, gas(StageOpenGas), 1, QStringLiteral("LEAF0003"));
  openGas.stability = judged;
  log.add(openGas);
  // The result with the verdict it was taken under.
  StageVerdict frozen;
  frozen.stable = true;
  frozen.heldSeconds = 25;
  for (auto& each : frozen.of) each = {{true, 0.25, 0.3, 0.5}, true};
  LiveFrame result = frame(2, gas(StageOpenResults));
  result.stability = frozen;
  log.add(result);
  log.add(frame(2.5, gas(StageClosedGas), 1, QStringLiteral("玉米,0003")));
  log.add(frame(3, gas(StageClosedGas).u16(CO2B, 0), 1, QStringLiteral("玉米,0003")));
  log.add(frame(3.5, gas(StageClosedResults)));
  // A day later, after a move to a clock three and a half hours behind UTC.
  LiveFrame late = frame(86400.25, FrameBytes(99));
  late.clock = QDateTime(QDate(2026, 12, 16), QTime(9, 2, 5, 250), Qt::OffsetFromUTC, -(3 * 3600 + 1800));
  log.add(late);
  return log;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FrameCsv, AScriptedSessionMatchesTheGoldenFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("log.csv"));
  const common::Failure r = session::saveFrameCsv(scriptedSession(), QFile::encodeName(path));
  ASSERT_FALSE(r) << r.reason().toStdString();
  const QByteArray golden = readFile(QStringLiteral(PHYLOMET_TEST_DATA "/golden_session.csv"));
  ASSERT_FALSE(golden.isEmpty());
  EXPECT_EQ(readFile(path).toStdString(), golden.toStdString());
}

// About an hour of frames, past the 1 MiB pieces the file is written in.
TEST(FrameCsv, ALogOverOneMebibyteHoldsEveryFrameOnceInOrder) {
  using namespace frame_offset;
  constexpr int kFrames = 16800;  // just past 1 MiB: a fault that repeats frames stays quick
  SessionLog log;
  for (int i = 0; i < kFrames; ++i)
    log.add(frame(i * 0.5, FrameBytes(StageOpenGas).u16(TimerSeconds, uint16_t(i)).u16(CO2A, 401).f32(Pn, 17.25f), 1,
                  QStringLiteral("LEAF0003")));
  ASSERT_EQ(log.frames().size(), size_t(kFrames));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("log.csv"));
  const common::Failure r = session::saveFrameCsv(log, QFile::encodeName(path));
  ASSERT_FALSE(r) << r.reason().toStdString();
  const QByteArray bytes = readFile(path);
  ASSERT_GT(bytes.size(), 1 << 20);
  EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1);
  EXPECT_EQ(bytes.count("time_s"), 1) << "one header";
  const QList<QByteArray> lines = bytes.split('\n');
  ASSERT_EQ(lines.size(), kFrames + 2) << "the header, every frame, the end";
  for (int i = 0; i < kFrames; ++i) {
    const QByteArray seconds = QByteArray::number(i * 0.5, 'f', 3) + ",";
    if (!lines[i + 1].startsWith(seconds)) {
      ADD_FAILURE() << "line " << i + 2 << ": " << lines[i + 1].left(40).constData();
      break;
    }
  }
}

// The proposed name carries the session's start on the computer's clock.
TEST(FrameCsv, TheDefaultNameIsTheSessionsStart) {
  const QDateTime now(QDate(2027, 1, 2), QTime(3, 4, 59));
  EXPECT_EQ(session::defaultLogName(SessionLog(), now), QStringLiteral("online-2027-01-02-0304.csv"));
  EXPECT_EQ(session::defaultLogName(scriptedSession(), now), QStringLiteral("online-2026-12-15-1432.csv"));
}

TEST(FrameCsv, AFailedSaveLeavesTheEarlierFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("missing/log.csv"));
  const common::Failure r = session::saveFrameCsv(scriptedSession(), QFile::encodeName(path));
  EXPECT_TRUE(r);
  EXPECT_NE(r.err, 0);
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
