#include "download/cell_text.h"

#include "common/gb_text.h"

#include <array>

namespace download {

namespace {

using common::Pattern;

enum class Kind { FileName, DateTime, ModeText, Flow, Float, U16, Tenths, Space };

struct Column {
  const char* header;  // UTF-8
  Kind kind;
  size_t offset;
  Pattern pattern;
};

constexpr Pattern kNone{0, 0};

// FillOpenPSGrid's columns.
constexpr std::array<Column, kGridColumns> kOpenColumns{{
    {"文件名", Kind::FileName, rec::FileName, kNone},
    {"时间日期", Kind::DateTime, rec::Year, kNone},
    {"测量方式", Kind::ModeText, 0, kNone},
    {"V(L/min)", Kind::Flow, rec::Flow, common::kP0_00},
    {"A(cm2)", Kind::Float, rec::LeafArea, common::kP0_00},
    {"P(bar)", Kind::Float, rec::Pressure, common::kP0_000},
    {"PAR(umol/m2/s)", Kind::U16, rec::PAR, kNone},
    {"CO2i(ppm)", Kind::U16, rec::CO2i, kNone},
    {"CO2o(ppm)", Kind::U16, rec::CO2o, kNone},
    {"RHi(%)", Kind::Tenths, rec::RHi, kNone},
    {"RHo(%)", Kind::Tenths, rec::RHo, kNone},
    {"Ta(℃)", Kind::Tenths, rec::Ta, kNone},
    {"Tleaf(℃)", Kind::Tenths, rec::Tleaf, kNone},
    {"Pn(umol/m2/s)", Kind::Float, rec::Pn, common::kP0_00},
    {"Tr(mmol/m2/s)", Kind::Float, rec::Tr, common::kP0_00},
    {"Gs(mmol/m2/s)", Kind::Float, rec::Gs, common::kP0_00},
    {"Ci(ppm)", Kind::Float, rec::Ci, common::kP0_0},
    {" ", Kind::Space, 0, kNone},
}};

// FillClosePSGrid's columns.
constexpr std::array<Column, kGridColumns> kClosedColumns{{
    {"文件名", Kind::FileName, rec::FileName, kNone},
    {"时间日期", Kind::DateTime, rec::Year, kNone},
    {"测量方式", Kind::ModeText, 0, kNone},
    {"V(L)", Kind::Float, rec::ChamberVolume, common::kP0_00},
    {"A(cm2)", Kind::Float, rec::LeafArea, common::kP0_00},
    {"P(bar)", Kind::Float, rec::Pressure, common::kP0_000},
    {"PAR(umol/m2/s)", Kind::U16, rec::PAR, kNone},
    {"Δt(s)", Kind::U16, rec::DeltaT, kNone},
    {"CO2i(ppm)", Kind::U16, rec::CO2i, kNone},
    {"CO2o(ppm)", Kind::U16, rec::CO2o, kNone},
    {"RHi(%)", Kind::Tenths, rec::RHi, kNone},
    {"RHo(%)", Kind::Tenths, rec::RHo, kNone},
    {"Ta(℃)", Kind::Tenths, rec::Ta, kNone},
    {"Pn(umol/m2/s)", Kind::Float, rec::Pn, common::kP0_00},
    {"Tr(mmol/m2/s)", Kind::Float, rec::Tr, common::kP0_00},
    {" ", Kind::Space, 0, kNone},
    {" ", Kind::Space, 0, kNone},
    {" ", Kind::Space, 0, kNone},
}};

const QString kOpenText = QStringLiteral("开路");
const QString kClosedText = QStringLiteral("闭路");

const std::array<Column, kGridColumns>& columns(PathMode mode) {
  return mode == PathMode::OpenPath ? kOpenColumns : kClosedColumns;
}

// Texts of one mode spelled both ways, made once.
struct Spelled {
  std::array<QByteArray, kGridColumns> headerUtf8, headerGb;
  QByteArray modeUtf8, modeGb;
};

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

// Up to two digits of a byte field, zero-padded.
void append2(QByteArray& out, unsigned v) {
  if (v >= 100) {
    common::appendUnsigned(out, v);
    return;
  }
  const char d[2] = {char('0' + v / 10), char('0' + v % 10)};
  out.append(d, 2);
}

void append4(QByteArray& out, unsigned v) {
  if (v >= 10000) {
    common::appendUnsigned(out, v);
    return;
  }
  const char d[4] = {char('0' + v / 1000), char('0' + v / 100 % 10), char('0' + v / 10 % 10), char('0' + v % 10)};
  out.append(d, 4);
}

// raw / 10^decimals written exactly: the scaled single-precision value
// rounded to as many decimals as the scale has gives the same digits.
void appendScaled(QByteArray& out, unsigned raw, int decimals, const QByteArray& sep) {
  const unsigned div = decimals == 1 ? 10u : 100u;
  common::appendUnsigned(out, raw / div);
  out.append(sep);
  const unsigned frac = raw % div;
  if (decimals == 2) append2(out, frac);
  else out.append(char('0' + frac));
}

}  // namespace

CellSpelling windowSpelling() { return {common::decimalSeparator().toUtf8(), false}; }

CellSpelling csvSpelling() { return {common::toGb(common::decimalSeparator()), true}; }

QString headerText(PathMode mode, int column) {
  if (column < 0 || column >= kGridColumns) return {};
  return QString::fromUtf8(columns(mode)[size_t(column)].header);
}

void appendHeaderCell(QByteArray& out, PathMode mode, int column, const CellSpelling& s) {
  if (column < 0 || column >= kGridColumns) return;
  const Spelled& t = spelled(mode);
  out.append(s.gb ? t.headerGb[size_t(column)] : t.headerUtf8[size_t(column)]);
}

void appendFileNameText(QByteArray& out, const StoredRecord& r, bool gb) {
  const QByteArrayView name = r.FileName();
  if (gb) out.append(name);
  else out.append(common::fromGb(name.data(), name.size()).toUtf8());
  append4(out, r.FileNumber());
}

void appendDateTimeText(QByteArray& out, const StoredRecord& r) {
  append4(out, r.Year());
  out.append('/');
  append2(out, r.Month());
  out.append('/');
  append2(out, r.Day());
  out.append("  ", 2);
  append2(out, r.Hour());
  out.append(':');
  append2(out, r.Minute());
  out.append(':');
  append2(out, r.Second());
}

void appendRecordCell(QByteArray& out, PathMode mode, int column, const StoredRecord& r, const CellSpelling& s) {
  if (column < 0 || column >= kGridColumns) return;
  const Column& c = columns(mode)[size_t(column)];
  const uint8_t* b = r.bytes();
  switch (c.kind) {
    case Kind::FileName: appendFileNameText(out, r, s.gb); break;
    case Kind::DateTime: appendDateTimeText(out, r); break;
    case Kind::ModeText: out.append(s.gb ? spelled(mode).modeGb : spelled(mode).modeUtf8); break;
    case Kind::Flow: appendScaled(out, b[c.offset], 2, s.sep); break;
    case Kind::Float: common::appendPattern(out, double(ilink::readF32(b + c.offset)), c.pattern, s.sep); break;
    case Kind::U16: common::appendUnsigned(out, ilink::readU16(b + c.offset)); break;
    case Kind::Tenths: appendScaled(out, ilink::readU16(b + c.offset), 1, s.sep); break;
    case Kind::Space: out.append(' '); break;
  }
}

}  // namespace download
