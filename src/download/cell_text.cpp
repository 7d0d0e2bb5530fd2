/*
 * Spells the cells of the results table from two column tables, one for each path mode. A column
 * number picks an entry, whose kind decides how the record's bytes become text. The put functions
 * write at a pointer and return the new end, so they chain without allocating for the usual
 * values; appendVia() puts the same text into a QByteArray. The separator, encoding and time form
 * arrive in a CellSpelling, so one path serves both the window and the CSV file.
 * readDateTimeText() goes the other way, from a time cell back to its numbers.
 */
#include "download/cell_text.h"

#include "common/gb_text.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <cstring>

namespace download {

namespace {

using common::Pattern;

// How the stored value is read: Flow is one byte in hundredths, Tenths a 16-bit number in tenths,
// U16 a 16-bit whole number and Float a float32.
enum class Kind { FileName, DateTime, ModeText, Flow, Float, U16, Tenths, Space };

// The offset counts for the numeric kinds only; name and time are read through the record's
// accessors. The pattern formats Float cells and also tells columnDecimals() the decimals of a
// Flow column, so it must agree with the 2 that writeRecordCell() passes for Flow.
struct Column {
  const char* header;  // UTF-8
  Kind kind;
  size_t offset;
  Pattern pattern;
  Quantity quantity = Quantity::Count;
};

constexpr Pattern kNone{0, 0};

// FillOpenPSGrid's columns.
constexpr std::array<Column, kGridColumns> kOpenColumns{{
    {QT_TRANSLATE_NOOP("ResultsTable", "文件名"), Kind::FileName, rec::FileName, kNone},
    {QT_TRANSLATE_NOOP("ResultsTable", "时间日期"), Kind::DateTime, rec::Year, kNone},
    {QT_TRANSLATE_NOOP("ResultsTable", "测量方式"), Kind::ModeText, 0, kNone},
    {"V(L/min)", Kind::Flow, rec::Flow, common::kP0_00, Quantity::Flow},
    {"A(cm2)", Kind::Float, rec::LeafArea, common::kP0_00, Quantity::LeafArea},
    {"P(bar)", Kind::Float, rec::Pressure, common::kP0_000, Quantity::Pressure},
    {"PAR(umol/m2/s)", Kind::U16, rec::PAR, kNone, Quantity::PAR},
    {"CO2i(ppm)", Kind::U16, rec::CO2i, kNone, Quantity::CO2i},
    {"CO2o(ppm)", Kind::U16, rec::CO2o, kNone, Quantity::CO2o},
    {"RHi(%)", Kind::Tenths, rec::RHi, kNone, Quantity::RHi},
    {"RHo(%)", Kind::Tenths, rec::RHo, kNone, Quantity::RHo},
    {"Ta(℃)", Kind::Tenths, rec::Ta, kNone, Quantity::Ta},
    {"Tleaf(℃)", Kind::Tenths, rec::Tleaf, kNone, Quantity::Tleaf},
    {"Pn(umol/m2/s)", Kind::Float, rec::Pn, common::kP0_00, Quantity::Pn},
    {"Tr(mmol/m2/s)", Kind::Float, rec::Tr, common::kP0_00, Quantity::Tr},
    {"Gs(mmol/m2/s)", Kind::Float, rec::Gs, common::kP0_00, Quantity::Gs},
    {"Ci(ppm)", Kind::Float, rec::Ci, common::kP0_0, Quantity::Ci},
    {" ", Kind::Space, 0, kNone},
}};

// FillClosePSGrid's columns.
constexpr std::array<Column, kGridColumns> kClosedColumns{{
    {QT_TRANSLATE_NOOP("ResultsTable", "文件名"), Kind::FileName, rec::FileName, kNone},
    {QT_TRANSLATE_NOOP("ResultsTable", "时间日期"), Kind::DateTime, rec::Year, kNone},
    {QT_TRANSLATE_NOOP("ResultsTable", "测量方式"), Kind::ModeText, 0, kNone},
    {"V(L)", Kind::Float, rec::ChamberVolume, common::kP0_00, Quantity::ChamberVolume},
    {"A(cm2)", Kind::Float, rec::LeafArea, common::kP0_00, Quantity::LeafArea},
    {"P(bar)", Kind::Float, rec::Pressure, common::kP0_000, Quantity::Pressure},
    {"PAR(umol/m2/s)", Kind::U16, rec::PAR, kNone, Quantity::PAR},
    {"Δt(s)", Kind::U16, rec::DeltaT, kNone, Quantity::DeltaT},
    {"CO2i(ppm)", Kind::U16, rec::CO2i, kNone, Quantity::CO2i},
    {"CO2o(ppm)", Kind::U16, rec::CO2o, kNone, Quantity::CO2o},
    {"RHi(%)", Kind::Tenths, rec::RHi, kNone, Quantity::RHi},
    {"RHo(%)", Kind::Tenths, rec::RHo, kNone, Quantity::RHo},
    {"Ta(℃)", Kind::Tenths, rec::Ta, kNone, Quantity::Ta},
    {"Pn(umol/m2/s)", Kind::Float, rec::Pn, common::kP0_00, Quantity::Pn},
    {"Tr(mmol/m2/s)", Kind::Float, rec::Tr, common::kP0_00, Quantity::Tr},
    {" ", Kind::Space, 0, kNone},
    {" ", Kind::Space, 0, kNone},
    {" ", Kind::Space, 0, kNone},
}};

// The window's header and mode texts are translated in this context.
constexpr char kContext[] = "ResultsTable";
// Kept as a plain literal besides the QString below, because translate() looks a text up by its
// source bytes.
constexpr const char* kOpenSource = QT_TRANSLATE_NOOP("ResultsTable", "开路");
constexpr const char* kClosedSource = QT_TRANSLATE_NOOP("ResultsTable", "闭路");
// Built during static initialization, so modeText() and spelled() must not be called from another
// file's static initializers.
const QString kOpenText = QString::fromUtf8(kOpenSource);
const QString kClosedText = QString::fromUtf8(kClosedSource);

// Does not check the column; callers compare it with kGridColumns before they index the result.
const std::array<Column, kGridColumns>& columns(PathMode mode) {
  return mode == PathMode::OpenPath ? kOpenColumns : kClosedColumns;
}

// Texts of one mode spelled both ways, made once.
struct Spelled {
  std::array<QByteArray, kGridColumns> headerUtf8, headerGb;
  QByteArray modeUtf8, modeGb;
};

// The first call makes the texts of both modes, later ones only return a reference that stays
// valid. The GB2312 conversion is thus not repeated for the mode cell of every record.
const Spelled& spelled(PathMode mode) {
  static const auto make = [](PathMode m) {
    Spelled s;
    for (int c = 0; c < kGridColumns; ++c) {
      const QString h = QString::fromUtf8(columns(m)[size_t(c)].header);
      s.headerUtf8[size_t(c)] = h.toUtf8();
      s.headerGb[size_t(c)] = common::toGb(h);
    }
    const QString& t = m == PathMode::OpenPath ? kOpenText : kClosedText;
    s.modeUtf8 = t.toUtf8();
    s.modeGb = common::toGb(t);
    return s;
  };
  static const Spelled open = make(PathMode::OpenPath);
  static const Spelled closed = make(PathMode::ClosedPath);
  return mode == PathMode::OpenPath ? open : closed;
}

// The two digits of n stand at 2n: 37 is found at 74 and 75.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Takes four digits off per turn: 1234567 leaves 123 with n at 5, and the tests below add 2 to
// make 7. Zero counts as one digit.
int digitCount(uint64_t v) {
  int n = 1;
  for (; v >= 10000; v /= 10000) n += 4;
  if (v >= 1000) return n + 3;
  if (v >= 100) return n + 2;
  if (v >= 10) return n + 1;
  return n;
}

// Digits of v, at least minDigits of them, written at p.
char* putDigits(char* p, uint64_t v, int minDigits) {
  // minDigits only pads: 7 with 4 gives 0007, while 12345 keeps its five digits.
  const int n = digitCount(v);
  for (int i = n; i < minDigits; ++i) *p++ = '0';
  char* const end = p + n;
  char* t = end;
  // Filled from the end backwards, two digits a turn: 12345 puts down 45, then 23, and the 1 is
  // left for the step after the loop.
  while (v >= 100) {
    const unsigned pair = unsigned(v % 100) * 2;
    v /= 100;
    *--t = kPairs[pair + 1];
    *--t = kPairs[pair];
  }
  if (v >= 10) {
    *--t = kPairs[v * 2 + 1];
    *--t = kPairs[v * 2];
  } else {
    *--t = char('0' + v);
  }
  return end;
}

// Cells are a few bytes: a plain loop beats a call into the C library.
char* putBytes(char* p, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) *p++ = b[i];
  return p;
}
char* putBytes(char* p, const QByteArray& b) { return putBytes(p, b.constData(), size_t(b.size())); }

// raw / 10^decimals written exactly: the scaled single-precision value
// rounded to as many decimals as the scale has gives the same digits.
char* putScaled(char* p, unsigned raw, int decimals, const QByteArray& sep) {
  // Works for one or two decimals only. A raw 205 with two gives 2 and remainder 5, which is
  // padded to 05: 2.05.
  const unsigned div = decimals == 1 ? 10u : 100u;
  p = putDigits(p, raw / div, 1);
  p = putBytes(p, sep);
  return putDigits(p, raw % div, decimals);
}

// Indexed by a pattern's decimals, so a pattern with more than three needs a longer table.
constexpr double kPow10[] = {1.0, 10.0, 100.0, 1000.0};

// A float32 field with its pattern, as common::appendPattern spells it (ties
// away from zero), without going through QByteArray for the usual values.
char* putPattern(char* p, float f, common::Pattern pat, const QByteArray& sep) {
  const double v = f;
  const double scaled = std::fabs(v) * kPow10[pat.decimals];
  // Written as a negated "less than" so that NaN, which fails every ordered comparison, comes here
  // too; converting it to an integer below would be undefined.
  if (!(scaled < 9.0e15)) {  // far beyond any reading, or not a number
    QByteArray b;
    common::appendPattern(b, v, pat, sep);
    // A float32 can reach 39 digits before the separator; the cut at 48 bytes keeps the cell
    // within kMaxCellBytes.
    return putBytes(p, b.left(qsizetype(kMaxCellBytes - 16)));
  }
  // Rounded half away from zero; both steps are exact below 2^53.
  uint64_t units = uint64_t(scaled);
  // With one decimal 1.25 scales to 12.5: units is 12, the rest is 0.5, so it becomes 13 and is
  // written as 1.3.
  if (scaled - double(units) >= 0.5) ++units;
  // The sign is decided after rounding: -0.004 with two decimals has no units left and is written
  // as 0.00, not -0.00.
  if (v < 0 && units != 0) *p++ = '-';
  const auto div = uint64_t(kPow10[pat.decimals]);
  p = putDigits(p, units / div, pat.intDigits);
  if (pat.decimals > 0) {
    p = putBytes(p, sep);
    // The remainder needs its leading zeros: 105 units with two decimals are 1 and 05.
    p = putDigits(p, units % div, pat.decimals);
  }
  return p;
}

char* putFileName(char* p, const StoredRecord& r, bool gb) {
  const QByteArrayView name = r.FileName();
  // The stored bytes go out undecoded, so a name that is not valid GB2312 survives; the UTF-8 form
  // is held to 32 bytes to leave room for the number.
  if (gb) p = putBytes(p, name.data(), size_t(name.size()));
  else p = putBytes(p, common::fromGb(name.data(), name.size()).toUtf8().left(32));
  return putDigits(p, r.FileNumber(), 4);
}

// The parts are not checked against a calendar: month 13 is written as 13. The widths are
// minimums, so a larger value shifts what follows.
char* putDateTime(char* p, const DateTimeParts& t, bool iso) {
  const char dateSep = iso ? '-' : '/';
  p = putDigits(p, unsigned(t.year), 4);
  *p++ = dateSep;
  p = putDigits(p, unsigned(t.month), 2);
  *p++ = dateSep;
  p = putDigits(p, unsigned(t.day), 2);
  *p++ = ' ';
  if (!iso) *p++ = ' ';
  p = putDigits(p, unsigned(t.hour), 2);
  *p++ = ':';
  p = putDigits(p, unsigned(t.minute), 2);
  *p++ = ':';
  return putDigits(p, unsigned(t.second), 2);
}

char* putDateTime(char* p, const StoredRecord& r, bool iso) {
  return putDateTime(p, {r.Year(), r.Month(), r.Day(), r.Hour(), r.Minute(), r.Second()}, iso);
}

// The buffer is not checked while writing: whatever put writes must fit in kMaxCellBytes.
template <class Put>
void appendVia(QByteArray& out, Put put) {
  char buf[kMaxCellBytes];
  out.append(buf, put(buf) - buf);
}

}  // namespace

