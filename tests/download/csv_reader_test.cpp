// Reading a table back from its CSV file: round trips through the table, the
// earlier program's files, encodings, typed rows, and files that cannot be read.
#include "common/gb_text.h"
#include "download/csv_export.h"
#include "download/csv_reader.h"
#include "download/download.h"
#include "record_bytes.h"
#include "support/clean_csv.h"
#include "support/locale_pin.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace download;
using testing_support::RecordBytes;

namespace {

using testing_support::pinLocale;

// A file that cannot be opened gives an empty array, not a failure, so a test that depends on the
// content has to notice that itself. The directory is a string literal from the build, joined to
// the slash at compile time.
QByteArray fileBytes(const char* name) {
  QFile f(QStringLiteral(PHYLOMET_TEST_DATA "/") + QString::fromLatin1(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records of both modes with every field non-zero and names that test the
// cells: GB2312, a comma and a quote, bytes that are no GB2312, a five-digit
// file number; one record with no date and a field that is no number.
// A name that is no GB2312 cannot come back from UTF-8 as it was.
QByteArray sampleRecords(bool nameOfNoGb2312 = true) {
  const QByteArray poplar = common::toGb(QStringLiteral("杨树"));
  QByteArray m;
  const struct {
    QByteArray name;
    // The number 7 also marks the name that is no GB2312: the loop below picks it out by this
    // number, so no other entry may use it.
    uint16_t number;
  } names[] = {{poplar, 3}, {"A,B\"C", 12}, {"\xB0\xFF\x81", 7}, {"LEAF", 54321}};
  // Counts the records made, from 1, and goes into nearly every field, so that records differ and
  // a swapped row or column shows up.
  uint16_t i = 0;
  for (const auto& n : names) {
    // A skipped name does not advance i, so the records after it get other values than in the full
    // set: LEAF is made with i = 5 and 6 instead of 7 and 8.
    if (!nameOfNoGb2312 && n.number == 7) continue;
    // Each name gives an open-path and a closed-path record in turn, so open records have odd i
    // and closed ones even i. A fill in either mode therefore finds one record per name.
    for (uint8_t flags : {uint8_t(FlagOpenPath), uint8_t(FlagClosedPath)}) {
      ++i;
      // For i = 1 this gives 09:11:01, Flow 46 (shown as 0.46), LeafArea 6.25 and Gs 82.5. The
      // first rows spelled out in Utf8IsTheFormForOtherTools come from i = 1 and i = 2, so a
      // change here must be carried over to them.
      m += RecordBytes(flags, n.name, n.number)
               .when(2024, 6, 18, 9, uint8_t(10 + i), uint8_t(i))
               .u8(rec::Flow, uint8_t(45 + i))
               .f32(rec::LeafArea, 6.0f + float(i) / 4)
               .f32(rec::ChamberVolume, 0.25f * float(i))
               .f32(rec::Pressure, 1.005f)
               .u16(rec::PAR, uint16_t(100 * i))
               .u16(rec::CO2i, uint16_t(400 + i))
               .u16(rec::CO2o, uint16_t(380 - i))
               .u16(rec::DeltaT, uint16_t(30 + i))
               .u16(rec::RHi, uint16_t(450 + i))
               .u16(rec::RHo, uint16_t(551 + i))
               .u16(rec::Tleaf, uint16_t(262 + i))
               .u16(rec::Ta, uint16_t(250 + i))
               .f32(rec::Pn, -1.04f * float(i))
               .f32(rec::Tr, 1.12f + float(i))
               .f32(rec::Gs, 82.5f * float(i))
               .f32(rec::Ci, 412.6f - float(i));
    }
  }
  // Both flags are set, so this record appears in either mode and brings each fill to five
  // records, or four without the odd name.
  m += RecordBytes(FlagOpenPath | FlagClosedPath, "Z", 1).f32(rec::Pn, NAN).f32(rec::Tr, INFINITY);
  return m;
}

// Numbers are printed with the locale's separator, so each test starts from the C locale and its
// dot. Tests that pin another locale rely on TearDown to put it back.
struct CsvRead : ::testing::Test {
  void SetUp() override { pinLocale(QLocale::c()); }
  void TearDown() override { pinLocale(QLocale::c()); }

  static void fill(ResultsTable& t, const QByteArray& bytes, PathMode mode) {
    // Zeros to the end of the buffer, as after a download. The buffer is local, so the table has
    // to take what it needs during fill().
    std::vector<uint8_t> b(kDownloadBufferSize, 0);
    std::memcpy(b.data(), bytes.constData(), size_t(bytes.size()));
    t.fill(b.data(), b.size(), mode);
  }
  // The table a file opens into, saved again.
  static QByteArray reopened(const QByteArray& file, CsvEncoding saveAs = CsvEncoding::Gb2312) {
    ResultsTable t;
    CsvData d = readCsv(file);
    // These are EXPECT and not ASSERT because a fatal assertion returns without a value and cannot
    // be used in a function that returns one. Both must stand before the move below, after which d
    // no longer holds the result.
    EXPECT_TRUE(d.ok()) << d.error.toStdString();
    EXPECT_TRUE(d.badLines.empty()) << d.messages(QStringLiteral("t.csv")).join('\n').toStdString();
    t.showCsv(std::move(d));
    return csvBytes(t, saveAs);
  }
  // The file with one line put in place of line 2 (the first row).
  static QByteArray withRow(const QByteArray& file, const QByteArray& row) {
    const qsizetype from = file.indexOf("\r\n") + 2;
    const qsizetype to = file.indexOf("\r\n", from) + 2;
    return file.left(from) + row + "\r\n" + file.mid(to);
  }
};

TEST_F(CsvRead, RecordsToCsvAndBackGiveTheSameBytes) {
  const struct {
    PathMode mode;
    QLocale locale;
  } cases[] = {
      {PathMode::OpenPath, QLocale::c()},
      {PathMode::ClosedPath, QLocale::c()},
      {PathMode::OpenPath, QLocale(QLocale::German, QLocale::Germany)},
      {PathMode::ClosedPath, QLocale(QLocale::German, QLocale::Germany)},
  };
  for (const auto& c : cases) {
    // The trace number is the mode times ten, plus 1 for the German locale.
    SCOPED_TRACE(int(c.mode) * 10 + (c.locale == QLocale::c() ? 0 : 1));
    // Pinned before the fill, so that the German cases write and read decimal commas, which the
    // file has to quote to keep them inside one cell.
    pinLocale(c.locale);
    ResultsTable records;
    fill(records, sampleRecords(), c.mode);
    // Four names in this mode and the record that belongs to both.
    ASSERT_EQ(records.recordCount(), 5u);
    const QByteArray gb = csvBytes(records);

    ResultsTable opened;
    CsvData d = readCsv(gb);
    ASSERT_TRUE(d.ok()) << d.error.toStdString();
    // Nothing tells the reader the mode or the encoding; it has to find both from the file's
    // bytes. These checks come before the move into the table.
    EXPECT_EQ(d.mode, c.mode);
    EXPECT_EQ(d.encoding, CsvEncoding::Gb2312);
    EXPECT_TRUE(d.badLines.empty()) << d.messages(QStringLiteral("t.csv")).join('\n').toStdString();
    opened.showCsv(std::move(d));
    EXPECT_EQ(opened.source(), ResultsTable::Source::Csv);
    EXPECT_EQ(opened.mode(), c.mode);
    // Comparing the saved bytes covers quoting, line ends and the trailing row as well; the loop
    // after it compares the cells as shown.
    EXPECT_EQ(csvBytes(opened), gb);
    for (int col = 0; col < kGridColumns; ++col)
      for (int row = 0; row < records.gridRowCount(); ++row)
        EXPECT_EQ(opened.cellText(col, row), records.cellText(col, row)) << col << "," << row;

    // The UTF-8 file of such a table opens to the same GB2312 bytes, and
    // saves again to the same UTF-8 bytes.
    fill(records, sampleRecords(false), c.mode);
    // The name that is no GB2312 is left out of these records, because UTF-8 has no way to hold
    // its bytes and the comparison with the GB2312 file would fail on it.
    const QByteArray utf8 = csvBytes(records, CsvEncoding::Utf8);
    EXPECT_EQ(readCsv(utf8).encoding, CsvEncoding::Utf8);
    // reopened() saves as GB2312 unless told otherwise, so this line crosses from one encoding to
    // the other and the next one stays in UTF-8.
    EXPECT_EQ(reopened(utf8), csvBytes(records));
    EXPECT_EQ(reopened(utf8, CsvEncoding::Utf8), utf8);
  }
}

TEST_F(CsvRead, TheGoldenFilesOpenAndSaveByteForByte) {
  for (const char* name : {"golden_open.csv", "golden_closed.csv"}) {
    const QByteArray file = fileBytes(name);
    // fileBytes() gives an empty array for a file it cannot open; stopping here names that cause
    // instead of a failed comparison.
    ASSERT_FALSE(file.isEmpty()) << name;
    EXPECT_EQ(reopened(file), file) << name;
  }
}

TEST_F(CsvRead, TypedRowsAreTheRecordsAsPrinted) {
  ResultsTable records;
  fill(records, sampleRecords(), PathMode::OpenPath);
  ResultsTable opened;
  opened.showCsv(readCsv(csvBytes(records)));
  // One data set is made from the records, the other from the printed text, so they can differ by
  // what printing drops: digits beyond the cell's decimals, the border between name and number,
  // and values that are not finite.
  const DataSet want = records.dataSet(), got = opened.dataSet();
  EXPECT_EQ(got.mode, PathMode::OpenPath);
  ASSERT_EQ(got.rows.size(), want.rows.size());
  for (size_t r = 0; r < got.rows.size(); ++r) {
    const Measurement &g = got.rows[r], &w = want.rows[r];
    // A five-digit file number loses its first digit to the name.
    if (w.fileNumber < 10000) {
      EXPECT_EQ(g.name, w.name) << r;
      EXPECT_EQ(g.fileNumber, w.fileNumber) << r;
    } else {
      // The number is printed right behind the name and the reader takes the last four digits as
      // the number. LEAF with 54321 is printed as LEAF54321 and comes back as the name LEAF5 and
      // the number 4321.
      EXPECT_EQ(g.name, w.name + QByteArray::number(w.fileNumber / 10000)) << r;
      EXPECT_EQ(g.fileNumber, w.fileNumber % 10000) << r;
    }
    EXPECT_EQ(g.time, w.time) << r;
    EXPECT_EQ(g.mode, w.mode) << r;
    for (size_t q = 0; q < kQuantityCount; ++q) {
      const double a = g.values[q], b = w.values[q];
      if (std::isnan(b) || std::isinf(b)) {
        // NAN and INF are read as no value.
        EXPECT_TRUE(std::isnan(a)) << r << " " << quantitySymbol(Quantity(q));
      } else {
        // A cell with two decimals is off by at most 0.005 from the value it was printed from; the
        // rest of the tolerance is for the float behind it.
        EXPECT_NEAR(a, b, 0.0051) << r << " " << quantitySymbol(Quantity(q));
      }
    }
  }
}

TEST_F(CsvRead, ATableReadWithoutTypedRowsMakesTheSameRowsWhenAsked) {
  for (const QByteArray& file : {fileBytes("golden_closed.csv"), fileBytes("utf8_intl.csv")}) {
    const CsvData typed = readCsv(file);
    // The empty second argument means that no one is asked whether to go on. The false leaves out
    // the typed rows, so only the cells are filled.
    CsvData bare = readCsv(file, {}, false);
    ASSERT_TRUE(bare.ok());
    EXPECT_TRUE(bare.rows.empty());
    EXPECT_EQ(bare.cells.rowCount(), typed.rows.size());
    ResultsTable t;
    t.showCsv(std::move(bare));
    // The rows are made here, from the cells the table took over, and must equal those made while
    // reading.
    const DataSet d = t.dataSet();
    ASSERT_EQ(d.rows.size(), typed.rows.size());
    for (size_t r = 0; r < d.rows.size(); ++r) {
      EXPECT_EQ(d.rows[r].nameText(), typed.rows[r].nameText()) << r;
      EXPECT_EQ(d.rows[r].fileNumber, typed.rows[r].fileNumber) << r;
      EXPECT_EQ(d.rows[r].time, typed.rows[r].time) << r;
      for (size_t q = 0; q < kQuantityCount; ++q) {
        const double a = d.rows[r].values[q], b = typed.rows[r].values[q];
        // Both sides are parsed from the same text, so they must be exactly equal. NaN never
        // equals itself, so a pair of NaN values is let through by name.
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << r << " " << q;
      }
    }
  }
}

TEST_F(CsvRead, TheEarlierProgramsUnquotedFileOpensWithItsColumns) {
  const CsvData d = readCsv(fileBytes("earlier_open.csv"));
  ASSERT_TRUE(d.ok()) << d.error.toStdString();
  EXPECT_EQ(d.mode, PathMode::OpenPath);
  EXPECT_EQ(d.encoding, CsvEncoding::Gb2312);
  EXPECT_TRUE(d.badLines.empty()) << d.messages(QStringLiteral("t.csv")).join('\n').toStdString();
  ASSERT_EQ(d.rows.size(), 2u);
  const Measurement& a = d.rows[0];
  EXPECT_EQ(a.nameText(), QStringLiteral("杨树"));
  EXPECT_EQ(a.fileNumber, 3);
  EXPECT_EQ(a.time, QDateTime(QDate(2019, 8, 21), QTime(10, 2, 47)));
  // An exact comparison of doubles works here because the cell's decimal text and the literal give
  // the same nearest double. A detour through float would break it for values such as 29.3.
  EXPECT_EQ(a.value(Quantity::Flow), 0.5);
  EXPECT_EQ(a.value(Quantity::PAR), 1800);
  EXPECT_EQ(a.value(Quantity::CO2o), 376);
  EXPECT_EQ(a.value(Quantity::Tleaf), 29.3);
  EXPECT_EQ(a.value(Quantity::Ci), 288.9);
  // DeltaT has no column in an open-path file, and a quantity without a column reads as NaN, not
  // as zero.
  EXPECT_TRUE(std::isnan(a.value(Quantity::DeltaT)));
  EXPECT_EQ(d.rows[1].name, QByteArray("say\"hi")) << "a quote inside an unquoted cell is a plain byte";
  EXPECT_EQ(d.rows[1].value(Quantity::Gs), 140.72);

  ResultsTable t;
  t.showCsv(readCsv(fileBytes("earlier_open.csv")));
  EXPECT_EQ(t.cellText(11, 0), QStringLiteral("Ta(℃)"));
  EXPECT_EQ(t.cellText(0, 1), QStringLiteral("杨树0003"));
  EXPECT_EQ(t.cellText(12, 2), QStringLiteral("29.8"));
  EXPECT_EQ(t.cellText(0, 3), QString()) << "the trailing row";
}

TEST_F(CsvRead, EncodingsAndLineEndsOfOtherTools) {
  const QByteArray gb = fileBytes("golden_closed.csv");
  // Only the encoding is changed here, so this text keeps the blank columns and the trailing row,
  // unlike the program's own UTF-8 export.
  const QByteArray utf8 = common::fromGb(gb).toUtf8();
  // The file without its trailing row is cut by 22 bytes: the last line end, the row's 18 commas
  // and the line end before it. The two line-end cases and the comma case change nothing but the
  // layout.
  const struct {
    const char* what;
    QByteArray file;
    CsvEncoding found;
  } cases[] = {
      {"GB2312", gb, CsvEncoding::Gb2312},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, CsvEncoding::Utf8},
      {"UTF-8 without one (pandas)", utf8, CsvEncoding::Utf8},
      {"LF line ends", QByteArray(gb).replace("\r\n", "\n"), CsvEncoding::Gb2312},
      {"no trailing row, no last line end", gb.chopped(2 + kGridColumns + 2), CsvEncoding::Gb2312},
      {"18 cells without the last comma", QByteArray(gb).replace(", ,\r\n", ", \r\n"), CsvEncoding::Gb2312},
  };
  for (const auto& c : cases) {
    const CsvData d = readCsv(c.file);
    EXPECT_EQ(d.encoding, c.found) << c.what;
    // Whatever the input's layout, saving writes the one GB2312 form again: CRLF, the last comma
    // and the trailing row.
    EXPECT_EQ(reopened(c.file), gb) << c.what;
  }
}

TEST_F(CsvRead, CellsTheReaderTakesAndLeaves) {
  // Cells put into the first row of the closed-path golden file.
  const QByteArray gb = fileBytes("golden_closed.csv");
  const QByteArray row =
      gb.mid(gb.indexOf("\r\n") + 2, gb.indexOf("\r\n", gb.indexOf("\r\n") + 2) - gb.indexOf("\r\n") - 2);
  QList<QByteArray> cells = row.split(',');
  // Splitting at each comma is right only while no cell of this row is quoted with a comma inside.
  // The row has 18 cells and a comma after the last, so the split gives 19 parts, the last one
  // empty.
  ASSERT_EQ(cells.size(), kGridColumns + 1);
  // Works on a copy of the cells, so one case does not change the next.
  const auto rowWith = [&](int col, const QByteArray& cell) {
    QList<QByteArray> c = cells;
    c[col] = cell;
    return c.join(',');
  };
  // The read flag tells whether the row is kept, and Quantity::Count stands for a cell with no
  // number to compare. A cell without a usable number, empty or NAN, still keeps its row and gives
  // kEmpty, while text that is no number at all costs the whole row. The mode cell has to be the
  // full word that fits the header; in the last column any text is let through.
  const struct {
    int col;
    QByteArray cell;
    bool read;
    Quantity q;
    double value;  // for a number cell
  } cases[] = {
      {3, "0.25", true, Quantity::ChamberVolume, 0.25},
      {3, "\"0,25\"", true, Quantity::ChamberVolume, 0.25},
      {3, "-1.5e2", true, Quantity::ChamberVolume, -150},
      {3, "+3", true, Quantity::ChamberVolume, 3},
      {3, ".5", true, Quantity::ChamberVolume, 0.5},
      {3, "", true, Quantity::ChamberVolume, kEmpty},
      {3, "NAN", true, Quantity::ChamberVolume, kEmpty},
      {3, "-INF", true, Quantity::ChamberVolume, kEmpty},
      {3, "1..2", false, Quantity::Count, 0},
      {3, "abc", false, Quantity::Count, 0},
      {3, "\"1,5,6\"", false, Quantity::Count, 0},
      {3, "1e", false, Quantity::Count, 0},
      {7, "31", true, Quantity::DeltaT, 31},
      {1, "2024-06-18 09:12", true, Quantity::Count, 0},
      {1, "0000/00/00  00:00:00", true, Quantity::Count, 0},  // a record without a date
      {1, "2024/06/18", false, Quantity::Count, 0},
      {1, "2024/06/1809:12:05", false, Quantity::Count, 0},  // nothing between date and time
      {1, "2024-06-18T09:12:05", true, Quantity::Count, 0},
      {1, "yesterday", false, Quantity::Count, 0},
      {2, common::toGb(QStringLiteral("开路")), false, Quantity::Count, 0},
      {2, "\xB1\xD5", false, Quantity::Count, 0},
      {17, "anything", true, Quantity::Count, 0},
  };
  for (const auto& c : cases) {
    const CsvData d = readCsv(withRow(gb, rowWith(c.col, c.cell)));
    ASSERT_TRUE(d.ok()) << c.cell.constData();
    // The golden file has three rows, so a refused cell leaves two rows and one bad line.
    EXPECT_EQ(d.rows.size(), c.read ? 3u : 2u) << c.cell.constData();
    EXPECT_EQ(d.badLines.size(), c.read ? 0u : 1u) << c.cell.constData();
    if (c.read && c.q != Quantity::Count) {
      const double v = d.rows[0].value(c.q);
      // kEmpty is NaN, which an equality check would reject even when both sides are NaN.
      if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(v)) << c.cell.constData();
      else EXPECT_EQ(v, c.value) << c.cell.constData();
    }
  }
  // A time without seconds is read as second zero.
  EXPECT_EQ(readCsv(withRow(gb, rowWith(1, "2024-06-18 09:12"))).rows[0].time,
            QDateTime(QDate(2024, 6, 18), QTime(9, 12)));
  // The all-zero date is what a record without a date prints, so the row is read but its time is
  // invalid.
  EXPECT_FALSE(readCsv(withRow(gb, rowWith(1, "0000/00/00  00:00:00"))).rows[0].time.isValid());

  // The last four digits are the number and everything before them is the name, which may be
  // empty. Without such digits the whole cell is the name and the number is -1.
  const struct {
    QByteArray cell;
    QByteArray name;
    int number;
  } names[] = {
      {"LEAF0012", "LEAF", 12},
      {"A165535", "A16", 5535},  // five digits: the last four are the number
      {"\xB0\xFF\x81"
       "0007",
       "\xB0\xFF\x81", 7},  // no GB2312, kept as it was
      {"abc", "abc", -1},
      {"0001", "", 1},
  };
  for (const auto& n : names) {
    const CsvData d = readCsv(withRow(gb, rowWith(0, n.cell)));
    ASSERT_EQ(d.rows.size(), 3u) << n.cell.constData();
    EXPECT_EQ(d.rows[0].name, n.name) << n.cell.constData();
    EXPECT_EQ(d.rows[0].fileNumber, n.number) << n.cell.constData();
  }
}

TEST_F(CsvRead, ValuesThatAreNoFiniteNumberAreLeftOutAlikeAndAnUnderflowIsZero) {
  const QByteArray gb = fileBytes("golden_closed.csv");
  const QList<QByteArray> lines = gb.split('\n');
  // Splitting at the line feed leaves the carriage return at the end of the line, and chopped(1)
  // takes it off.
  QList<QByteArray> cells = lines[1].chopped(1).split(',');
  // A double ends near 1.8e308, so 1e308 is kept while 1e309 overflows and counts as not finite.
  // At the other end 4.9e-324 is the smallest value above zero and is kept, while 1e-400 falls
  // below it and becomes 0 without a note.
  const struct {
    QByteArray cell;
    double value;  // NaN: left out with a note naming the cell
  } cases[] = {
      {"NAN", kEmpty},    {"NaN", kEmpty},    {"-nan", kEmpty},      {"+NaN", kEmpty},
      {"INF", kEmpty},    {"-INF", kEmpty},   {"inf", kEmpty},       {"Infinity", kEmpty},
      {"1e309", kEmpty},  {"-1e309", kEmpty}, {"1.5e99999", kEmpty}, {"1e308", 1e308},
      {"-1e308", -1e308}, {"1e-400", 0},      {"\"-2,5e-999\"", 0},  {"4.9e-324", 4.9e-324},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell.constData());
    QList<QByteArray> row = cells;
    // Index 12 is the 13th column, which is how the message below counts it. In a closed-path file
    // it holds Ta.
    row[12] = c.cell;
    const CsvData d = readCsv(withRow(gb, row.join(',')));
    ASSERT_TRUE(d.ok());
    ASSERT_EQ(d.rows.size(), 3u) << "the row is read";
    EXPECT_TRUE(d.badLines.empty());
    const double v = d.rows[0].value(columnQuantity(PathMode::ClosedPath, 12));
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << v;
      ASSERT_EQ(d.valueNotes.size(), 1u);
      EXPECT_EQ(d.valueNotes[0].line, 2);
      EXPECT_EQ(d.messages(QStringLiteral("t.csv")).last(),
                QStringLiteral("第2行第13列的数值%1不是有限数，此值未读入。").arg(QString::fromLatin1(c.cell)));
      EXPECT_EQ(d.valueNoteCount, 1u);
    } else {
      EXPECT_EQ(v, c.value);
      EXPECT_TRUE(d.valueNotes.empty());
    }
  }
}

