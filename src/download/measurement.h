// One measurement as typed values, whatever it came from (a download, a .bin
// image or a CSV file): what the analysis, the charts and the CLI read instead
// of table cells.
#pragma once

#include "download/path_mode.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstddef>
#include <limits>
#include <vector>

namespace download {

class StoredRecord;

// The numeric columns of both tables. A quantity the record's mode does not
// carry (Gs in closed path, DeltaT in open path) is empty.
enum class Quantity {
  Flow,           // L/min (open path)
  ChamberVolume,  // L (closed path)
  LeafArea,       // cm2
  Pressure,       // bar
  PAR,            // umol/m2/s
  DeltaT,         // s (closed path)
  CO2i,           // ppm, reference
  CO2o,           // ppm, sample
  RHi,            // %
  RHo,            // %
  Ta,             // degC
  Tleaf,          // degC (open path)
  Pn,             // umol/m2/s
  Tr,             // mmol/m2/s
  Gs,             // mmol/m2/s (open path)
  Ci,             // ppm (open path)
  Count
};
inline constexpr size_t kQuantityCount = size_t(Quantity::Count);

// Short symbol and unit, for plots and the CLI ("Pn", "umol/m2/s").
const char* quantitySymbol(Quantity q);
const char* quantityUnit(Quantity q);

inline constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();

struct Measurement {
  // The instrument's name bytes without the four-digit file number (GB2312
  // as a rule, but kept as they came): the curve a measurement belongs to.
  QByteArray name;
  bool nameUtf8 = false;  // the name came from a UTF-8 file, as it was there
  int fileNumber = -1;    // -1 when unknown
  QDateTime time;         // invalid when unknown
  download::PathMode mode = download::PathMode::OpenPath;
  std::array<double, kQuantityCount> values;

  Measurement() { values.fill(kEmpty); }
  double value(Quantity q) const { return values[size_t(q)]; }
  void set(Quantity q, double v) { values[size_t(q)] = v; }
  // The name as text (GBK or UTF-8 decoded), for labels and the CLI.
  QString nameText() const;
};

// The record's name as the instrument shows it: the name text and the file
// number of at least four digits ("LEAF0008"); the name alone without a number.
QString recordLabel(const Measurement& m);

// The instrument's clock as it reads, without a time zone (kept as UTC): no
// local rule may move or drop a time, and no zone is looked up per row.
// Invalid when the date or the time is.
QDateTime instrumentTime(int year, int month, int day, int hour, int minute, int second);

// The typed values of a record as the given table shows it.
Measurement measurementOf(const StoredRecord& r, download::PathMode mode);

// The records a table shows, in table order: one data set, many views.
struct DataSet {
  download::PathMode mode = download::PathMode::OpenPath;
  std::vector<Measurement> rows;
};

}  // namespace download
