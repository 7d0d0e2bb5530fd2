// The texts of the results table's cells: the header of each mode and every
// record cell, spelled for the window (UTF-8) or for the CSV file (GB2312).
#pragma once

#include "common/number_format.h"
#include "download/measurement.h"
#include "download/stored_record.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace download {

inline constexpr int kGridColumns = 18;

// The decimal separator's bytes and the encoding of the Chinese texts and the
// instrument's file names.
struct CellSpelling {
  QByteArray sep;
  bool gb = false;       // GB2312 for the CSV file; UTF-8 for the window otherwise
  bool isoTime = false;  // 2023-05-07 08:09:03, which R and pandas read as a time
};
CellSpelling windowSpelling();
CellSpelling csvSpelling();

QString headerText(PathMode mode, int column);
// 开路 or 闭路: the mode column's text.
QString modeText(PathMode mode);

// What a column holds, for reading a table back from its CSV file.
enum class ColumnContent { FileName, DateTime, ModeText, Number, Blank };
ColumnContent columnContent(PathMode mode, int column);
// The quantity of a Number column (Quantity::Count for the others).
Quantity columnQuantity(PathMode mode, int column);
// The decimals a Number column shows (0 for the others).
int columnDecimals(PathMode mode, int column);
void appendHeaderCell(QByteArray& out, PathMode mode, int column, const CellSpelling& s);
void appendRecordCell(QByteArray& out, PathMode mode, int column, const StoredRecord& r, const CellSpelling& s);

// The same written at p, for the CSV export's tight loop: needs room for
// kMaxCellBytes and returns the end of the text. The separator is at most 8 bytes.
inline constexpr size_t kMaxCellBytes = 64;
char* writeRecordCell(char* p, PathMode mode, int column, const StoredRecord& r, const CellSpelling& s);
// False when no record cell of the column can hold a comma, a double quote,
// CR or LF (digits and the separator only).
bool mayNeedQuotes(PathMode mode, int column, const CellSpelling& s);

// Name bytes up to the first 0x00, then FileNumber with at least four digits:
// A1 and 7 give A10007.
void appendFileNameText(QByteArray& out, const StoredRecord& r, bool gb);
// 2023/05/07  08:09:03 (two spaces between date and time).
void appendDateTimeText(QByteArray& out, const StoredRecord& r);

// A time cell's numbers, as written; a record's bytes may name a day that
// does not exist.
struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// "2023/05/07  08:09:03" as the table writes it, also with "-" between the
// date's parts, one space or a "T", and without the seconds; blanks around it.
std::optional<DateTimeParts> readDateTimeText(QByteArrayView cell);
// The table's form, or with isoTime 2023-05-07 08:09:03.
void appendDateTimeText(QByteArray& out, const DateTimeParts& t, bool isoTime);

// The window's texts of the Chinese headers and the mode cells in the
// interface language; the grid and its CSV files keep the Chinese.
QString shownHeaderText(PathMode mode, int column);
QString shownModeText(PathMode mode);

}  // namespace download
