// The CSV bytes of the results table and saving them without losing a file.
#include "common/number_format.h"
#include "download/csv_export.h"
#include "download/csv_reader.h"
#include "download/download.h"
#include "record_bytes.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QTemporaryDir>
#include "support/clean_csv.h"
#include "support/locale_pin.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace download;
using testing_support::RecordBytes;

namespace {

using testing_support::pinLocale;

// Each test loads instrument records into a ResultsTable, turns the table into CSV bytes with
// csvBytes or saves it with saveCsv, and compares the result byte for byte or through readCsv. The
// fixture pins the C locale around every test, because the decimal mark in a cell follows the
// locale. Tests that need a full disk or a refused permission do the save in a forked child, so
// lowered limits and a changed user never reach the test process; the outcome comes back as an
// exit code or through a pipe.
const QByteArray kEmptyLine = QByteArray(18, ',') + "\r\n";

// An open-path record with every field of a field day set.
QByteArray typicalRecord(const QByteArray& name, uint16_t number, float pn) {
  // Several fields are stored as scaled integers and come out divided: Flow 50 is written as 0.50,
  // RHi 550 as 55.0 and Ta 251 as 25.1. The f32 fields hold the value itself.
  return RecordBytes(0x10, name, number)
      .when(2023, 5, 7, 8, 9, 3)
      .u8(rec::Flow, 50)
      .f32(rec::LeafArea, 6)
      .f32(rec::Pressure, 1.013f)
      .u16(rec::PAR, 1200)
      .u16(rec::CO2i, 400)
      .u16(rec::CO2o, 385)
      .u16(rec::RHi, 550)
      .u16(rec::RHo, 583)
      .u16(rec::Ta, 251)
      .u16(rec::Tleaf, 264)
      .f32(rec::Pn, pn)
      .f32(rec::Tr, 1.2f)
      .f32(rec::Gs, 120.5f)
      .f32(rec::Ci, 250.3f);
}

struct Csv : ::testing::Test {
  void SetUp() override { pinLocale(QLocale::c()); }
  void TearDown() override { pinLocale(QLocale::c()); }

  ResultsTable table;
  // Lays the records at the start of a zeroed buffer of full download size, as a finished download
  // leaves them. The copy has no bound of its own, so bytes must fit in kDownloadBufferSize.
  void fillWith(const QByteArray& bytes, PathMode mode) {
    std::vector<uint8_t> b(kDownloadBufferSize, 0);
    std::memcpy(b.data(), bytes.constData(), size_t(bytes.size()));
    table.fill(b.data(), b.size(), mode);
  }
  QList<QByteArray> lines() const {
    // Splitting at the final line feed leaves one empty last item, which is checked and dropped.
    // Each line keeps its carriage return, and a cell with a line feed inside would be cut in two,
    // so use this only for tables without such cells.
    QList<QByteArray> l = csvBytes(table).split('\n');
    EXPECT_TRUE(l.last().isEmpty()) << "the file ends with a line end";
    l.removeLast();
    return l;
  }

