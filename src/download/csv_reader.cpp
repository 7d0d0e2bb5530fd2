#include "download/csv_reader.h"

#include <QCoreApplication>

#include "common/gb_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <string>
#include <limits>
#include <optional>

namespace download {

namespace {

QString textEmpty() { return QCoreApplication::translate("Download", "文件为空，没有可读入的数据。"); }
QString textTooLarge() {
  return QCoreApplication::translate("Download", "文件过大(超过%1MB)，不是光合数据的CSV文件。").arg(kMaxCsvFileBytes >> 20);
}
QString textBinary() { return QCoreApplication::translate("Download", "文件含有二进制数据，不是光合数据的CSV文件。"); }
QString textWrongHeader() {
  return QCoreApplication::translate("Download", "文件的第一行不是开路或闭路测量的表头，不是光合数据的CSV文件。");
}
QString textBadLine(int line, const QString& why) { return QCoreApplication::translate("Download", "第%1行%2。").arg(line).arg(why); }

// Each reason ends in what became of the line.
QString leftOut(const QString& why) { return why + QCoreApplication::translate("Download", "，未读入"); }
QString whyShort(int cells) { return leftOut(QCoreApplication::translate("Download", "只有%1列，列数不足").arg(cells)); }
QString whyLong(int cells) { return leftOut(QCoreApplication::translate("Download", "有%1列，列数过多").arg(cells)); }
QString whyNumber(int column) { return leftOut(QCoreApplication::translate("Download", "第%1列的数值无法识别").arg(column + 1)); }
QString whyDate() { return leftOut(QCoreApplication::translate("Download", "的时间日期无法识别")); }
QString whyMode() { return leftOut(QCoreApplication::translate("Download", "的测量方式与表头不符")); }
QString whyGb() { return leftOut(QCoreApplication::translate("Download", "含有无效的GB2312字符")); }
QString whyUtf8() { return leftOut(QCoreApplication::translate("Download", "含有无效的UTF-8字符")); }
QString whyQuote() { return leftOut(QCoreApplication::translate("Download", "的引号位置不对")); }
QString whyUnterminated() { return QCoreApplication::translate("Download", "起的引号没有结束，此行及其后的内容未读入"); }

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

// One line of fields taken apart as RFC 4180 says, with LF or CR accepted as
// line ends too. A quote inside an unquoted cell is a plain byte: the earlier
// program quoted nothing. Fields are views into the file, or into a copy for
// a quoted field with doubled quotes.
class RowReader {
 public:
  explicit RowReader(QByteArrayView in) : in_(in) {}
  bool atEnd() const { return pos_ >= in_.size(); }
  int line() const { return startLine_; }
  size_t fieldCount() const { return fields_.size(); }
  QByteArrayView field(size_t i) const { return fields_[i]; }
  bool allEmpty() const {
    return std::all_of(fields_.begin(), fields_.end(), [](QByteArrayView f) { return f.isEmpty(); });
  }
  // Why the line cannot be taken apart; empty when it can.
  const QString& problem() const { return problem_; }

  void next() {
    startLine_ = line_;
    fields_.clear();
    unquoted_ = 0;
    problem_.clear();
    for (;;) {
      if (pos_ < in_.size() && in_[pos_] == '"') {
        if (!quotedField()) return;
      } else {
        const qsizetype from = pos_;
        while (pos_ < in_.size() && !isEnd(in_[pos_])) ++pos_;
        fields_.push_back(in_.sliced(from, pos_ - from));
      }
      if (pos_ >= in_.size()) return;
      if (in_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (endLine()) return;
      // A quoted cell followed by more than its comma.
      problem_ = whyQuote();
      while (pos_ < in_.size() && !endLine()) ++pos_;
      return;
    }
  }

 private:
  static bool isEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }

  bool endLine() {
    if (in_[pos_] == '\n') {
      ++pos_;
    } else if (in_[pos_] == '\r') {
      ++pos_;
      if (pos_ < in_.size() && in_[pos_] == '\n') ++pos_;
    } else {
      return false;
    }
    ++line_;
    return true;
  }

  bool quotedField() {
    const qsizetype from = ++pos_;
    bool doubled = false;
    for (;;) {
      if (pos_ >= in_.size()) {
        problem_ = whyUnterminated();
        return false;
      }
      const char c = in_[pos_++];
      if (c == '"') {
        if (pos_ >= in_.size() || in_[pos_] != '"') break;
        doubled = true;
        ++pos_;
      } else if (c == '\n' || (c == '\r' && (pos_ >= in_.size() || in_[pos_] != '\n'))) {
        ++line_;
      }
    }
    const QByteArrayView raw = in_.sliced(from, pos_ - 1 - from);
    if (!doubled) {
      fields_.push_back(raw);
      return true;
    }
    // A deque keeps its strings in place while more are added.
    if (unquoted_ == unquotedStore_.size()) unquotedStore_.emplace_back();
    std::string& u = unquotedStore_[unquoted_++];
    u.clear();
    for (qsizetype i = 0; i < raw.size(); ++i) {
      u += raw[i];
      if (raw[i] == '"') ++i;
    }
    fields_.push_back(QByteArrayView(u.data(), qsizetype(u.size())));
    return true;
  }