TEST_F(CsvRead, TheHeaderDecidesTheEncodingAndOneBadLineIsLeftOutAlone) {
  const QByteArray gb = fileBytes("golden_open.csv");
  const QByteArray utf8 = common::fromGb(gb).toUtf8();
  const QByteArray bom = "\xEF\xBB\xBF";
  // A stray byte in the second row's name.
  const auto stray = [](QByteArray f) {
    return f.replace("LEAF0002",
                     "LE\xFF"
                     "AF0002");
  };
  const struct {
    const char* what;
    QByteArray file;
    CsvEncoding found;
    int leftOut;       // the line left out, or 0
    const char* note;  // about the file, or nullptr
  } cases[] = {
      {"UTF-8 with a stray byte", stray(utf8), CsvEncoding::Utf8, 3, nullptr},
      {"the same with a byte-order mark", bom + stray(utf8), CsvEncoding::Utf8, 3, nullptr},
      {"GB2312 with a stray byte", QByteArray(gb).replace(", ,\r\nLEAF0002", ",\xB0\x30,\r\nLEAF0002"),
       CsvEncoding::Gb2312, 2, nullptr},
      {"GB2312 behind a byte-order mark", bom + gb, CsvEncoding::Gb2312, 0,
       "文件开头有UTF-8的字节顺序标记，但内容是GB2312编码，已按GB2312读入。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CsvData d = readCsv(c.file);
    ASSERT_TRUE(d.ok()) << d.error.toStdString();
    EXPECT_EQ(d.encoding, c.found);
    EXPECT_EQ(d.rows.size(), c.leftOut ? 2u : 3u);
    ASSERT_EQ(d.badLines.size(), c.leftOut ? 1u : 0u);
    if (c.leftOut) {
      EXPECT_EQ(d.badLines[0].line, c.leftOut);
    }
    EXPECT_EQ(d.notes, c.note ? QStringList{QString::fromUtf8(c.note)} : QStringList());
  }
  // A mark on a first line that is no UTF-8 says so.
  const CsvData d = readCsv(bom + "Zebra\xB0,notes\r\nhello\r\n");
  EXPECT_EQ(d.error, QStringLiteral("文件开头有UTF-8的字节顺序标记，但第一行不是UTF-8编码，不是光合数据的CSV文件。"));
}

TEST_F(CsvRead, NamesOfAUtf8FileAreKeptAsTheyWere) {
  const QByteArray file = fileBytes("utf8_intl.csv");
  // The mark has to be there because the comparison below cuts off the file's first three bytes.
  ASSERT_TRUE(file.startsWith("\xEF\xBB\xBF"));
  CsvData d = readCsv(file);
  ASSERT_TRUE(d.ok()) << d.error.toStdString();
  EXPECT_TRUE(d.badLines.empty());
  ASSERT_EQ(d.rows.size(), 5u);
  EXPECT_EQ(d.rows[0].nameText(), QStringLiteral("Blattä"));
  EXPECT_EQ(d.rows[2].nameText(), QStringLiteral("Blattö"));
  EXPECT_EQ(d.rows[4].nameText(), QStringLiteral("杨树"));
  EXPECT_NE(d.rows[0].name, d.rows[2].name) << "two leaves, two curves";
  ResultsTable t;
  t.showCsv(std::move(d));
  // Grid row 3 is the third record, d.rows[2], as row 0 is the header.
  EXPECT_EQ(t.cellText(0, 3), QStringLiteral("Blattö0001"));
  EXPECT_EQ(t.cellText(2, 3), QStringLiteral("开路"));
  const QByteArray clean = csvBytes(t, CsvEncoding::Utf8);
  EXPECT_EQ(clean, testing_support::cleanCsvOf(QString::fromUtf8(file.mid(3)))) << "the names as they were";
  // The saved form must be stable: opening and saving it once more changes nothing.
  EXPECT_EQ(reopened(clean, CsvEncoding::Utf8), clean);

  // Only a GB2312 save meets what it cannot hold, and says which.
  Gb2312Loss loss;
  QByteArray gb;
  // The sink collects the pieces and returns true to go on. The loss is filled in during the same
  // write, so the file is written in spite of it.
  ASSERT_TRUE(writeCsv(
      t,
      [&](const char* b, qsizetype n) {
        gb.append(b, n);
        return true;
      },
      CsvEncoding::Gb2312, &loss));
  // Two leaves with two records each have a letter that GB2312 lacks; the fifth name fits. Each
  // such letter becomes a question mark, as the check on the bytes shows.
  EXPECT_EQ(loss.cells, 4u);
  EXPECT_EQ(loss.texts, (QStringList{"Blattä0001", "Blattä0002", "Blattö0001", "Blattö0002"}));
  EXPECT_TRUE(gb.contains("\r\nBlatt?0001,"));
  EXPECT_TRUE(gb.contains("\r\n" + common::toGb(QStringLiteral("杨树0012,"))));
  // What was lost is lost once: the GB2312 file itself opens and saves without further change.
  EXPECT_EQ(reopened(gb), gb);
  Gb2312Loss none;
  // The sink throws the bytes away, since only the loss report matters here; a UTF-8 save has
  // nothing to report.
  writeCsv(
      t, [](const char*, qsizetype) { return true; }, CsvEncoding::Utf8, &none);
  EXPECT_TRUE(none.empty());
}

TEST_F(CsvRead, LinesOfManyFieldsAndFilesOfBadLinesCostNoMemoryPerLine) {
  const QByteArray gb = fileBytes("golden_open.csv");
  const QByteArray header = gb.left(gb.indexOf("\r\n") + 2);
  // The first row with its line end, so that copies of it can simply be strung together.
  const QByteArray row = gb.mid(header.size(), gb.indexOf("\r\n", header.size()) + 2 - header.size());
  // A line of a million commas is one line with that many cells, or a blank
  // line when they hold nothing.
  const CsvData commas =
      readCsv(header + row + "x" + QByteArray(1000000, ',') + "\r\n" + row + QByteArray(1000000, ','));
  // Two good rows remain. The last line, commas only and without a line end, counts neither as a
  // row nor as a bad line.
  EXPECT_EQ(commas.rows.size(), 2u);
  ASSERT_EQ(commas.badLines.size(), 1u);
  // The empty cell behind a last comma is not counted, here as in a normal row, so a million
  // commas make a million columns.
  EXPECT_EQ(commas.badLines[0].reason, QStringLiteral("有1000000列，列数过多，未读入"));
  // Ten thousand bad lines: the first hundred named, the others counted.
  const CsvData bad = readCsv(header + row + QByteArray("x\r\n").repeated(10000));
  // One good row is needed in front: a file with bad lines alone counts as having no data and
  // would give an error instead.
  EXPECT_EQ(bad.rows.size(), 1u);
  EXPECT_EQ(bad.badLineCount, 10000u);
  EXPECT_EQ(bad.badLines.size(), 100u);
  // One message that the file was opened, one for each of the 100 lines kept, and one for the
  // remaining 10000 - 100 = 9900.
  EXPECT_EQ(bad.messages(QStringLiteral("t.csv")).size(), 1 + 100 + 1);
  EXPECT_EQ(bad.messages(QStringLiteral("t.csv")).last(), QStringLiteral("另有9900行未读入。"));
}

TEST_F(CsvRead, AReadIsBrokenOffWhenAskedAndATableWithoutARowIsNoTable) {
  const QByteArray gb = fileBytes("golden_open.csv");
  const QByteArray header = gb.left(gb.indexOf("\r\n") + 2);
  const QByteArray row = gb.mid(header.size(), gb.indexOf("\r\n", header.size()) + 2 - header.size());
  qsizetype asked = -1;
  const QByteArray big = header + row.repeated(20000);
  int calls = 0;
  // The callback gets the number of bytes done and returns whether to go on: the first call
  // returns true, the second false. So the read is broken off in the middle of the 20000 rows.
  const CsvData stopped = readCsv(big, [&](qsizetype done) {
    asked = done;
    return ++calls < 2;  // asked before the first row, then every few thousand rows
  });
  EXPECT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.stopped);
  // Rows read before the stop are dropped, so a stopped read cannot pass for a shorter file.
  EXPECT_TRUE(stopped.rows.empty());
  EXPECT_GT(asked, header.size());
  EXPECT_LT(asked, big.size());
  // The same for one endless line.
  EXPECT_TRUE(readCsv(header + QByteArray(3000000, ','), [](qsizetype) { return false; }).stopped);

  // In all three the header is accepted but no row is left, and bad lines do not count as data.
  const struct {
    const char* what;
    QByteArray file;
  } empty[] = {
      {"header only", header},
      {"header and the trailing row", header + QByteArray(kGridColumns, ',') + "\r\n"},
      {"header and bad lines", header + "x\r\ny\r\n"},
  };
  for (const auto& c : empty) {
    const CsvData d = readCsv(c.file);
    EXPECT_FALSE(d.ok()) << c.what;
    EXPECT_EQ(d.error, QStringLiteral("文件中没有可读入的光合数据。")) << c.what;
  }
}