  static QByteArray readAll(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

TEST_F(Csv, AnUntouchedTableGivesTwoLinesOfCommas) { EXPECT_EQ(csvBytes(table), kEmptyLine + kEmptyLine); }

TEST_F(Csv, EveryGridRowOneLineWithCrLf) {
  fillWith(typicalRecord("A1", 7, 5.23f) + RecordBytes(0x10, "A1", 8), PathMode::OpenPath);
  const QList<QByteArray> l = lines();
  // The header, two records and the empty trailing row.
  ASSERT_EQ(l.size(), 4);
  EXPECT_TRUE(l[0].startsWith("\xCE\xC4\xBC\xFE\xC3\xFB,"));  // 文件名 in GB2312
  EXPECT_TRUE(l[0].endsWith("Ci(ppm), ,\r"));
  // Name A1 and number 7 padded to four digits make the first cell, A10007. The last two cells are
  // a space and nothing.
  EXPECT_EQ(l[1],
            "A10007,2023/05/07  08:09:03,\xBF\xAA\xC2\xB7,0.50,6.00,1.013,1200,400,385,55.0,58.3,25.1,26.4,"
            "5.23,1.20,120.50,250.3, ,\r");
  EXPECT_EQ(l[3] + '\n', kEmptyLine);
  // Counting plain commas works only because no cell here is quoted around a comma; 18 commas make
  // 19 cells.
  for (const QByteArray& line : l) EXPECT_EQ(line.count(','), 18) << line.constData();
}

// The record number 1 is appended to each name as 0001 before quoting, so the quotes enclose both;
// a quote inside the name is doubled.
TEST_F(Csv, CellsWithCommaQuoteOrLineBreakAreQuoted) {
  const struct {
    QByteArray name;
    QByteArray cell;  // as written
  } cases[] = {
      {"A,B", "\"A,B0001\""},
      {"say\"hi", "\"say\"\"hi0001\""},
      {"L1\rL2", "\"L1\rL20001\""},
      {"L1\nL2", "\"L1\nL20001\""},
      {"plain", "plain0001"},
      {"\xD1\xEE\xCA\xF7",
       "\xD1\xEE\xCA\xF7"
       "0001"},  // GB2312 never needs quotes
  };
  for (const auto& c : cases) {
    fillWith(RecordBytes(0x10, c.name, 1), PathMode::OpenPath);
    const QByteArray bytes = csvBytes(table);
    // The first record starts after the first CRLF. The bytes are searched directly because
    // lines() would split the name that holds a line feed.
    const qsizetype at = bytes.indexOf("\r\n") + 2;
    // One byte more than the cell is compared, so that a cell with something extra at its end
    // fails.
    EXPECT_EQ(bytes.mid(at, c.cell.size() + 1), c.cell + ",") << c.name.constData();
  }
}

TEST_F(Csv, ADecimalCommaIsQuotedAndKeepsTheColumns) {
  pinLocale(QLocale(QLocale::German, QLocale::Germany));
  fillWith(RecordBytes(0x20, "A1", 1)
               .when(0, 0, 0, 0, 0, 0)
               .f32(rec::ChamberVolume, 0.25f)
               .f32(rec::LeafArea, 0)
               .f32(rec::Pressure, 0)
               .u16(rec::PAR, 800)
               .u16(rec::DeltaT, 0)
               .f32(rec::Tr, 0),
           PathMode::ClosedPath);
  const QList<QByteArray> l = lines();
  ASSERT_EQ(l.size(), 3);
  // Only cells that contain the decimal comma are quoted: 0.25 becomes "0,25" in quotes, while the
  // whole numbers 800 and 0 stay bare.
  EXPECT_TRUE(l[1].startsWith("A10001,0000/00/00  00:00:00,\xB1\xD5\xC2\xB7,\"0,25\",\"0,00\",\"0,000\",800,0,"))
      << l[1].constData();
  EXPECT_TRUE(l[1].endsWith(",\"0,00\", , , ,\r"));
}

// The window shows the locale's mark; a file holds one that GB2312 can carry
// and the reader takes back, whatever the locale of the machine that wrote it.
TEST_F(Csv, EveryLocaleWritesATableTheReaderTakesBack) {
  const struct {
    QLocale locale;
    QString shown;     // the window's Pn cell
    // The German comma is kept and quoted, but the Arabic mark U+066B, which the window shows, is
    // written as a plain point.
    QByteArray cells;  // V, A and P as written
  } cases[] = {
      {QLocale::c(), QStringLiteral("-1.25"), "0.50,6.00,1.013"},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("-1,25"), "\"0,50\",\"6,00\",\"1,013\""},
      {QLocale(QLocale::Arabic, QLocale::SaudiArabia), QStringLiteral("-1\u066B25"), "0.50,6.00,1.013"},
      {QLocale(QLocale::Arabic, QLocale::Egypt), QStringLiteral("-1\u066B25"), "0.50,6.00,1.013"},
      {QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("-1\u066B25"), "0.50,6.00,1.013"},
      {QLocale(QLocale::Pashto, QLocale::Afghanistan), QStringLiteral("-1\u066B25"), "0.50,6.00,1.013"},
      {QLocale(QLocale::CentralKurdish, QLocale::Iraq), QStringLiteral("-1\u066B25"), "0.50,6.00,1.013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    // Pinned before the fill, so that filling, showing and writing all run under the same locale.
    pinLocale(c.locale);
    fillWith(RecordBytes(0x10, "A1", 7)
                 .when(2023, 5, 7, 8, 9, 3)
                 .u8(rec::Flow, 50)
                 .f32(rec::LeafArea, 6)
                 .f32(rec::Pressure, 1.013f)
                 .f32(rec::Pn, -1.25f),
             PathMode::OpenPath);
    // Column 13, counted from 0, is Pn; row 1 is the first record below the header.
    EXPECT_EQ(table.cellText(13, 1), c.shown);
    for (CsvEncoding e : {CsvEncoding::Gb2312, CsvEncoding::Utf8}) {
      const QByteArray bytes = csvBytes(table, e);
      const QByteArray mode = e == CsvEncoding::Gb2312 ? QByteArray("\xBF\xAA\xC2\xB7") : QByteArray("开路");
      EXPECT_TRUE(bytes.contains("," + mode + "," + c.cells + ",")) << bytes.constData();
      const CsvData back = readCsv(bytes);
      ASSERT_TRUE(back.ok()) << back.error.toStdString();
      // The streamed text is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(back.badLines.empty()) << back.badLines.front().reason.toStdString();
      // The empty trailing row must not come back as a record.
      ASSERT_EQ(back.rows.size(), 1u);
      EXPECT_DOUBLE_EQ(back.rows[0].value(Quantity::Pn), -1.25);
      // The value is read from the text 1.013, so it is compared with the double; the float 1.013f
      // widened to double would differ too much.
      EXPECT_DOUBLE_EQ(back.rows[0].value(Quantity::Pressure), 1.013);
    }
  }
}

// Runs body in a child process and returns its exit code (or 100 + signal).
template <class Body>
int inChild(Body body) {
  const pid_t pid = fork();
  // _exit skips destructors and exit handlers, so the child does not delete the temporary folder
  // the parent still uses. A failed gtest check in the child would not reach the parent either;
  // body has to report through its return value.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 109, which stays clear of the small codes the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A table past the 1 MiB pieces it is written in: every row once, in order,
// from records and from an opened CSV, in GB2312 and in UTF-8.
TEST_F(Csv, ATableOverOneMebibyteIsWrittenWholeEveryRowOnce) {
  constexpr int kRecords = 9300;  // just past 1 MiB: a fault that repeats rows stays quick
  QByteArray many;
  // Quarters are exact in binary and in two decimals, and give each row its own Pn.
  for (int i = 0; i < kRecords; ++i) many += typicalRecord("LEAF", uint16_t(i), float(i) / 4);
  fillWith(many, PathMode::OpenPath);
  const QByteArray gb = csvBytes(table);
  ASSERT_GT(gb.size(), 1 << 20);
  CsvData csv = readCsv(gb);
  ASSERT_TRUE(csv.ok()) << csv.error.toStdString();
  ASSERT_TRUE(csv.badLines.empty()) << csv.badLines.front().reason.toStdString();
  ResultsTable opened;
  // csv is moved from here and must not be read afterwards.
  opened.showCsv(std::move(csv));
  const QByteArray bom("\xEF\xBB\xBF");
  const QByteArray utf8 = testing_support::cleanCsvOfGb(gb);

  const struct {
    const char* what;
    QByteArray bytes, expected;
  } cases[] = {
      {"GB2312 from records", gb, gb},
      {"UTF-8 from records", csvBytes(table, CsvEncoding::Utf8), utf8},
      {"GB2312 from an opened CSV", csvBytes(opened), gb},
      {"UTF-8 from an opened CSV", csvBytes(opened, CsvEncoding::Utf8), utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.bytes.count(bom), c.expected.startsWith(bom) ? 1 : 0) << "one byte-order mark, at the start";
    const QList<QByteArray> l = c.bytes.split('\n');
    // This flag hides the fixture's table. GB2312 bytes have no byte-order mark and keep the empty
    // trailing row, so they split into 9303 items; the UTF-8 form splits into 9302.
    const bool table = !c.expected.startsWith(bom);
    ASSERT_EQ(l.size(), kRecords + (table ? 3 : 2)) << "header, every record, the table's trailing row, the end";
    for (int i = 0; i < kRecords; ++i) {
      // Numbers up to 9299 fit the four digits. Index i + 1 steps over the header, which also
      // holds any byte-order mark.
      const QByteArray name = "LEAF" + QByteArray::number(i).rightJustified(4, '0') + ",";
      if (!l[i + 1].startsWith(name)) {
        ADD_FAILURE() << "line " << i + 2 << ": " << l[i + 1].left(40).constData();
        // One lost row shifts all that follow, so only the first mismatch is reported.
        break;
      }
    }
    // Compared with == so that a failure prints two sizes and not two megabyte-long texts.
    EXPECT_TRUE(c.bytes == c.expected) << c.bytes.size() << " bytes, expected " << c.expected.size();
  }
}

// The message panel's words: the cause, and the file by the name it was given.
TEST_F(Csv, SaveFailuresNameTheirCauseAndTheFile) {
  // A QTemporaryDir is open to its owner alone; the wider mode lets the unprivileged child pass
  // through it.
  QTemporaryDir dir;
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  const QString locked = dir.filePath(QStringLiteral("locked"));
  ASSERT_TRUE(QDir().mkdir(locked));
  ::chmod(QFile::encodeName(locked).constData(), 0555);
  QByteArray many;
  for (int i = 0; i < 200; ++i) many += RecordBytes(0x10, "LEAF", uint16_t(i));
  fillWith(many, PathMode::OpenPath);
  // The table must be well past the 4096-byte limit below, or the save would succeed.
  ASSERT_GT(csvBytes(table).size(), 8192);

  const struct {
    const char* what;
    QString path;
    bool asNobody;
    rlim_t sizeLimit;  // 0: none
    const char* error;
  } cases[] = {
      {"disk full", dir.filePath(QStringLiteral("out.csv")), false, 4096, "Write 27 out.csv"},
      {"no such folder", dir.filePath(QStringLiteral("missing/out.csv")), false, 0, "Open 2 out.csv"},
      // Last: where the test cannot become another user, it ends here.
      {"no permission", locked + QStringLiteral("/out.csv"), true, 0, "Open 13 out.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pipe carries the message, since an exit code has room for only a small number.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int code = inChild([&] {
      ::close(fds[0]);
      // The group goes first: once the user is changed, the process may no longer change its
      // group. A test not run as root is already stopped by the folder's mode.
      if (c.asNobody && ::geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 4;
      const rlimit lim{c.sizeLimit, c.sizeLimit};
      if (c.sizeLimit && setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
      const common::Failure r = saveCsv(table, c.path);
      const char* fault = r.fault == common::Fault::Write ? "Write" : r.fault == common::Fault::Open ? "Open" : "?";
      const QByteArray said =
          !r ? QByteArray("<saved>") : fault + (" " + QByteArray::number(r.err)) + " " + r.fileName();
      return ::write(fds[1], said.constData(), size_t(said.size())) == said.size() ? 0 : 2;
    });
    ::close(fds[1]);
    QByteArray said(4096, '\0');
    // The child has ended by now, so its short message waits in the pipe. With both write ends
    // closed, a child that wrote nothing gives 0 here and does not block.
    const ssize_t n = ::read(fds[0], said.data(), size_t(said.size()));
    ::close(fds[0]);
    if (code == 4) {
      ::chmod(QFile::encodeName(locked).constData(), 0755);
      GTEST_SKIP() << "cannot drop privileges here";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QString::fromUtf8(said.left(n > 0 ? n : 0)), QString::fromUtf8(c.error));
  }
  ::chmod(QFile::encodeName(locked).constData(), 0755);
  // Hidden is included so that a leftover temporary file with a leading dot would show; the locked
  // folder is not a file and is not listed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no partial file";
}

TEST_F(Csv, SavingReplacesAnEarlierFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("GH_O_20240618.csv"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Longer than the new table, so an old tail left behind would break the comparison. The block
    // closes the file, which flushes it before the save.
    f.write(QByteArray(5000, 'x'));
  }
  fillWith(RecordBytes(), PathMode::OpenPath);
  const common::Failure r = saveCsv(table, path);
  EXPECT_FALSE(r) << r.reason().toStdString();
  EXPECT_EQ(readAll(path), csvBytes(table));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("GH_O_20240618.csv")});
}

TEST_F(Csv, AFolderThatDoesNotExistGivesAnErrorAndNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("missing/GH_O.csv"));
  const common::Failure r = saveCsv(table, path);
  EXPECT_EQ(r.fault, common::Fault::Open);
  EXPECT_EQ(r.err, ENOENT);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Csv, AFailedWriteKeepsTheEarlierFile) {
  // A disk that fills up: the file-size limit makes every write beyond 4 KiB fail.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("table.csv"));
  const QByteArray earlier("earlier table\r\n");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
  }
  QByteArray many;
  for (int i = 0; i < 200; ++i) many += RecordBytes(0x10, "LEAF", uint16_t(i));
  fillWith(many, PathMode::OpenPath);
  ASSERT_GT(csvBytes(table).size(), 8192);