  QByteArrayView in_;
  qsizetype pos_ = 0;
  int line_ = 1;
  int startLine_ = 1;
  std::vector<QByteArrayView> fields_;
  std::deque<std::string> unquotedStore_;
  size_t unquoted_ = 0;
  QString problem_;
};

// The row's cells without the empty field after the last ",", or the reason
// the count is wrong.
QString cellCountProblem(const RowReader& r) {
  const size_t n = r.fieldCount();
  if (n == kGridColumns || (n == kGridColumns + 1 && r.field(kGridColumns).isEmpty())) return {};
  const int cells = int(n == 0 ? 0 : (r.field(n - 1).isEmpty() ? n - 1 : n));
  return cells < kGridColumns ? whyShort(cells) : whyLong(cells);
}

std::optional<PathMode> modeOfHeader(const RowReader& r, CsvEncoding enc) {
  if (!cellCountProblem(r).isEmpty()) return std::nullopt;
  const CellSpelling s{QByteArray("."), enc == CsvEncoding::Gb2312};
  for (PathMode mode : {PathMode::OpenPath, PathMode::ClosedPath}) {
    bool same = true;
    QByteArray h;
    for (int c = 0; c < kGridColumns && same; ++c) {
      h.clear();
      appendHeaderCell(h, mode, c, s);
      same = trimmed(r.field(size_t(c))) == trimmed(h);
    }
    if (same) return mode;
  }
  return std::nullopt;
}

// Any decimal number, with a point or a comma; empty is no value. NAN and INF
// are what the program writes for a field that holds no finite number.
std::optional<double> parseNumber(QByteArrayView cell) {
  cell = trimmed(cell);
  if (cell.isEmpty()) return kEmpty;
  const qsizetype signs = (cell[0] == '-' || cell[0] == '+') && cell.size() > 1 ? 1 : 0;
  const char first = char(cell[signs] | 0x20);
  if (first == 'n' || first == 'i') {
    const auto is = [cell](const char* word) { return cell.compare(word, Qt::CaseInsensitive) == 0; };
    if (is("NAN")) return kEmpty;
    if (is("INF") || is("+INF")) return std::numeric_limits<double>::infinity();
    if (is("-INF")) return -std::numeric_limits<double>::infinity();
    return std::nullopt;
  }

  char text[128];
  if (cell.size() >= qsizetype(sizeof text)) return std::nullopt;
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
  if (i < cell.size() && (cell[i] == '.' || cell[i] == ',')) {
    text[n++] = '.';
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < cell.size() && (cell[i] == 'e' || cell[i] == 'E')) {
    text[n++] = 'e';
    ++i;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) text[n++] = cell[i++];
    if (digits() == 0) return std::nullopt;
  }
  if (i != cell.size()) return std::nullopt;
  // Up to 15 digits without an exponent: the integer and the power of ten
  // are exact, so one division rounds correctly.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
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
      return text[0] == '-' ? -v : v;
    }
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(text, text + n, v);
  if (ec != std::errc() || end != text + n) return std::nullopt;
  return v;
}

// "2023/05/07  08:09:03" as the program writes it, also with "-" between the
// date's parts, one space or a "T", and without the seconds. The text may
// name a day that does not exist (a record's bytes can): the time is then
// invalid, as for such a record.
std::optional<QDateTime> parseDateTime(QByteArrayView cell) {
  cell = trimmed(cell);
  qsizetype i = 0;
  const auto number = [&](int maxDigits) -> std::optional<int> {
    int v = 0, n = 0;
    for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9' && n < maxDigits; ++i, ++n) v = v * 10 + (cell[i] - '0');
    if (n == 0) return std::nullopt;
    return v;
  };
  const auto sep = [&](auto ok) {
    if (i >= cell.size() || !ok(cell[i])) return false;
    ++i;
    return true;
  };
  const auto dateSep = [](char c) { return c == '/' || c == '-'; };
  const auto colon = [](char c) { return c == ':'; };
  const auto y = number(5);
  if (!y || !sep(dateSep)) return std::nullopt;
  const auto mo = number(3);
  if (!mo || !sep(dateSep)) return std::nullopt;
  const auto d = number(3);
  if (!d) return std::nullopt;
  if (i < cell.size() && cell[i] == 'T') {
    ++i;
  } else {
    const qsizetype from = i;
    while (i < cell.size() && cell[i] == ' ') ++i;
    if (i == from) return std::nullopt;
  }
  const auto h = number(3);
  if (!h || !sep(colon)) return std::nullopt;
  const auto mi = number(3);
  if (!mi) return std::nullopt;
  std::optional<int> s = 0;
  if (i < cell.size()) {
    if (!sep(colon) || !(s = number(3))) return std::nullopt;
  }
  if (i != cell.size()) return std::nullopt;
  return instrumentTime(*y, *mo, *d, *h, *mi, *s);
}