TEST_F(CsvRead, FilesThatCannotBeReadLeaveTheTableAsItWas) {
  const QByteArray gb = fileBytes("golden_open.csv");
  const QByteArray header = gb.left(gb.indexOf("\r\n") + 2);
  // The binary case is built with an explicit length because it contains zero bytes, at which a
  // plain literal would end. The case of 16 cells takes the last quantity and the blank column out
  // of the 18.
  const struct {
    const char* what;
    QByteArray file;
    const char* error;
  } cases[] = {
      {"empty", "", "文件为空，没有可读入的数据。"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "文件为空，没有可读入的数据。"},
      {"binary", QByteArray("\x5A\x10\x41\x31\x00\x00", 6).repeated(20), "文件含有二进制数据，不是光合数据的CSV文件。"},
      {"wrong header", QByteArray(gb).replace("Ci(ppm)", "Ci(ppb)"),
       "文件的第一行不是开路或闭路测量的表头，不是光合数据的CSV文件。"},
      {"header of 16 cells", QByteArray(gb).replace("Ci(ppm), ,", ""),
       "文件的第一行不是开路或闭路测量的表头，不是光合数据的CSV文件。"},
      {"text that is no table", "Hello, world\r\n1,2,3\r\n",
       "文件的第一行不是开路或闭路测量的表头，不是光合数据的CSV文件。"},
      {"header with invalid GB2312", QByteArray(header).replace(0, 2, "\xB0\x30") + gb.mid(header.size()),
       "文件的第一行不是开路或闭路测量的表头，不是光合数据的CSV文件。"},
  };
  // The table starts with closed-path rows while most of the cases are made from an open-path
  // file, so a mode taken over by mistake would show as well.
  ResultsTable t;
  t.showCsv(readCsv(fileBytes("golden_closed.csv")));
  const QByteArray before = csvBytes(t);
  for (const auto& c : cases) {
    CsvData d = readCsv(c.file);
    EXPECT_FALSE(d.ok()) << c.what;
    EXPECT_EQ(d.messages(QStringLiteral("t.csv")),
              QStringList{QStringLiteral("t.csv: ") + QString::fromUtf8(c.error) + QStringLiteral("表格未改变。")})
        << c.what;
    // The failed result is handed to the table on purpose: showCsv() has to ignore it and leave
    // rows and mode alone.
    t.showCsv(std::move(d));
    EXPECT_EQ(csvBytes(t), before) << c.what;
    EXPECT_EQ(t.mode(), PathMode::ClosedPath) << c.what;
  }
}

