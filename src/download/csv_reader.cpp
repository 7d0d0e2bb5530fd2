// The table mapping: a header to a mode and an encoding, the fields that
// CsvTokenizer takes apart to cells and typed values, the reasons for what is
// left out, and the messages.
#include "download/csv_reader.h"

#include <QCoreApplication>

#include "common/gb_text.h"
#include "common/log_categories.h"
#include "common/termination.h"
#include "download/csv_tokenizer.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <optional>

namespace download {

namespace {

QString textEmpty() { return QCoreApplication::translate("Download", "文件为空，没有可读入的数据。"); }
QString textTooLarge() {
  return QCoreApplication::translate("Download", "文件过大(超过%1MB)，不是光合数据的CSV文件。")
      .arg(kMaxCsvFileBytes >> 20);
}
QString textBinary() { return QCoreApplication::translate("Download", "文件含有二进制数据，不是光合数据的CSV文件。"); }
QString textWrongHeader() {
  return QCoreApplication::translate("Download", "文件的第一行不是开路或闭路测量的表头，不是光合数据的CSV文件。");
}
QString textBomMismatch() {
  return QCoreApplication::translate("Download",
                                     "文件开头有UTF-8的字节顺序标记，但第一行不是UTF-8编码，不是光合数据的CSV文件。");
}
QString textBomOnGb() {
  return QCoreApplication::translate("Download", "文件开头有UTF-8的字节顺序标记，但内容是GB2312编码，已按GB2312读入。");
}
QString textStopped() { return QCoreApplication::translate("Download", "读入被中断。"); }
QString textNoRow() { return QCoreApplication::translate("Download", "文件中没有可读入的光合数据。"); }
QString textBadLine(int line, const QString& why) {
  return QCoreApplication::translate("Download", "第%1行%2。").arg(line).arg(why);
}
QString textMoreLeftOut(size_t n) { return QCoreApplication::translate("Download", "另有%1行未读入。").arg(n); }
QString textMoreValues(size_t n) {
  return QCoreApplication::translate("Download", "另有%1个数值不是有限数，未读入。").arg(n);
}

// Each reason ends in what became of the line.
QString leftOut(const QString& why) { return why + QCoreApplication::translate("Download", "，未读入"); }
QString whyShort(int cells) {
  return leftOut(QCoreApplication::translate("Download", "只有%1列，列数不足").arg(cells));
}
QString whyLong(int cells) { return leftOut(QCoreApplication::translate("Download", "有%1列，列数过多").arg(cells)); }
QString whyNumber(int column) {
  return leftOut(QCoreApplication::translate("Download", "第%1列的数值无法识别").arg(column + 1));
}
QString whyDate() { return leftOut(QCoreApplication::translate("Download", "的时间日期无法识别")); }
QString whyMode() { return leftOut(QCoreApplication::translate("Download", "的测量方式与表头不符")); }
QString whyGb() { return leftOut(QCoreApplication::translate("Download", "含有无效的GB2312字符")); }
QString whyUtf8() { return leftOut(QCoreApplication::translate("Download", "含有无效的UTF-8字符")); }
QString whyQuote() { return leftOut(QCoreApplication::translate("Download", "的引号位置不对")); }
QString whyNotFinite(int column, QByteArrayView cell) {
  return QCoreApplication::translate("Download", "第%1列的数值%2不是有限数，此值未读入")
      .arg(column + 1)
      .arg(QString::fromLatin1(cell.data(), cell.size()));
}
QString whyUnterminated() {
  return QCoreApplication::translate("Download", "起的引号没有结束，此行及其后的内容未读入");
}

// Why a line or a value is left out: made into text only for the few that
// are named, so a file of millions of bad lines costs no text per line.
struct Why {
  enum Kind { None, Quote, Unterminated, Short, Long, Number, Date, Mode, Gb, Utf8, NotFinite } kind = None;
  size_t n = 0;         // cells (Short, Long) or the column (Number, NotFinite)
  QByteArrayView cell;  // NotFinite: the cell, a view into the file being read