  const int code = inChild([&] {
    const rlimit lim{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
    const common::Failure r = saveCsv(table, path);
    // A true Failure means the save failed, so 0 stands for the wanted outcome: an error that
    // carries a system error number.
    return !r ? 1 : (r.err == 0 ? 2 : 0);
  });
  EXPECT_EQ(code, 0) << "1: reported success, 2: no reason given";
  EXPECT_EQ(readAll(path), earlier);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("table.csv")}) << "no partial file";
}

// The folder's mode forbids creating or renaming files in it, while the file itself may be written
// by anyone, so writing into the existing file is the only way to save.
TEST_F(Csv, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
  QTemporaryDir dir;
  const QString sub = dir.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkdir(sub));
  const QString path = sub + QStringLiteral("/table.csv");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  ::chmod(QFile::encodeName(sub).constData(), 0555);
  ::chmod(QFile::encodeName(path).constData(), 0666);
  fillWith(RecordBytes(), PathMode::OpenPath);

  const bool root = geteuid() == 0;
  const int code = inChild([&] {
    // As root a folder's mode stops nothing: be nobody for the save.
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return 4;
    // Checks that the folder really refuses new files for this user; otherwise the save could
    // succeed without writing in place.
    QFile probe(sub + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) return 5;
    return !saveCsv(table, path) ? 0 : 1;
  });
  ::chmod(QFile::encodeName(sub).constData(), 0755);
  // The skips come after the folder's mode is restored, so that the temporary folder can be
  // removed.
  if (code == 4) GTEST_SKIP() << "cannot drop privileges here";
  if (code == 5) GTEST_SKIP() << "the folder stays writable here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readAll(path), csvBytes(table));
}

}  // namespace