TEST_F(CsvRead, RowsThatCannotBeReadAreNamedAndLeftOut) {
  const QByteArray gb = fileBytes("golden_open.csv");
  // The pieces keep their carriage return, so the header gets just its line feed back, and the row
  // loses the carriage return to allow cells to be added at its end.
  const QList<QByteArray> lines = gb.split('\n');  // header, three rows, trailing row
  const QByteArray header = lines[0] + '\n', row = lines[1].chopped(1);
  const auto file = [&](const QByteArray& bad) { return header + row + "\r\n" + bad + "\r\n" + row + "\r\n"; };
  const QString kOpenedTwo = QStringLiteral("已打开CSV文件t.csv，光合数据个数:2");
  // A row may end in a comma, which is not counted as a further column, but any text behind that
  // comma makes a 19th one. A decimal comma without quotes splits its cell in two and gives the
  // same count. The bad number has a letter O in place of the zero of 402.
  const struct {
    const char* what;
    QByteArray bad;
    const char* message;  // for line 3
  } cases[] = {
      {"short row", "LEAF0001,2024/06/18  09:12:05,", "第3行只有2列，列数不足，未读入。"},
      {"long row", row + "x,", "第3行有19列，列数过多，未读入。"},
      {"one more non-empty cell", row + "x", "第3行有19列，列数过多，未读入。"},
      {"unquoted decimal comma", QByteArray(row).replace("0.50", "0,50"), "第3行有19列，列数过多，未读入。"},
      {"bad number", QByteArray(row).replace("402", "4O2"), "第3行第8列的数值无法识别，未读入。"},
      {"bad date", QByteArray(row).replace("2024/06/18", "18.06.2024"), "第3行的时间日期无法识别，未读入。"},
      {"other mode", QByteArray(row).replace("\xBF\xAA", "\xB1\xD5"), "第3行的测量方式与表头不符，未读入。"},
      {"invalid GB2312", QByteArray(row).replace(", ,", ",\xB0\x30,"), "第3行含有无效的GB2312字符，未读入。"},
      {"text after a quoted cell", QByteArray(row).replace("0.50", "\"0.5\"0"), "第3行的引号位置不对，未读入。"},
  };
  for (const auto& c : cases) {
    const CsvData d = readCsv(file(c.bad));
    ASSERT_TRUE(d.ok()) << c.what;
    EXPECT_EQ(d.rows.size(), 2u) << c.what;
    EXPECT_EQ(d.messages(QStringLiteral("t.csv")), (QStringList{kOpenedTwo, QString::fromUtf8(c.message)})) << c.what;
  }

  // A quote that never ends takes the rest of the file with it; the rows
  // before it stay, and a cell across lines counts its lines.
  const QByteArray quoted = header + QByteArray(row).replace("LEAF0001", "\"LE\r\nAF0001\"") + "\r\n" +
                            QByteArray(row).replace("0.50", "\"0.50") + "\r\n" + row + "\r\n";
  const CsvData d = readCsv(quoted);
  EXPECT_EQ(d.rows.size(), 1u);
  EXPECT_EQ(d.messages(QStringLiteral("t.csv")),
            (QStringList{QStringLiteral("已打开CSV文件t.csv，光合数据个数:1"),
                         QStringLiteral("第4行起的引号没有结束，此行及其后的内容未读入。")}));

  // UTF-8 that goes wrong inside a row's name.
  const QByteArray utf8Row = common::fromGb(row + "\r\n").toUtf8();
  const QByteArray utf8Start = "\xEF\xBB\xBF" + common::fromGb(header).toUtf8() + utf8Row;
  // The good row from its first comma on; each bad name is put in front of it and so replaces only
  // the name cell.
  const QByteArray utf8Rest = common::fromGb(row.mid(row.indexOf(','))).toUtf8();
  // Each sequence is bad in a different way, and each must cost its own line and no more. Several
  // literals are split so that the digits of the file number are not taken into the hex escape
  // before them.
  const struct {
    const char* what;
    QByteArray name;
  } sequences[] = {
      {"a lead byte without its follower", "A\xC3(0001"},
      {"overlong two bytes, lead C0",
       "A\xC0\xAF"
       "0001"},
      {"overlong two bytes, lead C1",
       "A\xC1\xBF"
       "0001"},
      {"overlong three bytes",
       "A\xE0\x80\xAF"
       "0001"},
      {"a surrogate",
       "A\xED\xA0\x80"
       "0001"},
      {"beyond U+10FFFF",
       "A\xF4\x90\x80\x80"
       "0001"},
      {"a follower alone",
       "A\x80"
       "0001"},
      {"a sequence cut at the name's end", "A0001\xE4\xB8"},
  };
  for (const auto& q : sequences) {
    const CsvData u = readCsv(utf8Start + q.name + utf8Rest + "\r\n" + utf8Row);
    EXPECT_EQ(u.rows.size(), 2u) << q.what;
    EXPECT_EQ(u.messages(QStringLiteral("t.csv")), (QStringList{QStringLiteral("已打开CSV文件t.csv，光合数据个数:2"),
                                                                QStringLiteral("第3行含有无效的UTF-8字符，未读入。")}))
        << q.what;
  }
}