  Why() = default;
  Why(Kind k, size_t count = 0, QByteArrayView c = {}) : kind(k), n(count), cell(c) {}
  explicit operator bool() const { return kind != None; }
  QString text() const {
    switch (kind) {
      case None: break;
      case Quote: return whyQuote();
      case Unterminated: return whyUnterminated();
      case Short: return whyShort(int(n));
      case Long: return whyLong(int(std::min<size_t>(n, INT_MAX)));
      case Number: return whyNumber(int(n));
      case Date: return whyDate();
      case Mode: return whyMode();
      case Gb: return whyGb();
      case Utf8: return whyUtf8();
      case NotFinite: return whyNotFinite(int(n), cell);
    }
    return {};
  }
};

constexpr char kBom[] = "\xEF\xBB\xBF";

bool hasHighBytes(QByteArrayView b) {
  for (char c : b)
    if (uchar(c) >= 0x80) return true;
  return false;
}

// A decoder decodes only when its result becomes a QString; the "," after
// the bytes makes it judge a character cut short at their end too.
bool decodesCleanly(QStringDecoder& dec, QByteArrayView b) {
  dec.resetState();
  QString text = dec.decode(b);
  text = dec.decode(QByteArrayView(",", 1));
  return dec.isValid() && !dec.hasError();
}
// Stops at the first byte that is no UTF-8: a GB2312 file fails in its header.
// Qt's UTF-8 decoder refuses the same bytes, but takes 5 to 10 times as long
// for a short cell such as a name.
bool validUtf8(QByteArrayView b) {
  const auto* p = reinterpret_cast<const uchar*>(b.data());
  const auto* const end = p + b.size();
  while (p < end) {
    const uchar c = *p++;
    if (c < 0x80) continue;
    int more;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07;
    else return false;
    if (end - p < more) return false;
    for (int i = 0; i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return false;
      cp = cp << 6 | (*p & 0x3F);
    }
    // Overlong forms, surrogates and beyond U+10FFFF.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
  }
  return true;
}

QByteArrayView trimmed(QByteArrayView b) {
  while (!b.isEmpty() && (b.front() == ' ' || b.front() == '\t')) b = b.sliced(1);
  while (!b.isEmpty() && (b.back() == ' ' || b.back() == '\t')) b.chop(1);
  return b;
}

// A row's cells and the empty field after its last ","; the tokenizer only
// counts the fields of a longer line.
constexpr size_t kKeptFields = kGridColumns + 1;

// Why the tokenizer could not take the line apart; none when it could.
Why lineProblem(const CsvTokenizer& r) {
  switch (r.problem()) {
    case CsvTokenizer::Problem::None: break;
    case CsvTokenizer::Problem::Quote: return {Why::Quote};
    case CsvTokenizer::Problem::Unterminated: return {Why::Unterminated};
  }
  return {};
}

// The row's cells without the empty field after the last ",", or the reason
// the count is wrong.
Why cellCountProblem(const CsvTokenizer& r, size_t expected) {
  const size_t n = r.fieldCount();
  if (n == expected || (n == expected + 1 && r.lastEmpty())) return {};
  const size_t cells = n == 0 ? 0 : (r.lastEmpty() ? n - 1 : n);
  return {cells < expected ? Why::Short : Why::Long, cells};
}

// Where a file keeps each grid column: the table's own form has all of them,
// a "," after each; the form for other tools leaves the blank columns out.
constexpr std::array<int, kGridColumns> everyColumn() {
  std::array<int, kGridColumns> a{};
  for (int c = 0; c < kGridColumns; ++c) a[size_t(c)] = c;
  return a;
}

struct Layout {
  bool clean = false;
  std::array<int, kGridColumns> field = everyColumn();  // -1: a blank column, not in the file
  size_t fields = kGridColumns;
};

Layout layoutOf(PathMode mode, bool clean) {
  Layout l;
  l.clean = clean;
  int next = 0;
  for (int c = 0; c < kGridColumns; ++c)
    l.field[size_t(c)] = clean && columnContent(mode, c) == ColumnContent::Blank ? -1 : next++;
  l.fields = size_t(next);
  return l;
}

struct Header {
  PathMode mode;
  Layout layout;
};

std::optional<Header> headerOf(const CsvTokenizer& r, CsvEncoding enc) {
  if (lineProblem(r)) return std::nullopt;
  const CellSpelling s{QByteArray("."), enc == CsvEncoding::Gb2312};
  for (bool clean : {false, true}) {
    for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
      const Layout layout = layoutOf(mode, clean);
      if (cellCountProblem(r, layout.fields)) continue;
      bool same = true;
      QByteArray h;
      for (int c = 0; c < kGridColumns && same; ++c) {
        if (layout.field[size_t(c)] < 0) continue;
        h.clear();
        appendHeaderCell(h, mode, c, s);
        same = trimmed(r.field(size_t(layout.field[size_t(c)]))) == trimmed(h);
      }
      if (same) return Header{mode, layout};
    }
  }
  return std::nullopt;
}

// A number cell: a finite value, no value (empty), a value that is no finite
// number (NAN and INF are what the program writes for a field that holds
// none; an overflow is one too), or text that is no number.
struct Number {
  enum Kind { Value, Empty, NotFinite, Bad } kind = Bad;
  double value = kEmpty;
};

// Any decimal number, with a point or a comma, as the program writes it in
// any locale; an underflow reads as 0.
Number parseNumber(QByteArrayView cell) {
  cell = trimmed(cell);
  if (cell.isEmpty()) return {Number::Empty};
  const qsizetype signs = (cell[0] == '-' || cell[0] == '+') && cell.size() > 1 ? 1 : 0;
  const char first = char(cell[signs] | 0x20);
  if (first == 'n' || first == 'i') {
    const QByteArrayView word = cell.sliced(signs);
    const auto is = [word](const char* w) { return word.compare(w, Qt::CaseInsensitive) == 0; };
    if (is("NAN") || is("INF") || is("INFINITY")) return {Number::NotFinite};
    return {};
  }

  char text[128];
  if (cell.size() >= qsizetype(sizeof text)) return {};
  qsizetype n = 0, i = 0;
  if (cell[i] == '+' || cell[i] == '-') {
    if (cell[i] == '-') text[n++] = '-';
    ++i;
  }
  const auto digits = [&] {
    const qsizetype from = i;
    for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) text[n++] = cell[i];
    return i - from;
  };
  qsizetype mantissa = digits();
  bool negativeExponent = false;
  if (i < cell.size() && (cell[i] == '.' || cell[i] == ',')) {
    text[n++] = '.';
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return {};
  if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E')) {
    text[n++] = 'e';
    ++i;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) {
      negativeExponent = cell[i] == '-';
      text[n++] = cell[i++];
    }
    if (digits() == 0) return {};
  }
  if (i != cell.size()) return {};
  // Up to 15 digits without an exponent: the integer and the power of ten
  // are exact, so one division rounds correctly.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (n <= 16 && std::find(text, text + n, 'e') == text + n) {
    int64_t units = 0;
    int decimals = -1, digitsSeen = 0;
    for (qsizetype k = 0; k < n; ++k) {
      if (text[k] == '.') decimals = 0;
      else if (text[k] != '-') {
        units = units * 10 + (text[k] - '0');
        ++digitsSeen;
        if (decimals >= 0) ++decimals;
      }
    }
    if (digitsSeen <= 15) {
      const double v = double(units) / kPow10[std::max(decimals, 0)];
      return {Number::Value, text[0] == '-' ? -v : v};
    }
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(text, text + n, v);
  if (end != text + n) return {};
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double is 0 (the mantissa has at most 127 digits, so
    // a negative exponent cannot overflow); too large is no finite number.
    if (negativeExponent) return {Number::Value, text[0] == '-' ? -0.0 : 0.0};
    return {Number::NotFinite};
  }
  if (ec != std::errc()) return {};
  if (!std::isfinite(v)) return {Number::NotFinite};
  return {Number::Value, v};
}