// Lets the export skip scanning columns whose text is fixed or digits only. A file name can hold
// any byte, so it is always scanned.
bool mayNeedQuotes(PathMode mode, int column, const CellSpelling& s) {
  if (column < 0 || column >= kGridColumns) return false;
  switch (columns(mode)[size_t(column)].kind) {
    case Kind::FileName: return true;
    case Kind::Flow:
    case Kind::Float:
    case Kind::Tenths:
      // With a comma as separator 3.14 is written 3,14 and would split into two cells unless
      // quoted.
      return s.sep.contains(',') || s.sep.contains('"') || s.sep.contains('\r') || s.sep.contains('\n') ||
             s.sep.size() > 8;
    default: return false;
  }
}

// Cut to 8 bytes, the longest separator writeRecordCell() allows for.
CellSpelling windowSpelling() { return {common::decimalSeparator().toUtf8().left(8), false}; }

// isoTime stays false here; the export sets it for the form meant for other tools.
CellSpelling csvSpelling() { return {common::fileDecimalSeparator(), true}; }

QString headerText(PathMode mode, int column) {
  if (column < 0 || column >= kGridColumns) return {};
  return QString::fromUtf8(columns(mode)[size_t(column)].header);
}

QString modeText(PathMode mode) { return mode == PathMode::OpenPath ? kOpenText : kClosedText; }