// The UTF-8 export is for R, pandas and spreadsheets: a byte-order mark, the
// header and one line per record, no blank columns, "," only between cells,
// an ISO time, the GB2312 file's quoting.
TEST_F(CsvRead, Utf8IsTheFormForOtherTools) {
  // With a decimal comma the numbers need quotes, so the quoting is tested together with the
  // separator; integers such as 100 stay bare.
  pinLocale(QLocale(QLocale::German, QLocale::Germany));
  const struct {
    PathMode mode;
    const char* header;
    const char* firstRow;
  } cases[] = {
      {PathMode::OpenPath,
       "\xEF\xBB\xBF文件名,时间日期,测量方式,V(L/min),A(cm2),P(bar),PAR(umol/m2/s),CO2i(ppm),CO2o(ppm),RHi(%),RHo(%),"
       "Ta(℃),Tleaf(℃),Pn(umol/m2/s),Tr(mmol/m2/s),Gs(mmol/m2/s),Ci(ppm)\r\n",
       "杨树0003,2024-06-18 09:11:01,开路,\"0,46\",\"6,25\",\"1,005\",100,401,379,\"45,1\",\"55,2\",\"25,1\",\"26,3\","
       "\"-1,04\",\"2,12\",\"82,50\",\"411,6\"\r\n"},
      {PathMode::ClosedPath,
       "\xEF\xBB\xBF文件名,时间日期,测量方式,V(L),A(cm2),P(bar),PAR(umol/m2/s),Δt(s),CO2i(ppm),CO2o(ppm),RHi(%),RHo(%),"
       "Ta(℃),Pn(umol/m2/s),Tr(mmol/m2/s)\r\n",
       "杨树0003,2024-06-18 09:12:02,闭路,\"0,50\",\"6,50\",\"1,005\",200,32,402,378,\"45,2\",\"55,3\",\"25,2\","
       "\"-2,08\",\"3,12\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    ResultsTable t;
    fill(t, sampleRecords(), c.mode);
    const QByteArray utf8 = csvBytes(t, CsvEncoding::Utf8);
    EXPECT_TRUE(utf8.startsWith(QByteArray(c.header) + c.firstRow)) << utf8.left(400).constData();
    // The same table saved as GB2312 and then brought into the clean form has to give identical
    // bytes, which checks all rows and not just the first.
    EXPECT_EQ(utf8, testing_support::cleanCsvOfGb(csvBytes(t)));
    // Five records and the header make six line ends; a trailing row of empty cells would add one
    // more.
    EXPECT_EQ(utf8.count("\r\n"), qsizetype(t.recordCount()) + 1) << "the header and a line per record";
    EXPECT_FALSE(utf8.contains(",\r\n")) << "no empty cell at a line's end";
    // The line feed in front places the replacement character at the start of a line, where the
    // name stands.
    EXPECT_TRUE(utf8.contains("\n\xEF\xBF\xBD")) << "a name byte that is no GB2312 becomes U+FFFD";
    // Written in pieces through a sink that fails: stops and says so.
    int calls = 0;
    // The sink returns false on its first call, since 1 is not above 5. One call in all means that
    // the writer stops at the first refusal and passes it on as its own result.
    EXPECT_FALSE(writeCsv(
        t, [&](const char*, qsizetype) { return ++calls > 5; }, CsvEncoding::Utf8));
    EXPECT_EQ(calls, 1);
  }
}

// Either file gives the same records: the typed rows, and the table's cells.
TEST_F(CsvRead, TheUtf8ExportReadsBackAsTheSameRecords) {
  for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
    SCOPED_TRACE(int(mode));
    // The name that is no GB2312 is left out, because its replacement characters would make the
    // two files differ.
    ResultsTable records;
    fill(records, sampleRecords(false), mode);
    const CsvData gb = readCsv(csvBytes(records));
    CsvData utf8 = readCsv(csvBytes(records, CsvEncoding::Utf8));
    ASSERT_TRUE(utf8.ok()) << utf8.error.toStdString();
    EXPECT_TRUE(utf8.badLines.empty()) << utf8.messages(QStringLiteral("t.csv")).join('\n').toStdString();
    EXPECT_EQ(utf8.mode, mode);
    ASSERT_EQ(utf8.rows.size(), gb.rows.size());
    for (size_t i = 0; i < gb.rows.size(); ++i) {
      EXPECT_EQ(utf8.rows[i].nameText(), gb.rows[i].nameText()) << i;
      EXPECT_EQ(utf8.rows[i].fileNumber, gb.rows[i].fileNumber) << i;
      EXPECT_EQ(utf8.rows[i].time, gb.rows[i].time) << i;
      // Quantity::Count is the end of the enumeration, so the loop covers each quantity, also
      // those without a column in this mode, which are NaN on both sides.
      for (int q = 0; q < int(Quantity::Count); ++q) {
        const double a = gb.rows[i].value(Quantity(q)), b = utf8.rows[i].value(Quantity(q));
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i << " quantity " << q;
      }
    }
    ResultsTable opened;
    // The UTF-8 file has no blank columns and no trailing row, yet the loop covers the whole grid,
    // so the table has to supply them itself.
    opened.showCsv(std::move(utf8));
    for (int col = 0; col < kGridColumns; ++col)
      for (int row = 0; row < records.gridRowCount(); ++row)
        EXPECT_EQ(opened.cellText(col, row), records.cellText(col, row)) << col << "," << row;
  }
}