// The name cell's bytes: the name, then the file number's last four digits.
// Rows of one curve share their name's bytes with the row before.
void takeFileName(QByteArrayView cell, Measurement& m, const QByteArray& previous) {
  qsizetype digits = 0;
  while (digits < cell.size() && digits < 4) {
    const char c = cell[cell.size() - 1 - digits];
    if (c < '0' || c > '9') break;
    ++digits;
  }
  QByteArrayView name = cell;
  if (digits == 4) {
    name = cell.first(cell.size() - 4);
    m.fileNumber = cell.last(4).toByteArray().toInt();
  }
  m.name = name == QByteArrayView(previous) ? previous : name.toByteArray();
}

// Lines and values that were left out: the first few with their reasons, the
// rest counted, so a file of nothing but bad lines costs no memory per line.
constexpr size_t kKeptReasons = 100;

void note(std::vector<CsvBadLine>& kept, size_t& count, int line, const Why& why) {
  if (kept.size() < kKeptReasons) kept.push_back({line, why.text()});
  ++count;
}

class TableReader {
 public:
  TableReader(CsvData& out, PathMode mode, bool keepRows = true, Layout layout = {})
      : out_(out),
        keepRows_(keepRows),
        layout_(layout),
        utf8_(out.encoding == CsvEncoding::Utf8),
        mode_(utf8_ ? modeText(mode).toUtf8() : common::toGb(modeText(mode))) {}