// The name cell's bytes: the name, then the file number's last four digits.
void takeFileName(QByteArrayView cell, Measurement& m) {
  qsizetype digits = 0;
  while (digits < cell.size() && digits < 4) {
    const char c = cell[cell.size() - 1 - digits];
    if (c < '0' || c > '9') break;
    ++digits;
  }
  if (digits < 4) {
    m.name = cell.toByteArray();
    return;
  }
  m.name = cell.first(cell.size() - 4).toByteArray();
  m.fileNumber = cell.last(4).toByteArray().toInt();
}

class TableReader {
 public:
  TableReader(CsvData& out, PathMode mode)
      : out_(out), modeGb_(common::toGb(modeText(mode))), modeUtf8_(modeText(mode).toUtf8()) {}

  void readRow(const RowReader& r) {
    if (!r.problem().isEmpty()) return bad(r, r.problem());
    if (const QString why = cellCountProblem(r); !why.isEmpty()) return bad(r, why);
    Measurement m;
    m.mode = out_.mode;
    for (int c = 0; c < kGridColumns; ++c) {
      QByteArrayView cell = r.field(size_t(c));
      const ColumnContent content = columnContent(out_.mode, c);
      const bool utf8 = out_.encoding == CsvEncoding::Utf8;
      if (content == ColumnContent::ModeText && cell == QByteArrayView(utf8 ? modeUtf8_ : modeGb_)) {
        cell = modeGb_;  // the usual case, without a decoder
      } else if (hasHighBytes(cell)) {
        if (utf8) {
          if (!validUtf8(cell)) return bad(r, whyUtf8());
          gb_[size_t(c)] = gbEncoder_.encode(QString::fromUtf8(cell));
          cell = gb_[size_t(c)];
        } else if (content != ColumnContent::FileName && !decodesCleanly(gbDecoder_, cell)) {
          return bad(r, whyGb());
        }
      }
      cells_[size_t(c)] = cell;
      if (const QString why = take(content, c, cell, m); !why.isEmpty()) return bad(r, why);
    }
    for (QByteArrayView cell : cells_) out_.cells.append(cell);
    out_.rows.push_back(std::move(m));
  }

 private:
  QString take(ColumnContent content, int column, QByteArrayView cell, Measurement& m) {
    switch (content) {
      case ColumnContent::FileName: takeFileName(cell, m); return {};
      case ColumnContent::DateTime: {
        const auto t = parseDateTime(cell);
        if (!t) return whyDate();
        m.time = *t;
        return {};
      }
      case ColumnContent::ModeText:
        return trimmed(cell) == QByteArrayView(modeGb_) ? QString() : whyMode();
      case ColumnContent::Number: {
        const auto v = parseNumber(cell);
        if (!v) return whyNumber(column);
        m.set(columnQuantity(out_.mode, column), *v);
        return {};
      }
      case ColumnContent::Blank: return {};
    }
    return {};
  }

  void bad(const RowReader& r, const QString& why) { out_.badLines.push_back({r.line(), why}); }

  CsvData& out_;
  QByteArray modeGb_, modeUtf8_;
  // Made once: a converter costs more to open than a row to read.
  QStringDecoder gbDecoder_{"GBK"};
  QStringEncoder gbEncoder_{"GBK"};
  std::array<QByteArrayView, kGridColumns> cells_;
  std::array<QByteArray, kGridColumns> gb_;  // cells of a UTF-8 file in GB2312
};

}  // namespace

QStringList CsvData::messages(const QString& fileName) const {
  if (!ok()) return {fileName + QStringLiteral(": ") + error + QCoreApplication::translate("Download", "表格未改变。")};
  QStringList l{QCoreApplication::translate("Download", "已打开CSV文件%1，光合数据个数:%2").arg(fileName).arg(rows.size())};
  for (const CsvBadLine& b : badLines) l << textBadLine(b.line, b.reason);
  return l;
}

CsvData readCsv(QByteArrayView bytes) {
  CsvData out;
  if (bytes.startsWith(kBom)) {
    out.encoding = CsvEncoding::Utf8;
    bytes = bytes.sliced(3);
  }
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
  if (out.encoding == CsvEncoding::Gb2312 && validUtf8(bytes)) out.encoding = CsvEncoding::Utf8;

  RowReader rows(bytes);
  rows.next();
  const auto mode = rows.problem().isEmpty() ? modeOfHeader(rows, out.encoding) : std::nullopt;
  if (!mode) {
    out.error = textWrongHeader();
    return out;
  }
  out.mode = *mode;
  const size_t rowsAbout = size_t(bytes.size() / 100);  // a row is 100 to 140 bytes
  out.cells.reserve(bytes.size(), rowsAbout);
  out.rows.reserve(rowsAbout);
  TableReader table(out, *mode);
  while (!rows.atEnd()) {
    rows.next();
    // Blank lines and the grid's trailing empty row hold nothing to read.
    if (rows.problem().isEmpty() && rows.allEmpty()) continue;
    table.readRow(rows);
  }
  return out;
}

}  // namespace download
