/*
 * Turns a stored record into a Measurement and supplies the symbols, units and labels that go with
 * it. measurementOf() fills only the quantities of the given mode; the others keep the NaN set by
 * the constructor. Scaled integers are divided, while stored floats go through shown() to be
 * rounded to the table's decimals.
 */
#include "download/measurement.h"

#include "common/gb_text.h"
#include "download/stored_record.h"

#include <cmath>

namespace download {

namespace {
struct QuantityInfo {
  const char* symbol;
  const char* unit;
};
// Indexed by the value of Quantity, so the rows must stay in the order of that enum. A row missing
// in the middle would give every later quantity the symbol and unit of its neighbour.
constexpr std::array<QuantityInfo, kQuantityCount> kInfo{{
    {"V", "L/min"},
    {"V", "L"},
    {"A", "cm2"},
    {"P", "bar"},
    {"PAR", "umol/m2/s"},
    {"Δt", "s"},
    {"CO2i", "ppm"},
    {"CO2o", "ppm"},
    {"RHi", "%"},
    {"RHo", "%"},
    {"Ta", "℃"},
    {"Tleaf", "℃"},
    {"Pn", "umol/m2/s"},
    {"Tr", "mmol/m2/s"},
    {"Gs", "mmol/m2/s"},
    {"Ci", "ppm"},
}};
// A stored single as the table shows it (to its decimals): a .bin and its CSV
// then hand the analysis the same numbers.
double shown(float v, int decimals) {
  if (!std::isfinite(v)) return v;
  const double scale = std::pow(10.0, decimals);
  // With 2 decimals 12.3456 becomes 1234.56, rounds to 1235 and gives 12.35.
  return std::round(double(v) * scale) / scale;
}

}  // namespace

const char* quantitySymbol(Quantity q) { return kInfo[size_t(q)].symbol; }
const char* quantityUnit(Quantity q) { return kInfo[size_t(q)].unit; }

QString Measurement::nameText() const { return nameUtf8 ? QString::fromUtf8(name) : common::fromGb(name); }

QString recordLabel(const Measurement& m) {
  if (m.fileNumber < 0) return m.nameText();
  // Padded to four digits, never cut: 8 gives 0008 and 12345 stays whole. The name is joined on
  // and not passed through arg(), so a percent sign in it does no harm.
  return m.nameText() + QStringLiteral("%1").arg(m.fileNumber, 4, 10, QLatin1Char('0'));
}

QDateTime instrumentTime(int year, int month, int day, int hour, int minute, int second) {
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, Qt::UTC);
}

Measurement measurementOf(const StoredRecord& r, download::PathMode mode) {
  Measurement m;
  // nameUtf8 stays false, so nameText() decodes these bytes as GB text.
  m.name = r.FileName().toByteArray();
  m.fileNumber = r.FileNumber();
  m.time = instrumentTime(r.Year(), r.Month(), r.Day(), r.Hour(), r.Minute(), r.Second());
  m.mode = mode;
  const bool open = mode == download::PathMode::OpenPath;
  using Q = Quantity;
  if (open) {
    m.set(Q::Flow, r.FlowRaw() / 100.0);
    m.set(Q::Tleaf, r.TleafRaw() / 10.0);
    m.set(Q::Gs, shown(r.Gs(), 2));
    m.set(Q::Ci, shown(r.Ci(), 1));
  } else {
    m.set(Q::ChamberVolume, shown(r.ChamberVolume(), 2));
    m.set(Q::DeltaT, r.DeltaT());
  }
  m.set(Q::LeafArea, shown(r.LeafArea(), 2));
  m.set(Q::Pressure, shown(r.Pressure(), 3));
  m.set(Q::PAR, r.PAR());
  m.set(Q::CO2i, r.CO2i());
  m.set(Q::CO2o, r.CO2o());
  m.set(Q::RHi, r.RHiRaw() / 10.0);
  m.set(Q::RHo, r.RHoRaw() / 10.0);
  m.set(Q::Ta, r.TaRaw() / 10.0);
  m.set(Q::Pn, shown(r.Pn(), 2));
  m.set(Q::Tr, shown(r.Tr(), 2));
  return m;
}

}  // namespace download
