/*
 * Writes sheet sources to an .xlsx file through libxlsxwriter. Each source is read twice: one pass
 * finds the columns that hold something and their widths, the next writes the rows from top to
 * bottom, since constant-memory mode can't return to an earlier row. Book owns the library's
 * workbook and keeps the first error; sheets after an error are skipped, and close() reports it.
 * The setters of Cell are here as well and decide what counts as empty, which both passes rely on.
 */
#include "workbook/sheet_writer.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <xlsxwriter.h>

namespace workbook {

// The kind is set even when the value is NaN or infinite; only the empty flag keeps such a value
// out of the file.
void Cell::setNumber(double v) {
  kind = CellKind::Number;
  empty = !std::isfinite(v);
  number = v;
}

void Cell::setText(QByteArray utf8) {
  kind = CellKind::Text;
  empty = utf8.isEmpty();
  text = std::move(utf8);
}

void Cell::setTime(const QDateTime& t, CellKind k) {
  kind = k;
  empty = !t.isValid();
  time = t;
}

namespace {

const char kDateTimeFormat[] = "yyyy-mm-dd hh:mm:ss";
const char kDateFormat[] = "yyyy-mm-dd";

// Characters as a spreadsheet's column widths count them: CJK ones (three
// and four bytes in UTF-8) take two.
double textWidth(const QByteArray& utf8) {
  double w = 0;
  for (const char c : utf8) {
    // Cast first, because a signed char would make every byte from 0x80 up negative and count it
    // as ASCII. Continuation bytes, 0x80 to 0xBF, add nothing: one three-byte character and an "A"
    // make 3.
    const auto b = uint8_t(c);
    if (b < 0x80) w += 1;
    else if (b >= 0xE0) w += 2;
    else if (b >= 0xC0) w += 1;
  }
  return w;
}

// Counts the zeros right after the point: "0.00" gives 2, "0" gives 0. The string's terminator
// ends the count.
int decimalsOf(const char* format) {
  const char* point = std::strchr(format, '.');
  if (!point) return 0;
  int n = 0;
  while (point[1 + n] == '0') ++n;
  return n;
}

// The shown number's characters, counted without printing it: every cell of
// a full memory passes here.
double numberWidth(double v, const char* format) {
  if (std::strcmp(format, "General") == 0) return 11;
  const double sign = v < 0 ? 1 : 0;
  // A scientific number is as long as its format: "0.000E+00" takes 9 characters, a negative value
  // 10.
  if (std::strchr(format, 'E')) return double(std::strlen(format)) + sign;
  const int decimals = decimalsOf(format);
  double digits = 1;
  // Rounds before counting so that 9.97 shown as 10.0 gets two whole digits; at worst this is one
  // too wide, as for 9.7. In full, -123.456 with "0.00" is 1 for the sign, 3 digits, and 3 for the
  // point and decimals: 7.
  for (double whole = std::floor(std::fabs(v) + 0.5); whole >= 10 && digits < 300; whole /= 10) ++digits;
  return sign + digits + (decimals > 0 ? decimals + 1 : 0);
}

double cellWidth(const Cell& c, const Column& column) {
  switch (c.kind) {
    case CellKind::Text: return textWidth(c.text);
    case CellKind::Number: return numberWidth(c.number, column.numberFormat);
    // sizeof counts the terminator, hence the minus one: 19 characters here, 10 for a date.
    case CellKind::DateTime: return sizeof kDateTimeFormat - 1;
    case CellKind::Date: return sizeof kDateFormat - 1;
  }
  return 0;
}

// Takes the date and time of day as they stand, without converting the zone. Milliseconds become a
// fraction of the second: 5 s and 250 ms give 5.25.
lxw_datetime excelTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  return {d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second() + h.msec() / 1000.0};
}

class Book {
 public:
  Book(const QString& file, const QString& tmpdir) {
#ifdef _WIN32
    // libxlsxwriter opens its files by UTF-8 names on Windows.
    file_ = file.toUtf8();
    tmpdir_ = tmpdir.toUtf8();
#else
    file_ = QFile::encodeName(file);
    tmpdir_ = QFile::encodeName(tmpdir);
#endif
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir_.data();
    // A null return carries no reason, so one error code stands for every cause.
    book_ = workbook_new_opt(file_.constData(), &options);
    if (!book_) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
  }
  ~Book() {
    if (book_) lxw_workbook_free(book_);  // only after a failure: nothing is written
  }

  // One format per distinct format text, shared by all sheets; the string key compares the
  // characters, not the pointer. A null result stays cached and means the default format.
  lxw_format* format(const char* numberFormat) {
    auto [at, added] = formats_.try_emplace(numberFormat, nullptr);
    if (added && book_) {
      at->second = workbook_add_format(book_);
      if (at->second) format_set_num_format(at->second, numberFormat);
    }
    return at->second;
  }
  lxw_format* bold() {
    if (!bold_ && book_) {
      bold_ = workbook_add_format(book_);
      if (bold_) format_set_bold(bold_);
    }
    return bold_;
  }

  // False when the source had no rows: no sheet.
  bool add(const SheetSource& source);
  // The header alone, for a workbook that would have no sheet at all.
  void addHeader(const SheetSource& source);
  // workbook_close() frees the workbook even when it fails, so the pointer is cleared to keep the
  // destructor from freeing it again. After an earlier error the file isn't written and the
  // destructor does the freeing.
  common::Failure close() {
    if (book_ && !error_) {
      fail(workbook_close(book_));
      book_ = nullptr;
    }
    return failure();
  }

