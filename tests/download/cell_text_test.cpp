// Cell texts of the results table: file names, date-time, number patterns,
// unsigned values, the locale's decimal separator; the rows of a fill.
#include "common/gb_text.h"
#include "common/number_format.h"
#include "download/download.h"
#include "download/results_table.h"
#include "record_bytes.h"

#include <QLocale>
#include "support/locale_pin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace download;
using testing_support::RecordBytes;

namespace {

using testing_support::pinLocale;

// A buffer as a download leaves it: the bytes, then zeros to the end.
std::vector<uint8_t> bufferOf(const QByteArray& bytes) {
  // The vector starts as kDownloadBufferSize zeros and the bytes are copied over its front, so
  // everything behind them stays zero. The bytes must fit into that size.
  std::vector<uint8_t> b(kDownloadBufferSize, 0);
  std::memcpy(b.data(), bytes.constData(), size_t(bytes.size()));
  return b;
}

// The decimal separator follows the locale, so SetUp pins US English, which gives the dot in the
// expected texts, and TearDown puts the C locale back for the tests that follow. Each test gets a
// fresh table, which is why RowsOfAFill can look at one that was never filled.
struct Cells : ::testing::Test {
  void SetUp() override { pinLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { pinLocale(QLocale::c()); }

  ResultsTable table;
  void fillWith(const QByteArray& bytes, PathMode mode) {
    // The buffer dies when this function returns, so the cells read afterwards must come from what
    // the table took during fill().
    const auto b = bufferOf(bytes);
    table.fill(b.data(), b.size(), mode);
  }
  // The cell of the first record, as shown and as written to the file.
  QString shown(const QByteArray& record, PathMode mode, int col) {
    // Each call fills the table anew, so a written() call that follows reads this same record. Row
    // 1 is the first record because row 0 holds the header texts.
    fillWith(record, mode);
    return table.cellText(col, 1);
  }
  // Gives the bytes of one cell alone, without separators or quotes. It does not fill the table
  // itself, so a fillWith() or shown() must come first; row 0 gives the header's bytes.
  QByteArray written(int col, int row = 1) {
    QByteArray out;
    table.appendCellBytes(out, col, row);
    return out;
  }
};

constexpr auto Open = PathMode::OpenPath;
constexpr auto Closed = PathMode::ClosedPath;

// The first RecordBytes argument holds the mode flags: 0x10 records are looked up in an open-path
// fill, 0x20 in a closed-path one, 0x30 in either. One column can hold different quantities:
// column 7 is CO2i when open but DeltaT when closed, which moves CO2i to 8 and Ta from 11 to 12.
// Raw integers are scaled as they are printed: Flow 5 counts hundredths and becomes 0.05, RHi 655
// counts tenths and becomes 65.5.
TEST_F(Cells, TextsOfRecordCells) {
  const QByteArray gbName = common::toGb(QStringLiteral("杨树"));
  // The values 270.25 and -0.125 are exact in binary, so they are true ties: away from zero gives
  // 270.3 and -0.13, while rounding to even would give 270.2 and -0.12. The name with a zero
  // inside is passed with its length of 4, because a plain literal would end at the zero and the X
  // would never reach the record.
  const struct {
    const char* what;
    QByteArray record;
    PathMode mode;
    int col;
    const char* text;  // UTF-8
  } cases[] = {
      {"name and number", RecordBytes(0x10, "A1", 7), Open, 0, "A10007"},
      {"five-digit number", RecordBytes(0x10, "A1", 10000), Open, 0, "A110000"},
      {"largest number", RecordBytes(0x10, "LEAF", 65535), Open, 0, "LEAF65535"},
      {"eight-byte name", RecordBytes(0x10, "ABCDEFGH", 12), Open, 0, "ABCDEFGH0012"},
      {"name ends at its first zero byte", RecordBytes(0x10, QByteArray("AB\0X", 4), 1), Open, 0, "AB0001"},
      {"GB2312 name", RecordBytes(0x10, gbName, 3), Open, 0, "杨树0003"},
      {"closed-path name", RecordBytes(0x20, "MAIZE", 21), Closed, 0, "MAIZE0021"},
      {"date-time", RecordBytes().when(2023, 5, 7, 8, 9, 3), Open, 1, "2023/05/07  08:09:03"},
      {"three-digit month", RecordBytes().when(2023, 123, 31, 23, 59, 59), Open, 1, "2023/123/31  23:59:59"},
      {"year zero", RecordBytes().when(0, 0, 0, 0, 0, 0), Open, 1, "0000/00/00  00:00:00"},
      {"mode open", RecordBytes(0x30), Open, 2, "开路"},
      {"mode closed", RecordBytes(0x30), Closed, 2, "闭路"},
      {"Flow raw 50", RecordBytes().u8(rec::Flow, 50), Open, 3, "0.50"},
      {"Flow raw 5", RecordBytes().u8(rec::Flow, 5), Open, 3, "0.05"},
      {"Flow raw 255", RecordBytes().u8(rec::Flow, 255), Open, 3, "2.55"},
      {"ChamberVolume", RecordBytes(0x20).f32(rec::ChamberVolume, 0.25f), Closed, 3, "0.25"},
      {"LeafArea 6", RecordBytes().f32(rec::LeafArea, 6.0f), Open, 4, "6.00"},
      {"Pressure rounds down", RecordBytes().f32(rec::Pressure, 1.01325f), Open, 5, "1.013"},
      {"Pressure rounds up", RecordBytes().f32(rec::Pressure, 0.9126f), Open, 5, "0.913"},
      {"PAR", RecordBytes().u16(rec::PAR, 1200), Open, 6, "1200"},
      {"u16 32768 is unsigned", RecordBytes().u16(rec::PAR, 32768), Open, 6, "32768"},
      {"u16 65535", RecordBytes().u16(rec::CO2i, 65535), Open, 7, "65535"},
      {"zero", RecordBytes().u16(rec::CO2o, 0), Open, 8, "0"},
      {"DeltaT", RecordBytes(0x20).u16(rec::DeltaT, 40000), Closed, 7, "40000"},
      {"closed CO2i", RecordBytes(0x20).u16(rec::CO2i, 401), Closed, 8, "401"},
      {"RHi raw 655", RecordBytes().u16(rec::RHi, 655), Open, 9, "65.5"},
      {"RHo raw 3", RecordBytes().u16(rec::RHo, 3), Open, 10, "0.3"},
      {"Ta raw 0xFFFF", RecordBytes().u16(rec::Ta, 0xFFFF), Open, 11, "6553.5"},
      {"Tleaf", RecordBytes().u16(rec::Tleaf, 264), Open, 12, "26.4"},
      {"closed Ta", RecordBytes(0x20).u16(rec::Ta, 251), Closed, 12, "25.1"},
      {"Pn negative", RecordBytes().f32(rec::Pn, -1.5f), Open, 13, "-1.50"},
      {"Pn tiny negative rounds to zero, no sign", RecordBytes().f32(rec::Pn, -0.001f), Open, 13, "0.00"},
      {"Tr", RecordBytes().f32(rec::Tr, 3.456f), Open, 14, "3.46"},
      {"Gs", RecordBytes().f32(rec::Gs, 250.5f), Open, 15, "250.50"},
      {"Gs large", RecordBytes().f32(rec::Gs, 123456.0f), Open, 15, "123456.00"},
      {"Ci tie away from zero", RecordBytes().f32(rec::Ci, 270.25f), Open, 16, "270.3"},
      {"closed Tr", RecordBytes(0x20).f32(rec::Tr, -0.125f), Closed, 14, "-0.13"},
      {"open column 17", RecordBytes(), Open, 17, " "},
      {"closed columns 15", RecordBytes(0x20), Closed, 15, " "},
      {"closed columns 17", RecordBytes(0x20), Closed, 17, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.record, c.mode, c.col), QString::fromUtf8(c.text)) << c.what;
}

// A value the instrument could not compute is shown and written as it is,
// its sign kept, never as a number.
TEST_F(Cells, NonFiniteValuesAreShownAndWrittenAsSuch) {
  const struct {
    const char* what;
    QByteArray record;
    PathMode mode;
    int col;
    const char* text;
  } cases[] = {
      {"Pn minus infinity", RecordBytes().f32(rec::Pn, -INFINITY), Open, 13, "-INF"},
      {"Tr infinity", RecordBytes().f32(rec::Tr, INFINITY), Open, 14, "INF"},
      {"Gs not a number", RecordBytes().f32(rec::Gs, NAN), Open, 15, "NAN"},
      {"closed Tr minus infinity", RecordBytes(0x20).f32(rec::Tr, -INFINITY), Closed, 14, "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This line must stay before the next one: shown() makes the fill that written() then reads,
    // so both look at the same record.
    EXPECT_EQ(shown(c.record, c.mode, c.col), QLatin1String(c.text));
    EXPECT_EQ(written(c.col), c.text);
  }
}

TEST_F(Cells, TheFileGetsTheInstrumentsNameBytesAndGb2312Texts) {
  const QByteArray name("\xD1\xEE\xCA\xF7", 4);  // 杨树
  // The name is given as raw GB2312 bytes and must come out unchanged in front of the four-digit
  // file number, here 3 padded to 0003.
  fillWith(RecordBytes(0x10, name, 3), Open);
  EXPECT_EQ(written(0), name + "0003");
  EXPECT_EQ(written(2), QByteArray("\xBF\xAA\xC2\xB7"));             // 开路
  EXPECT_EQ(written(0, 0), QByteArray("\xCE\xC4\xBC\xFE\xC3\xFB"));  // 文件名
  EXPECT_EQ(written(11, 0), QByteArray("Ta(\xA1\xE6)"));
  // The delta heads column 7 only in closed-path mode, so its two GB2312 bytes need a second fill.
  fillWith(RecordBytes(0x20), Closed);
  EXPECT_EQ(written(7, 0), QByteArray("\xA6\xA4t(s)"));
}

TEST_F(Cells, ADecimalCommaLocaleChangesOnlyTheSeparator) {
  // Replaces the locale that SetUp pinned, and does so before the fill, so that the fill and the
  // reading of the cells see the same separator.
  pinLocale(QLocale(QLocale::German, QLocale::Germany));
  const QByteArray r = RecordBytes()
                           .u8(rec::Flow, 50)
                           .f32(rec::Gs, 12345.678f)
                           .f32(rec::Pn, -1.5f)
                           .u16(rec::RHi, 655)
                           .u16(rec::PAR, 40000);
  // shown() fills the table here and the lines below read that same fill. German would usually
  // write 12.345,68 for the Gs value; only the comma may appear, so that the cell still reads back
  // as one plain number.
  EXPECT_EQ(shown(r, Open, 3), QStringLiteral("0,50"));
  EXPECT_EQ(table.cellText(15, 1), QStringLiteral("12345,68")) << "no group separator";
  EXPECT_EQ(table.cellText(13, 1), QStringLiteral("-1,50")) << "ASCII minus";
  EXPECT_EQ(table.cellText(9, 1), QStringLiteral("65,5"));
  EXPECT_EQ(table.cellText(6, 1), QStringLiteral("40000"));
  // The file's cell has the comma too, still unquoted at this level; quotes belong to the writing
  // of the whole line.
  EXPECT_EQ(written(3), QByteArray("0,50"));
}

TEST_F(Cells, HeadersOfBothModes) {
  // One text for each of the kGridColumns columns. A column without a quantity has a single space
  // as its header, not an empty text: the last one when open, the last three when closed.
  const char* open[] = {"文件名",         "时间日期",      "测量方式",      "V(L/min)",      "A(cm2)",  "P(bar)",
                        "PAR(umol/m2/s)", "CO2i(ppm)",     "CO2o(ppm)",     "RHi(%)",        "RHo(%)",  "Ta(℃)",
                        "Tleaf(℃)",       "Pn(umol/m2/s)", "Tr(mmol/m2/s)", "Gs(mmol/m2/s)", "Ci(ppm)", " "};
  const char* closed[] = {"文件名",         "时间日期",      "测量方式",      "V(L)",      "A(cm2)", "P(bar)",
                          "PAR(umol/m2/s)", "Δt(s)",         "CO2i(ppm)",     "CO2o(ppm)", "RHi(%)", "RHo(%)",
                          "Ta(℃)",          "Pn(umol/m2/s)", "Tr(mmol/m2/s)", " ",         " ",      " "};
  // An empty array leaves a buffer of zeros with no record in it, yet the headers are there,
  // because they depend on the mode alone.
  fillWith({}, Open);
  for (int c = 0; c < kGridColumns; ++c) {
    EXPECT_EQ(table.cellText(c, 0), QString::fromUtf8(open[c])) << c;
    // A view asks for its header through headerData(), which must agree with row 0 of the grid.
    EXPECT_EQ(table.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(open[c]));
  }
  fillWith({}, Closed);
  for (int c = 0; c < kGridColumns; ++c) EXPECT_EQ(table.cellText(c, 0), QString::fromUtf8(closed[c])) << c;
}

TEST_F(Cells, RowsOfAFill) {
  // Untouched: two rows of empty cells.
  EXPECT_EQ(table.gridRowCount(), 2);
  // Before the first fill even the header cell is empty; compare the last check of this test,
  // where a fill without records does set the headers.
  EXPECT_EQ(table.cellText(0, 0), QString());

  // Ten open-path records, then a block that is no record, then two closed-path records and one
  // with both flags. An open fill finds 10 + 1 records behind and before the block; with the
  // header and the trailing row that makes 13. A closed fill finds 3, which makes 5.
  QByteArray open;
  for (int i = 1; i <= 10; ++i) open += RecordBytes(0x10, "LEAF", uint16_t(i));
  const QByteArray closed = RecordBytes(0x20, "A1", 1) + RecordBytes(0x20, "A1", 2) + RecordBytes(0x30, "A1", 3);
  fillWith(open + testing_support::skipBlock(0xAA) + closed, Open);
  EXPECT_EQ(table.gridRowCount(), 13);  // header, 10 open, 1 of both modes, trailing row
  EXPECT_EQ(table.rowCount(), 12) << "the header row is the view's header";
  EXPECT_EQ(table.cellText(0, 10), QStringLiteral("LEAF0010"));
  EXPECT_EQ(table.cellText(0, 11), QStringLiteral("A10003"));
  for (int c = 0; c < kGridColumns; ++c) EXPECT_EQ(table.cellText(c, 12), QString()) << "trailing row";

  fillWith(open + testing_support::skipBlock(0xAA) + closed, Closed);
  EXPECT_EQ(table.gridRowCount(), 5);
  EXPECT_EQ(table.cellText(0, 3), QStringLiteral("A10003"));
  // A record's unused column holds a space while the trailing row below it holds empty texts, so
  // the two kinds of blank cell must not be merged.
  EXPECT_EQ(table.cellText(17, 3), QStringLiteral(" "));
  EXPECT_EQ(table.cellText(17, 4), QString());
  // Row 5 lies past the end of this shorter fill. It held a record in the fill before, so an empty
  // text shows that nothing old is left.
  EXPECT_EQ(table.cellText(0, 5), QString()) << "rows of the longer fill are gone";

  // Bytes that form no record leave just the header and the trailing row.
  fillWith(QByteArray(1000, '\x01'), Open);
  EXPECT_EQ(table.gridRowCount(), 2);
  EXPECT_EQ(table.cellText(0, 0), QStringLiteral("文件名"));
}

TEST_F(Cells, TheTableKeepsWhatItShowsWhenTheBufferIsCleared) {
  auto b = bufferOf(RecordBytes(0x10, "LEAF", 4).u16(rec::PAR, 1500));
  table.fill(b.data(), b.size(), Open);
  // Zeroing the buffer after fill() would turn the cells into zeros if the table kept only a
  // pointer to it.
  std::fill(b.begin(), b.end(), 0);
  EXPECT_EQ(table.gridRowCount(), 3);
  EXPECT_EQ(table.cellText(0, 1), QStringLiteral("LEAF0004"));
  EXPECT_EQ(table.cellText(6, 1), QStringLiteral("1500"));
}

}  // namespace