// Going from records to a file and back to records shows that each change replaces source, mode
// and rows together, with nothing left from the one before.
TEST_F(CsvRead, TheTableTellsWhereItsRowsCameFrom) {
  ResultsTable t;
  EXPECT_EQ(t.source(), ResultsTable::Source::None);
  fill(t, sampleRecords(), PathMode::ClosedPath);
  EXPECT_EQ(t.source(), ResultsTable::Source::Records);
  t.showCsv(readCsv(fileBytes("golden_open.csv")));
  EXPECT_EQ(t.source(), ResultsTable::Source::Csv);
  EXPECT_EQ(t.mode(), PathMode::OpenPath);
  EXPECT_EQ(t.recordCount(), 3u);
  EXPECT_EQ(t.dataSet().rows.size(), 3u);
  EXPECT_EQ(t.dataSet().rows[2].nameText(), QStringLiteral("杨树"));
  // Filling from records after a file was shown has to drop the file's three rows and its
  // open-path mode.
  fill(t, sampleRecords(), PathMode::ClosedPath);
  EXPECT_EQ(t.source(), ResultsTable::Source::Records);
  EXPECT_EQ(t.dataSet().rows.size(), 5u);
  EXPECT_EQ(t.cellText(0, 1), QStringLiteral("杨树0003"));
}

}  // namespace
