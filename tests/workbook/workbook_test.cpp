// Workbooks read back with openpyxl (check_workbook.py) and held cell by cell
// against the CSV the program writes of the same table: the sample memory's
// records of both modes, the fit table, a session log; and a failed save.
#include "download/csv_export.h"
#include "download/results_table.h"
#include "frame_bytes.h"
#include "session/frame_csv.h"
#include "sim/sample_memory.h"
#include "support/locale_pin.h"
#include "workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using download::PathMode;

// Writes the same tables twice, as CSV through the program's own writers and as a workbook, then
// has a Python script compare the two. The CSV files must exist before the check that names them,
// so a test first builds its data and CSV, then saves the book, and checks last. All files go into
// one temporary directory per test, which is deleted with the fixture. The failure test needs no
// Python: it looks at the returned fault and at what is left on disk.
struct WorkbookTest : ::testing::Test {
  QTemporaryDir dir;
  QByteArray path(const char* name) const { return QFile::encodeName(dir.filePath(QLatin1String(name))); }

  static bool write(const QByteArray& path, const QByteArray& bytes) {
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  }
  // A file that cannot be opened reads as empty, so comparing with non-empty expected bytes still
  // fails.
  static QByteArray read(const QByteArray& path) {
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // check_workbook.py's verdict on the book: empty when it holds, else its words.
  void check(const QByteArray& book, const QStringList& sheets) {
    // The skip and ASSERT macros return from this function only, so it must be void, and the tests
    // call it as their last statement.
    if (QStringLiteral(PHYLOMET_PYTHON3).isEmpty()) GTEST_SKIP() << "no python3 on this platform";
    QProcess p;
    p.start(QStringLiteral(PHYLOMET_PYTHON3),
            QStringList{QStringLiteral(PHYLOMET_TEST_DATA "/check_workbook.py"), QFile::decodeName(book)} + sheets);
    if (!p.waitForStarted()) GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // Exit code 77 means skipped, with the script's output as the reason. This has to come before
    // the comparison with 0, which would count it as a failure.
    if (p.exitCode() == 77) GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
  }

  // The sample memory in both tables: their records as one data set, each
  // table's own UTF-8 CSV beside it.
  download::DataSet sampleRecords() {
    const QByteArray image = sim::sampleMemory();
    download::DataSet all;
    // The first pair names its type, which fixes the list's type; the second can then be bare
    // braces.
    for (const auto& [mode, csv] : {std::pair{PathMode::OpenPath, "open.csv"}, {PathMode::ClosedPath, "closed.csv"}}) {
      download::ResultsTable table;
      table.fill(reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size()), mode);
      // EXPECT, because ASSERT needs a void function and this one returns a value.
      EXPECT_GT(table.recordCount(), 0u);
      QByteArray bytes;
      // The writer may hand over its text in pieces, so each is appended; the comma operator then
      // makes the callback return true.
      download::writeCsv(
          table, [&bytes](const char* d, qsizetype n) { return bytes.append(d, n), true; },
          download::CsvEncoding::Utf8);
      EXPECT_TRUE(write(path(csv), bytes));
      const download::DataSet rows = table.dataSet();
      // Open path rows come first, closed path rows after them.
      all.rows.insert(all.rows.end(), rows.rows.begin(), rows.rows.end());
    }
    return all;
  }

  void SetUp() override { testing_support::pinLocale(QLocale::c()); }
};

QString sheetArg(const char* sheet, const QByteArray& csv) {
  return QString::fromUtf8(sheet) + '=' + QFile::decodeName(csv);
}

TEST_F(WorkbookTest, RecordsOfBothModesReadBackAsTheTablesShowThem) {
  const download::DataSet records = sampleRecords();
  const common::Failure r = workbook::saveWorkbook({.records = &records}, path("book.xlsx"));
  ASSERT_FALSE(r) << r.reason().toStdString();
  check(path("book.xlsx"), {sheetArg("Open path#", path("open.csv")), sheetArg("Closed path#", path("closed.csv"))});
}