ColumnContent columnContent(PathMode mode, int column) {
  if (column < 0 || column >= kGridColumns) return ColumnContent::Blank;
  switch (columns(mode)[size_t(column)].kind) {
    case Kind::FileName: return ColumnContent::FileName;
    case Kind::DateTime: return ColumnContent::DateTime;
    case Kind::ModeText: return ColumnContent::ModeText;
    case Kind::Space: return ColumnContent::Blank;
    // A kind added later counts as a number unless it gets a case above.
    default: return ColumnContent::Number;
  }
}

Quantity columnQuantity(PathMode mode, int column) {
  if (column < 0 || column >= kGridColumns) return Quantity::Count;
  return columns(mode)[size_t(column)].quantity;
}

int columnDecimals(PathMode mode, int column) {
  if (column < 0 || column >= kGridColumns) return 0;
  const Column& c = columns(mode)[size_t(column)];
  // Tenths columns carry an empty pattern, so their one decimal is stated here; U16 columns get 0
  // from theirs.
  return c.kind == Kind::Tenths ? 1 : c.pattern.decimals;
}

void appendHeaderCell(QByteArray& out, PathMode mode, int column, const CellSpelling& s) {
  if (column < 0 || column >= kGridColumns) return;
  const Spelled& t = spelled(mode);
  out.append(s.gb ? t.headerGb[size_t(column)] : t.headerUtf8[size_t(column)]);
}