 private:
  // Takes the result of any library call, success included. Later errors don't replace the first,
  // which is nearest the cause.
  void fail(lxw_error e) {
    if (e != LXW_NO_ERROR && !error_) error_ = e;
  }
  common::Failure failure() const {
    if (!error_) return {};
    common::Failure f(common::Fault::Workbook, 0, file_);
    f.detail = QString::fromUtf8(lxw_strerror(lxw_error(error_)));
    return f;
  }
  bool failed() const { return error_ != 0 || !book_; }

  QByteArray file_, tmpdir_;
  lxw_workbook* book_ = nullptr;
  std::map<std::string, lxw_format*> formats_;
  lxw_format* bold_ = nullptr;
  int error_ = 0;
};

// Writes all columns: without rows there is nothing to tell which ones are used.
void Book::addHeader(const SheetSource& source) {
  if (failed()) return;
  lxw_worksheet* sheet = workbook_add_worksheet(book_, source.name().toUtf8().constData());
  if (!sheet) return fail(LXW_ERROR_CREATING_TMPFILE);
  worksheet_freeze_panes(sheet, 1, 0);
  const std::vector<Column>& columns = source.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const QByteArray header = columns[i].header.toUtf8();
    fail(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), textWidth(header) + 2, nullptr));
    fail(worksheet_write_string(sheet, 0, lxw_col_t(i), header.constData(), bold()));
  }
}

bool Book::add(const SheetSource& source) {
  const size_t rows = source.rowCount();
  if (rows == 0 || failed()) return false;
  const std::vector<Column>& columns = source.columns();
  // A first pass finds the columns that hold anything and their widths: the
  // rows go out in order, once, in constant memory.
  std::vector<bool> used(columns.size(), false);
  std::vector<double> width(columns.size(), 0);
  Cell cell;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns.size(); ++c) {
      // A source may leave an empty cell untouched, so without the reset the previous cell's value
      // would be seen again.
      cell.reset();
      source.cell(r, c, cell);
      if (cell.empty) continue;
      used[c] = true;
      width[c] = std::max(width[c], cellWidth(cell, columns[c]));
    }
  }
  // Maps sheet columns to source columns, closing the gaps: if columns 0 and 2 are used, source
  // column 2 becomes sheet column 1. formats runs parallel to it.
  std::vector<size_t> shown;
  std::vector<lxw_format*> formats;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (!used[c]) continue;
    shown.push_back(c);
    const Column& col = columns[c];
    // The format follows the column's kind while the write call below follows the cell's, so a
    // source must keep the two in agreement.
    formats.push_back(col.kind == CellKind::Number     ? format(col.numberFormat)
                      : col.kind == CellKind::DateTime ? format(kDateTimeFormat)
                      : col.kind == CellKind::Date     ? format(kDateFormat)
                                                       : nullptr);
  }
  // Rows without a single filled cell give no sheet. This is checked before the worksheet is added
  // to the book.
  if (shown.empty()) return false;

  lxw_worksheet* sheet = workbook_add_worksheet(book_, source.name().toUtf8().constData());
  if (!sheet) {
    fail(LXW_ERROR_CREATING_TMPFILE);
    return false;
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const double w = std::max(width[shown[i]], textWidth(columns[shown[i]].header.toUtf8()));
    // Two characters of margin, and a limit of 100 so that one long text can't stretch the column
    // without end.
    fail(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), std::min(w + 2, 100.0), nullptr));
  }
  worksheet_freeze_panes(sheet, 1, 0);
  for (size_t i = 0; i < shown.size(); ++i)
    fail(worksheet_write_string(sheet, 0, lxw_col_t(i), columns[shown[i]].header.toUtf8().constData(), bold()));
  for (size_t r = 0; r < rows && !error_; ++r) {
    // Row 0 holds the header.
    const auto row = lxw_row_t(r + 1);
    for (size_t i = 0; i < shown.size(); ++i) {
      cell.reset();
      // Asked a second time, so a source must give the same answer in both passes; otherwise the
      // widths and the choice of columns would not fit.
      source.cell(r, shown[i], cell);
      if (cell.empty) continue;
      const auto col = lxw_col_t(i);
      switch (cell.kind) {
        case CellKind::Text: fail(worksheet_write_string(sheet, row, col, cell.text.constData(), nullptr)); break;
        case CellKind::Number: fail(worksheet_write_number(sheet, row, col, cell.number, formats[i])); break;
        case CellKind::DateTime:
        case CellKind::Date: {
          lxw_datetime t = excelTime(cell.time);
          fail(worksheet_write_datetime(sheet, row, col, &t, formats[i]));
          break;
        }
      }
    }
  }
  // True even if a write failed: the sheet exists, and close() reports the error.
  return true;
}

}  // namespace

common::Failure writeSheets(const QString& file, const QString& tmpdir, const std::vector<const SheetSource*>& sheets) {
  Book book(file, tmpdir);
  bool any = false;
  for (const SheetSource* s : sheets)
    if (s && book.add(*s)) any = true;
  // A workbook holds at least one sheet: without rows, the first one's header.
  if (!any && !sheets.empty() && sheets.front()) book.addHeader(*sheets.front());
  return book.close();
}

}  // namespace workbook