TEST_F(WorkbookTest, FitsAndTheSessionLogReadBackAsTheirCsv) {
  const download::DataSet records = sampleRecords();
  analysis::FitChoice every = *analysis::parseFitChoice("all");
  every.grouping = analysis::Grouping::NameDay;
  const std::vector<analysis::CurveFit> fits = analysis::fitCurves(records, every, {}, {true, false, true});
  ASSERT_FALSE(fits.empty());
  ASSERT_TRUE(write(path("fits.csv"), analysis::fitTableCsv(fits)));

  using namespace online::frame_offset;
  using online_testing::FrameBytes;
  online::SessionLog log;
  // The clock has milliseconds and an offset of one hour from UTC. Each added frame's clock is
  // this plus its seconds: t = 1.5 gives 14:32:06.750.
  const QDateTime start(QDate(2026, 12, 15), QTime(14, 32, 5, 250), Qt::OffsetFromUTC, 3600);
  const auto add = [&](double t, const FrameBytes& b, const QString& name = {}) {
    online::LiveFrame f;
    f.seconds = t;
    f.session = 1;
    f.fileName = name;
    f.payload = b.b;
    f.clock = start.addMSecs(qint64(t * 1000));
    log.add(f);
    return &log;
  };
  add(0, FrameBytes(online::StageWarmUp).u16(TimerSeconds, 7).u16(CO2A, 9));
  add(0.5, FrameBytes(online::StageCalibration).u16(TimerSeconds, 4).u16(CO2A, 2871).u16(CO2B, 395));
  FrameBytes gas(online::StageOpenGas);
  gas.u16(FileNumber, 3).u16(PAR, 1203).u16(TimerSeconds, 12).u16(Pressure, 1005).u16(CO2A, 401).u16(CO2B, 377);
  gas.u16(RHA, 421).u16(RHB, 487).u16(LeafTemp, 259).u16(AirTemp, 251).f32(FlowOrVolume, 0.5f);
  gas.f32(LeafArea, 6.0f).f32(Pn, 17.25f).f32(Tr, 3.5f).f32(Gs, 250.5f).f32(Ci, 270.25f);
  online::StageVerdict judged;
  judged.heldSeconds = 12.5;
  judged.of[0] = {{true, -0.456, 0.49, 1}, true};
  // The comma in the name means its CSV field must be quoted to stay one column, and the Chinese
  // characters test the encoding.
  add(1.5, gas, QStringLiteral("玉米,0003"));
  // A copy of the gas frame, so it keeps that frame's name, payload and clock; only the seconds
  // and the verdict differ.
  online::LiveFrame withVerdict = log.frames().back();
  withVerdict.seconds = 2;
  withVerdict.stability = judged;
  log.add(withVerdict);
  add(2.5, FrameBytes(online::StageClosedGas).u16(CO2A, 380).u16(CO2B, 352).f32(FlowOrVolume, 0.25f));
  ASSERT_FALSE(session::saveFrameCsv(log, path("log.csv")));

  const common::Failure r = workbook::saveWorkbook({.fits = &fits, .log = &log}, path("book.xlsx"));
  ASSERT_FALSE(r) << r.reason().toStdString();
  check(path("book.xlsx"), {sheetArg("Fits", path("fits.csv")), sheetArg("Session log#", path("log.csv"))});
}

// A workbook that cannot be made or written says why and leaves an earlier file as it was.
TEST_F(WorkbookTest, AFailedSaveSaysWhyAndLeavesTheEarlierFile) {
  download::DataSet tooLong;
  tooLong.rows.resize(1);
  tooLong.rows[0].name = QByteArray(40000, 'A');  // beyond the 32,767 characters a cell holds
  // A valid single row, so the save can fail only because of its target.
  download::DataSet one;
  one.rows.resize(1);
  one.rows[0].set(download::Quantity::PAR, 1200);
  struct Case {
    const char* what;
    const download::DataSet* records;
    QByteArray target;
    common::Fault fault;
  } cases[] = {
      {"a cell the workbook cannot hold", &tooLong, path("earlier.xlsx"), common::Fault::Workbook},
      {"a full disk", &one, "/dev/full", common::Fault::Write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // /dev/full refuses writes as if the disk were full, but not every platform has it; there the
    // case is passed over.
    if (c.target == "/dev/full" && !QFile::exists(QStringLiteral("/dev/full"))) continue;
    // Only the case inside the temporary directory has an earlier file to protect; the device gets
    // no bytes beforehand.
    const bool earlier = !c.target.startsWith("/dev/");
    if (earlier) {
      ASSERT_TRUE(write(c.target, "earlier bytes"));
    }
    const common::Failure r = workbook::saveWorkbook({.records = c.records}, c.target);
    EXPECT_EQ(r.fault, c.fault) << r.reason().toStdString();
    EXPECT_EQ(r.path, c.target);
    EXPECT_FALSE(r.reason().isEmpty());
    if (earlier) {
      EXPECT_EQ(read(c.target), "earlier bytes");
    }
  }
  // The device case writes outside this directory, so exactly one file is expected whether or not
  // that case ran.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("earlier.xlsx")})
      << "no temporary left";
}

}  // namespace
