// The UTF-8 export as other tools read it: Python's csv module (what pandas
// and R's read.csv see) finds a row per record, every column filled, the
// header's names and a time in each row.
#include "download/csv_export.h"
#include "download/csv_reader.h"
#include "download/download.h"
#include "record_bytes.h"
#include "support/locale_pin.h"
#include "support/test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace download;
using testing_support::RecordBytes;

namespace {

// Returns six records, each of the three names once as open path and once as closed path, so a
// table of either mode selects three. The comma, quote and tab in the names are characters that
// break a CSV read back without proper quoting.
QByteArray records() {
  QByteArray m;
  const struct {
    QByteArray name;
    uint16_t number;
  } names[] = {{"LEAF", 3}, {"A,B\"C", 12}, {"P\tQ", 7}};
  // Raised before each use, so the seconds run from 1 to 6: the open records get 1, 3 and 5, the
  // closed ones 2, 4 and 6.
  uint8_t i = 0;
  for (const auto& n : names)
    for (uint8_t flags : {uint8_t(FlagOpenPath), uint8_t(FlagClosedPath)})
      m += RecordBytes(flags, n.name, n.number).when(2024, 6, 18, 9, 12, ++i).b;
  return m;
}

// Writes the bytes to export.csv in dir, runs read_export.py on it and returns the JSON object the
// script prints. Later calls reuse the same path. Output that is no JSON object gives an empty
// one, which the row count check then catches. The checks are EXPECT because ASSERT cannot be used
// in a function that returns a value.
QJsonObject readByPython(const QByteArray& file, const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("export.csv"));
  testing_support::writeFile(path, file);
  QProcess python;
  python.start(QStringLiteral(PHYLOMET_PYTHON3), {QStringLiteral(PHYLOMET_TEST_DATA "/read_export.py"), path});
  EXPECT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A value that is not an array gives an empty list.
QStringList strings(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& x : v.toArray()) out << x.toString();
  return out;
}

TEST(ExportForPython, ARowPerRecordEveryColumnFilledAndATimeInEach) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // German writes a decimal comma, the same character that separates CSV fields, so both locales
  // have to give a file Python can split.
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    testing_support::pinLocale(locale);
    for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
      // The rest of the buffer stays zero: the walk over the records ends at the first zero slot,
      // after the sixth record.
      std::vector<uint8_t> memory(kDownloadBufferSize, 0);
      const QByteArray bytes = records();
      std::memcpy(memory.data(), bytes.constData(), size_t(bytes.size()));
      ResultsTable fromRecords, fromCsv;
      fromRecords.fill(memory.data(), memory.size(), mode);
      // The second table is filled from the first one's CSV, so the export is also checked for a
      // table that was itself read from a file.
      fromCsv.showCsv(readCsv(csvBytes(fromRecords)));
      QStringList header;
      // Blank columns are left out of the expected header, so the export must drop them too.
      for (int c = 0; c < kGridColumns; ++c)
        if (columnContent(mode, c) != ColumnContent::Blank) header << headerText(mode, c);
      for (const ResultsTable* table : {&fromRecords, &fromCsv}) {
        SCOPED_TRACE(locale.name().toStdString() + (mode == PathMode::OpenPath ? " open" : " closed") +
                     (table == &fromCsv ? " from CSV" : " from records"));
        const QJsonObject r = readByPython(csvBytes(*table, CsvEncoding::Utf8), dir);
        EXPECT_EQ(r.value(QStringLiteral("rows")).toInt(), 3) << "a row per record, none more";
        EXPECT_EQ(strings(r.value(QStringLiteral("header"))), header);
        EXPECT_EQ(r.value(QStringLiteral("widths")).toArray(), QJsonArray{int(header.size())});
        EXPECT_EQ(strings(r.value(QStringLiteral("emptyColumns"))), QStringList()) << "no column without values";
        EXPECT_EQ(r.value(QStringLiteral("badTimes")).toInt(), 0) << "2024-06-18 09:12:05 in every row";
        EXPECT_EQ(strings(r.value(QStringLiteral("names"))), (QStringList{"LEAF0003", "A,B\"C0012", "P\tQ0007"}));
      }
    }
  }
  testing_support::pinLocale(QLocale::c());
}

}  // namespace