  void readRow(const CsvTokenizer& r) {
    if (const Why why = lineProblem(r)) return bad(r, why);
    if (const Why why = cellCountProblem(r, layout_.fields)) return bad(r, why);
    Measurement m;
    m.mode = out_.mode;
    m.nameUtf8 = utf8_;
    notes_.clear();
    for (int c = 0; c < kGridColumns; ++c) {
      const QByteArrayView cell = fieldOf(r, c);
      const ColumnContent content = columnContent(out_.mode, c);
      // The name's bytes are kept as they came in a GB2312 file, as the
      // instrument's are; every other cell must be of the file's encoding.
      if (content != ColumnContent::FileName || utf8_) {
        if (hasHighBytes(cell) && cell != QByteArrayView(mode_)) {
          if (utf8_ ? !validUtf8(cell) : !decodesCleanly(gbDecoder_, cell))
            return bad(r, {utf8_ ? Why::Utf8 : Why::Gb});
        }
      }
      if (const Why why = take(content, c, cell, m)) return bad(r, why);
    }
    // The form for other tools comes in as the table's own cells: the same
    // table whichever file it was read from.
    for (int c = 0; c < kGridColumns; ++c)
      out_.cells.append(layout_.clean && c == timeColumn_ ? QByteArrayView(tableTime_) : fieldOf(r, c));
    previousName_ = m.name;
    if (keepRows_) out_.rows.push_back(std::move(m));
    for (const Why& why : notes_) note(out_.valueNotes, out_.valueNoteCount, r.line(), why);
  }

  // The typed values of a row read before, from its kept cells.
  void typeRow(const CsvCells& cells, size_t row) {
    Measurement m;
    m.mode = out_.mode;
    m.nameUtf8 = utf8_;
    for (int c = 0; c < kGridColumns; ++c) take(columnContent(out_.mode, c), c, cells.cell(row, c), m);
    previousName_ = m.name;
    out_.rows.push_back(std::move(m));
  }

 private:
  Why take(ColumnContent content, int column, QByteArrayView cell, Measurement& m) {
    switch (content) {
      case ColumnContent::FileName: takeFileName(cell, m, previousName_); return {};
      case ColumnContent::DateTime: {
        const auto t = readDateTimeText(cell);
        if (!t) return {Why::Date};
        m.time = instrumentTime(t->year, t->month, t->day, t->hour, t->minute, t->second);
        if (layout_.clean) {
          timeColumn_ = column;
          tableTime_.clear();
          appendDateTimeText(tableTime_, *t, false);
        }
        return {};
      }
      case ColumnContent::ModeText: return trimmed(cell) == QByteArrayView(mode_) ? Why{} : Why{Why::Mode};
      case ColumnContent::Number: {
        const Number v = parseNumber(cell);
        switch (v.kind) {
          case Number::Bad: return {Why::Number, size_t(column)};
          case Number::NotFinite: notes_.push_back({Why::NotFinite, size_t(column), trimmed(cell)}); return {};
          case Number::Empty: return {};
          case Number::Value: m.set(columnQuantity(out_.mode, column), v.value); return {};
        }
        return {};
      }
      case ColumnContent::Blank: return {};
    }
    return {};
  }

  QByteArrayView fieldOf(const CsvTokenizer& r, int column) const {
    const int f = layout_.field[size_t(column)];
    return f < 0 ? QByteArrayView(" ") : r.field(size_t(f));
  }

  void bad(const CsvTokenizer& r, const Why& why) { note(out_.badLines, out_.badLineCount, r.line(), why); }

  CsvData& out_;
  const bool keepRows_;
  const Layout layout_;
  const bool utf8_;
  const QByteArray mode_;  // the mode column's text in the file's encoding
  // Made once: a converter costs more to open than a row to read.
  QStringDecoder gbDecoder_{"GBK"};
  QByteArray previousName_;
  std::vector<Why> notes_;  // the row's values that were left out
  // The form for other tools: the row's time as the table writes it.
  int timeColumn_ = -1;
  QByteArray tableTime_;
};