void appendFileNameText(QByteArray& out, const StoredRecord& r, bool gb) {
  appendVia(out, [&](char* p) { return putFileName(p, r, gb); });
}

void appendDateTimeText(QByteArray& out, const StoredRecord& r) {
  appendVia(out, [&](char* p) { return putDateTime(p, r, false); });
}

// A cursor moves through the trimmed cell, and the first piece that does not fit gives nullopt.
// Ranges are not checked, so 2023/13/40 08:09 is read as it stands.
std::optional<DateTimeParts> readDateTimeText(QByteArrayView cell) {
  while (!cell.isEmpty() && (cell.front() == ' ' || cell.front() == '\t')) cell = cell.sliced(1);
  while (!cell.isEmpty() && (cell.back() == ' ' || cell.back() == '\t')) cell.chop(1);
  qsizetype i = 0;
  const auto number = [&](int maxDigits) -> std::optional<int> {
    int v = 0, n = 0;
    // The digit limit keeps v from overflowing. Digits beyond it stay unread and fail at the next
    // separator: hour 1234 is read as 123, and the 4 is no colon.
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
  DateTimeParts t;
  const auto y = number(5);
  if (!y || !sep(dateSep)) return std::nullopt;
  // Three digits rather than two, so that a month such as 255, which putDateTime() writes in full,
  // can be read back.
  const auto mo = number(3);
  if (!mo || !sep(dateSep)) return std::nullopt;
  const auto d = number(3);
  if (!d) return std::nullopt;
  if (i < cell.size() && cell[i] == 'T') {
    ++i;
  } else {
    const qsizetype from = i;
    while (i < cell.size() && cell[i] == ' ') ++i;
    // Without a T at least one space is required, or the day and hour would run together.
    if (i == from) return std::nullopt;
  }
  const auto h = number(3);
  if (!h || !sep(colon)) return std::nullopt;
  const auto mi = number(3);
  if (!mi) return std::nullopt;
  // Stays 0 when the cell ends after the minutes.
  std::optional<int> sec = 0;
  if (i < cell.size()) {
    // Once anything follows the minutes it must be a colon with digits: "08:09:" is refused.
    if (!sep(colon) || !(sec = number(3))) return std::nullopt;
  }
  // Text left over, as in 08:09:03x, refuses the whole cell.
  if (i != cell.size()) return std::nullopt;
  return DateTimeParts{*y, *mo, *d, *h, *mi, *sec};
}

void appendDateTimeText(QByteArray& out, const DateTimeParts& t, bool isoTime) {
  appendVia(out, [&](char* p) { return putDateTime(p, t, isoTime); });
}

QString shownHeaderText(PathMode mode, int column) {
  if (column < 0 || column >= kGridColumns) return {};
  // A header without a translation, such as a plain unit header, comes back unchanged.
  return QCoreApplication::translate(kContext, columns(mode)[size_t(column)].header);
}

QString shownModeText(PathMode mode) {
  return QCoreApplication::translate(kContext, mode == PathMode::OpenPath ? kOpenSource : kClosedSource);
}

// The mode comes from the caller and decides which fields are read. A column outside the table
// writes nothing and returns p.
char* writeRecordCell(char* p, PathMode mode, int column, const StoredRecord& r, const CellSpelling& s) {
  if (column < 0 || column >= kGridColumns) return p;
  const Column& c = columns(mode)[size_t(column)];
  const uint8_t* b = r.bytes();
  switch (c.kind) {
    case Kind::FileName: return putFileName(p, r, s.gb);
    case Kind::DateTime: return putDateTime(p, r, s.isoTime);
    case Kind::ModeText: return putBytes(p, s.gb ? spelled(mode).modeGb : spelled(mode).modeUtf8);
    // A stored 75 gives 0.75; one byte reaches 2.55 at most.
    case Kind::Flow: return putScaled(p, b[c.offset], 2, s.sep);
    case Kind::Float: return putPattern(p, ilink::readF32(b + c.offset), c.pattern, s.sep);
    case Kind::U16: return putDigits(p, ilink::readU16(b + c.offset), 1);
    // A stored 253 gives 25.3. The value is unsigned, so no minus sign can appear.
    case Kind::Tenths: return putScaled(p, ilink::readU16(b + c.offset), 1, s.sep);
    // One blank, not an empty cell.
    case Kind::Space: *p++ = ' '; return p;
  }
  return p;
}

// Goes through writeRecordCell(), so the window and the export cannot spell a value differently
// except by their CellSpelling.
void appendRecordCell(QByteArray& out, PathMode mode, int column, const StoredRecord& r, const CellSpelling& s) {
  appendVia(out, [&](char* p) { return writeRecordCell(p, mode, column, r, s); });
}

}  // namespace download