// The header decides the encoding: its Chinese texts differ in GB2312 and
// UTF-8, so one stray byte further down cannot change it.
std::optional<Header> readHeader(const CsvTokenizer& header, bool bom, CsvData& out) {
  for (CsvEncoding enc : {CsvEncoding::Utf8, CsvEncoding::Gb2312}) {
    if (const auto found = headerOf(header, enc)) {
      out.encoding = enc;
      if (bom && enc == CsvEncoding::Gb2312) out.notes << textBomOnGb();
      return found;
    }
  }
  const bool utf8 = !lineProblem(header) && [&] {
    for (size_t i = 0; i < std::min(header.fieldCount(), kKeptFields); ++i)
      if (!validUtf8(header.field(i))) return false;
    return true;
  }();
  out.error = bom && !utf8 ? textBomMismatch() : textWrongHeader();
  return std::nullopt;
}

}  // namespace

QStringList CsvData::messages(const QString& fileName) const {
  QStringList l;
  if (!ok()) l << fileName + QStringLiteral(": ") + error + QCoreApplication::translate("Download", "表格未改变。");
  else
    l << QCoreApplication::translate("Download", "已打开CSV文件%1，光合数据个数:%2")
             .arg(fileName)
             .arg(cells.rowCount());
  l << notes;
  for (const CsvBadLine& b : badLines) l << textBadLine(b.line, b.reason);
  if (badLineCount > badLines.size()) l << textMoreLeftOut(badLineCount - badLines.size());
  for (const CsvBadLine& b : valueNotes) l << textBadLine(b.line, b.reason);
  if (valueNoteCount > valueNotes.size()) l << textMoreValues(valueNoteCount - valueNotes.size());
  return l;
}

std::vector<Measurement> csvRows(const CsvCells& cells, PathMode mode, CsvEncoding encoding) {
  CsvData typed;
  typed.mode = mode;
  typed.encoding = encoding;
  typed.rows.reserve(cells.rowCount());
  TableReader table(typed, mode);
  for (size_t row = 0; row < cells.rowCount(); ++row) table.typeRow(cells, row);
  return std::move(typed.rows);
}

CsvData readCsv(QByteArrayView bytes, const std::function<bool(qsizetype done)>& keepGoing, bool typedRows) {
  CsvData out;
  const bool bom = bytes.startsWith(kBom);
  if (bom) bytes = bytes.sliced(3);
  if (bytes.isEmpty()) {
    out.error = textEmpty();
    return out;
  }
  if (bytes.size() > kMaxCsvFileBytes) {
    out.error = textTooLarge();
    return out;
  }
  // No cell of the table holds a 0x00: the name ends before it.
  if (bytes.contains('\0')) {
    out.error = textBinary();
    return out;
  }
  // Asked every few thousand rows and every million fields of one line.
  const auto stopped = [&](const CsvTokenizer& rows) {
    if (common::termination::pending() || (keepGoing && !keepGoing(rows.position() + (bom ? 3 : 0)))) {
      out = CsvData{};
      out.error = textStopped();
      out.stopped = true;
      return true;
    }
    return false;
  };

  CsvTokenizer rows(bytes, kKeptFields, [&](const CsvTokenizer& r) { return !stopped(r); });
  if (stopped(rows)) return out;
  rows.next();
  if (rows.wasStopped()) return out;
  const auto header = readHeader(rows, bom, out);
  if (!header) return out;
  out.mode = header->mode;
  const size_t rowsAbout = size_t(bytes.size() / 100);  // a row is 100 to 140 bytes
  out.cells.reserve(bytes.size(), rowsAbout);
  if (typedRows) out.rows.reserve(rowsAbout);
  TableReader table(out, header->mode, typedRows, header->layout);
  common::termination::hookPoint("csv-rows");
  for (unsigned n = 1; !rows.atEnd(); ++n) {
    if (n % 4096 == 0 && stopped(rows)) return out;
    rows.next();
    if (rows.wasStopped()) return out;
    // Blank lines and the grid's trailing empty row hold nothing to read.
    if (!lineProblem(rows) && rows.allEmpty()) continue;
    table.readRow(rows);
  }
  if (out.cells.rowCount() == 0) {
    const std::vector<CsvBadLine> why = std::move(out.badLines);
    const size_t count = out.badLineCount;
    out.error = textNoRow();
    out.badLines = why;
    out.badLineCount = count;
  }
  qCDebug(common::lcFiles) << "table read:" << out.cells.rowCount() << "rows;" << out.badLineCount << "lines and"
                           << out.valueNoteCount << "values left out";
  return out;
}

}  // namespace download
