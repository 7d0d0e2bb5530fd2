/*
 * Builds the package's CSV tables in memory: one row per open-path record, per closed-path record,
 * per record of each light curve, and per fit. Lists of RecordColumn drive the first three: each
 * entry holds both the column's description and the source of its cell, so appendRecord can walk
 * the list and keep the two aligned. The table of fits has no such list; there the descriptions
 * and the code that appends cells must be kept in the same order by hand. Curves refer to
 * c.open.rows by index, and the left-out mask uses the same indexes.
 */
#include "package/data_tables.h"

#include "analysis/light_model.h"

#include <cmath>

namespace package {

namespace {

using download::Quantity;

inline const QString kUmolArea = QStringLiteral("µmol m-2 s-1");
inline const QString kMmolArea = QStringLiteral("mmol m-2 s-1");
inline const QString kUmolMol = QStringLiteral("µmol mol-1");
inline const QString kCelsius = QStringLiteral("°C");

// Where a record column's cells come from.
enum class From { Name, Record, Date, Time, Mode, Value };

// Ties a column's description to the source of its cell. quantity and scale are read just for
// From::Value; the other sources leave them at their defaults, where Quantity::Count stands for no
// quantity.
struct RecordColumn {
  Column column;
  From from = From::Value;
  Quantity quantity = Quantity::Count;
  double scale = 1;
};

// The unit follows from the type: a date or time column states its format there, and any other
// type gets N/A. That suits text, but a number built here would lose its unit.
RecordColumn text(const char* name, const char* definition, From from, DataType type = DataType::Text) {
  const QString unit = type == DataType::Date   ? QStringLiteral("YYYY-MM-DD")
                       : type == DataType::Time ? QStringLiteral("HH:MM:SS")
                                                : QStringLiteral("N/A");
  return {{QLatin1String(name), unit, QString::fromUtf8(definition), type}, from};
}

// scale multiplies the reading when the cell is written, so unit must name the scaled result, not
// the instrument's own unit.
RecordColumn value(const char* name, const QString& unit, const char* definition, Quantity q, double scale = 1) {
  return {{QLatin1String(name), unit, QString::fromUtf8(definition), DataType::Numeric}, From::Value, q, scale};
}

// The columns both tables start with.
std::vector<RecordColumn> leadingColumns() {
  // The record column is spelled out because neither helper fits: text would give it the unit N/A
  // and value the type Numeric, while it is a unitless integer.
  return {
      text("sample_name", "the record's name as the instrument keeps it (its file name without the number)",
           From::Name),
      {{QStringLiteral("record"), QStringLiteral("unitless"),
        QStringLiteral("the instrument's file number of the record"), DataType::Integer},
       From::Record},
      text("date", "date of the measurement, local standard time", From::Date, DataType::Date),
      text("time", "time of the measurement, local standard time", From::Time, DataType::Time),
      text("mode", "the instrument's measuring mode: open (open path) or closed (closed path)", From::Mode),
      value("area", QStringLiteral("cm2"), "leaf area in the chamber", Quantity::LeafArea),
  };
}

std::vector<RecordColumn> openColumns() {
  // The order here is the order of the columns and of the cells in both the survey and the curves
  // table. Pressure is the one scaled entry: 1.013 bar times 100 gives 101.3 kPa.
  std::vector<RecordColumn> c = leadingColumns();
  const std::vector<RecordColumn> more = {
      value("flow_L_min", QStringLiteral("L min-1"),
            "air flow through the chamber as the instrument reports it (not converted to µmol s-1: the "
            "flow's reference conditions are unknown)",
            Quantity::Flow),
      value("Patm", QStringLiteral("kPa"), "atmospheric pressure (the instrument's bar x 100)", Quantity::Pressure,
            100),
      value("Qin", kUmolArea, "photosynthetically active radiation incident on the leaf (the instrument's PAR)",
            Quantity::PAR),
      value("CO2r", kUmolMol, "CO2 mole fraction of the reference air, entering the chamber (the instrument's CO2i)",
            Quantity::CO2i),
      value("CO2s", kUmolMol, "CO2 mole fraction of the sample air, leaving the chamber (the instrument's CO2o)",
            Quantity::CO2o),
      value("RHr", QStringLiteral("%"), "relative humidity of the reference air (the instrument's RHi)", Quantity::RHi),
      value("RHs", QStringLiteral("%"), "relative humidity of the sample air (the instrument's RHo)", Quantity::RHo),
      value("Tair", kCelsius, "air temperature (the instrument's Ta)", Quantity::Ta),
      value("Tleaf", kCelsius, "leaf temperature", Quantity::Tleaf),
      value("A", kUmolArea, "net CO2 assimilation rate (the instrument's Pn)", Quantity::Pn),
      value("E", kMmolArea, "transpiration rate (the instrument's Tr)", Quantity::Tr),
      value("gsw", kMmolArea, "stomatal conductance to water vapour (the instrument's Gs)", Quantity::Gs),
      value("Ci", kUmolMol, "intercellular CO2 mole fraction", Quantity::Ci),
  };
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

// CO2i and CO2o, which are reference and sample air in the open path, are the start and the end of
// the measurement here, so their columns get names of their own; likewise RHi and RHo. There is no
// column for leaf temperature, conductance or Ci.
std::vector<RecordColumn> closedColumns() {
  std::vector<RecordColumn> c = leadingColumns();
  const std::vector<RecordColumn> more = {
      value("chamber_volume_L", QStringLiteral("L"), "volume of the closed chamber", Quantity::ChamberVolume),
      value("Patm", QStringLiteral("kPa"), "atmospheric pressure (the instrument's bar x 100)", Quantity::Pressure,
            100),
      value("Qin", kUmolArea, "photosynthetically active radiation incident on the leaf (the instrument's PAR)",
            Quantity::PAR),
      value("dt_s", QStringLiteral("s"), "length of the closed-chamber measurement (the instrument's dT)",
            Quantity::DeltaT),
      value("CO2_start", kUmolMol, "CO2 mole fraction in the chamber at the start (the instrument's CO2i)",
            Quantity::CO2i),
      value("CO2_end", kUmolMol, "CO2 mole fraction in the chamber at the end (the instrument's CO2o)", Quantity::CO2o),
      value("RH_start", QStringLiteral("%"), "relative humidity in the chamber at the start (the instrument's RHi)",
            Quantity::RHi),
      value("RH_end", QStringLiteral("%"), "relative humidity in the chamber at the end (the instrument's RHo)",
            Quantity::RHo),
      value("Tair", kCelsius, "air temperature (the instrument's Ta)", Quantity::Ta),
      value("A", kUmolArea, "net CO2 assimilation rate from the fall of CO2 (the instrument's Pn)", Quantity::Pn),
      value("E", kMmolArea, "transpiration rate from the rise of humidity (the instrument's Tr)", Quantity::Tr),
  };
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

// The name's cell of the last record: the records of a curve share it, and
// decoding a name per record costs more than the rest of the row.
struct NameCell {
  // bytes and utf8 together are the key: the same bytes can read as a different name under the
  // other encoding flag.
  QByteArray bytes;
  bool utf8 = false;
  QByteArray cell;
  // Needed for the first call: a record with an empty name could otherwise match the empty initial
  // key and return a cell that appendText never wrote.
  bool valid = false;
  // The reference points into this object, and its content changes at the next call with another
  // name, so append it at once.
  const QByteArray& of(const download::Measurement& m) {
    if (!valid || m.name != bytes || m.nameUtf8 != utf8) {
      bytes = m.name;
      utf8 = m.nameUtf8;
      // appendText adds to what is there, so the previous name must go first.
      cell.clear();
      appendText(cell, m.nameText());
      valid = true;
    }
    return cell;
  }
};

// Writes one cell without a separator; the caller places the commas. standard is the record's time
// already converted, and name is passed in so that its cached cell outlives the row.
void appendRecordCell(QByteArray& out, const RecordColumn& col, const download::Measurement& m,
                      const QDateTime& standard, NameCell& name) {
  switch (col.from) {
    case From::Name: out.append(name.of(m)); break;
    case From::Record: appendCount(out, m.fileNumber); break;
    case From::Date: out.append(dateCell(standard)); break;
    case From::Time: out.append(timeCell(standard)); break;
    case From::Mode: out.append(m.mode == download::PathMode::OpenPath ? "open" : "closed"); break;
    // A NaN reading stays NaN through the scaling, so it does not turn into a number here.
    case From::Value: appendNumber(out, m.value(col.quantity) * col.scale); break;
  }
}

// Appends the cells of one record with commas between them but no newline, which lets curvesTable
// put the curve before them and the left_out cell after.
void appendRecord(QByteArray& out, const std::vector<RecordColumn>& cols, const download::Measurement& m,
                  const StandardClock& clock, NameCell& name) {
  // Converted once per record: the date and time cells come from the same moment, so a conversion
  // that crosses midnight moves both.
  const QDateTime standard = clock.standard(m.time);
  for (size_t i = 0; i < cols.size(); ++i) {
    if (i) out.append(',');
    appendRecordCell(out, cols[i], m, standard, name);
  }
}

// Serves the survey and closed-path tables, which differ in columns and data. The columns are
// filled in before startCsv and the rows come after it; every table here keeps that order.
Table recordTable(const QString& stem, const QString& description, const std::vector<RecordColumn>& cols,
                  const download::DataSet& data, const StandardClock& clock) {
  Table t{stem, description, {}, {}, 0};
  for (const RecordColumn& c : cols) t.columns.push_back(c.column);
  t.startCsv();
  // 160 bytes a row is room set aside, not a limit: 1000 records reserve 160,000 bytes beyond what
  // the CSV already holds, and longer rows just make the array grow.
  t.csv.reserve(t.csv.size() + qsizetype(data.rows.size()) * 160);
  // One cache for the whole loop; made inside it, it would decode a name per record again.
  NameCell name;
  for (const download::Measurement& m : data.rows) {
    appendRecord(t.csv, cols, m, clock, name);
    t.csv.append('\n');
  }
  t.rows = data.rows.size();
  return t;
}

const QString kCurveDefinition = QStringLiteral(
    "the light curve: the records of one name (grouped by name and day: of one name on one day), as the fits "
    "group them; the name, then the day when grouped by day");

}  // namespace

// Gives the index of the first fit in each run of fits of the same curve, comparing each fit with
// the one before it. One curve fitted with two models, then another with one, gives 0 and 2. The
// fits of a curve must stand together, or the curve is listed again for each separate run. An
// empty list gives an empty result.
std::vector<size_t> firstFitOfEachCurve(const std::vector<analysis::CurveFit>& fits) {
  std::vector<size_t> first;
  for (size_t i = 0; i < fits.size(); ++i)
    if (i == 0 || fits[i].curve.memberRows != fits[i - 1].curve.memberRows ||
        fits[i].curve.name != fits[i - 1].curve.name || fits[i].curve.day != fits[i - 1].curve.day)
      first.push_back(i);
  return first;
}

Table surveyTable(const Contents& c) {
  return recordTable(QStringLiteral("survey"), QStringLiteral("every open-path record, one row each"), openColumns(),
                     c.open, c.clock);
}

Table closedPathTable(const Contents& c) {
  return recordTable(QStringLiteral("closed_path"), QStringLiteral("every closed-path record, one row each"),
                     closedColumns(), c.closed, c.clock);
}

// One row per member record of each curve, however many models were fitted to it. Records left out
// of the fits stay in the table, marked by the last column, so the points measured and the points
// used can both be read from it.
Table curvesTable(const Contents& c) {
  const std::vector<RecordColumn> cols = openColumns();
  Table t{QStringLiteral("AQ_curves"),
          QStringLiteral("the records of each light-response (A-Q) curve, with the points left out of the fits"),
          {},
          {},
          0};
  t.columns.push_back({QStringLiteral("curve"), QStringLiteral("N/A"), kCurveDefinition, DataType::Text});
  for (const RecordColumn& col : cols) t.columns.push_back(col.column);
  t.columns.push_back({QStringLiteral("left_out"), QStringLiteral("unitless"),
                       QStringLiteral("1 when the point was left out of the curve's fits, else 0"), DataType::Integer});
  t.startCsv();
  NameCell name;
  for (size_t f : firstFitOfEachCurve(c.fits)) {
    const analysis::LightCurve& curve = c.fits[f].curve;
    // The label's cell is made once per curve and reused for its rows.
    QByteArray label;
    appendText(label, curve.label());
    for (size_t row : curve.memberRows) {
      // An index past the open-path records is passed over, so t.rows is counted as rows are
      // written and not taken from the size of memberRows.
      if (row >= c.open.rows.size()) continue;
      t.csv.append(label);
      t.csv.append(',');
      appendRecord(t.csv, cols, c.open.rows[row], c.clock, name);
      // The mask may be empty or shorter than the table; a row beyond its end counts as not left
      // out.
      t.csv.append(row < c.leftOutRows.size() && c.leftOutRows[row] ? ",1\n" : ",0\n");
      ++t.rows;
    }
  }
  return t;
}

namespace {

// One fitted or derived parameter; its entry becomes two columns, the value and its standard
// error.
struct ParameterColumn {
  const char* name;
  QString unit;
  const char* definition;
};

// Joins a word for each set bit of beyondPar, then photoinhibition, with semicolons so that the
// list adds no comma to the CSV. The LCP bit together with photoinhibition gives
// LCP_beyond_measured_Qin;photoinhibition. With nothing set the cell reads none, which cannot be
// mistaken for an empty cell.
QString flagsText(const analysis::FitResult& f) {
  QStringList flags;
  const struct {
    unsigned bit;
    const char* word;
  } kBeyond[] = {{analysis::kBeyondLcp, "LCP_beyond_measured_Qin"},
                 {analysis::kBeyondLsp, "LSP_beyond_measured_Qin"},
                 {analysis::kBeyondIk, "Ik_beyond_measured_Qin"},
                 {analysis::kBeyondIsat, "Isat_beyond_measured_Qin"}};
  for (const auto& b : kBeyond)
    if (f.beyondPar & b.bit) flags << QLatin1String(b.word);
  if (f.photoinhibition) flags << QStringLiteral("photoinhibition");
  return flags.isEmpty() ? QStringLiteral("none") : flags.join(QLatin1Char(';'));
}

// The mean of a quantity over the records whose points the fit used.
double curveMean(const Contents& c, const analysis::LightCurve& curve, Quantity q, double scale) {
  double sum = 0;
  int n = 0;
  // rows[k] is taken as the record behind points[k]; the shorter of the two lists bounds the loop.
  for (size_t k = 0; k < curve.points.size() && k < curve.rows.size(); ++k) {
    const size_t row = curve.rows[k];
    if (row >= c.open.rows.size() || (row < c.leftOutRows.size() && c.leftOutRows[row])) continue;
    const double v = c.open.rows[row].value(q);
    // A reading that is not finite would spoil the whole sum, so it is skipped for this quantity
    // alone; a mean may thus rest on fewer records than the fit used. Pressures of 1.01 bar, NaN
    // and 1.03 bar with scale 100 give 204 / 2 = 102.
    if (!std::isfinite(v)) continue;
    sum += v * scale;
    ++n;
  }
  // With no usable reading the mean is NaN, so it cannot pass for a measured 0.
  return n ? sum / n : std::nan("");
}

}  // namespace

// One row per fit, so a curve fitted with several models repeats its label, name, date and mean
// conditions. The 37 cells of a row match the columns by position alone: 7 that identify the fit,
// 22 for the parameters, 3 for its quality and 5 conditions. Adding or moving a column needs the
// same change in the code that writes the cells.
Table parametersTable(const Contents& c) {
  Table t{QStringLiteral("AQ_parameters"),
          QStringLiteral("the light-response parameters of each curve and fitted model, with the curve's conditions"),
          {},
          {},
          0};
  const QString unitless = QStringLiteral("unitless"), na = QStringLiteral("N/A");
  t.columns = {
      {QStringLiteral("curve"), na, kCurveDefinition, DataType::Text},
      {QStringLiteral("sample_name"), na, QStringLiteral("the curve's record name"), DataType::Text},
      {QStringLiteral("date"), QStringLiteral("YYYY-MM-DD"),
       QStringLiteral("date of the curve's first record, local standard time"), DataType::Date},
      {QStringLiteral("model"), na,
       QStringLiteral("the light-response model fitted: nrh non-rectangular hyperbola, rh rectangular hyperbola, "
                      "exp exponential, ye Ye's model (formulas in the methods file)"),
       DataType::Text},
      {QStringLiteral("status"), na,
       QStringLiteral("the fit's outcome: ok, too few points, too few PAR levels, no convergence, theta at bound "
                      "(Theta held at its bound), not saturated"),
       DataType::Text},
      {QStringLiteral("flags"), na,
       QStringLiteral("derived points beyond the measured Qin (LCP_, LSP_, Ik_, Isat_beyond_measured_Qin) and "
                      "photoinhibition (A declines at high light), separated by ';'; none when there are none"),
       DataType::Text},
      {QStringLiteral("n_points"), unitless, QStringLiteral("points used by the fit (not left out, with Qin and A)"),
       DataType::Integer},
  };
  const ParameterColumn params[] = {
      {"PhiCO2i", QStringLiteral("mol mol-1"), "apparent quantum yield of CO2 on incident light (Ye's alpha)"},
      {"Theta", unitless, "curvature of the non-rectangular hyperbola"},
      {"Rday", kUmolArea, "respiration in the light (day respiration), reported positive"},
      {"AsatG", kUmolArea, "gross light-saturated rate of assimilation (the models' Amax)"},
      {"Asat", kUmolArea,
       "net maximum rate of assimilation: the plateau AsatG - Rday, for Ye's model the peak of the curve"},
      {"LCP", kUmolArea, "light compensation point: the Qin at which the fitted net A is zero"},
      {"LSP", kUmolArea,
       "light saturation point by the program's rule: the Qin at which the fitted net A reaches 90 % of Asat "
       "(none for Ye's model)"},
      {"Ik", kUmolArea, "saturation onset AsatG / PhiCO2i (none for Ye's model)"},
      {"beta", QStringLiteral("m2 s µmol-1"), "Ye's model: photoinhibition term"},
      {"gamma", QStringLiteral("m2 s µmol-1"), "Ye's model: saturation term"},
      {"Isat", kUmolArea, "Ye's model: the Qin of the peak net A"},
  };
  // Each parameter adds its value column and, right after it, the _SE column in the same unit:
  // PhiCO2i, PhiCO2i_SE, Theta, Theta_SE and so on. The num calls below write in the same pairs.
  for (const ParameterColumn& p : params) {
    t.columns.push_back({QLatin1String(p.name), p.unit, QString::fromUtf8(p.definition), DataType::Numeric});
    t.columns.push_back(
        {QLatin1String(p.name) + QStringLiteral("_SE"), p.unit,
         QStringLiteral("standard error of ") + QLatin1String(p.name) +
             QStringLiteral(" (asymptotic, from the fit's covariance; derived points by the delta method)"),
         DataType::Numeric});
  }
  // The first three describe the fit; the last five are matched by position with the context array
  // below.
  const std::vector<Column> more = {
      {QStringLiteral("R2"), unitless, QStringLiteral("coefficient of determination of the fit"), DataType::Numeric},
      {QStringLiteral("RSE"), kUmolArea, QStringLiteral("residual standard error of the fit"), DataType::Numeric},
      {QStringLiteral("AICc"), unitless, QStringLiteral("corrected Akaike information criterion of the fit"),
       DataType::Numeric},
      {QStringLiteral("Ci"), kUmolMol, QStringLiteral("mean intercellular CO2 over the curve's points used"),
       DataType::Numeric},
      {QStringLiteral("CO2s"), kUmolMol, QStringLiteral("mean sample CO2 over the curve's points used"),
       DataType::Numeric},
      {QStringLiteral("Patm"), QStringLiteral("kPa"),
       QStringLiteral("mean atmospheric pressure over the curve's points used"), DataType::Numeric},
      {QStringLiteral("RHs"), QStringLiteral("%"),
       QStringLiteral("mean sample relative humidity over the curve's points used"), DataType::Numeric},
      {QStringLiteral("Tleaf"), kCelsius, QStringLiteral("mean leaf temperature over the curve's points used"),
       DataType::Numeric},
  };
  t.columns.insert(t.columns.end(), more.begin(), more.end());
  t.startCsv();
  for (const analysis::CurveFit& cf : c.fits) {
    const analysis::FitResult& f = cf.fit;
    const analysis::LightCurve& curve = cf.curve;
    QByteArray& o = t.csv;
    appendText(o, curve.label());
    o.append(',');
    appendText(o, curve.nameText());
    o.append(',');
    // A curve without member records gets an index one past the last row, so the single range test
    // below covers this case and an index out of range. The date is that of the first entry of
    // memberRows; times are not compared.
    const size_t first = curve.memberRows.empty() ? c.open.rows.size() : curve.memberRows.front();
    o.append(first < c.open.rows.size() ? dateCell(c.clock.standard(c.open.rows[first].time))
                                        : QByteArray(kMissingText));
    o.append(',');
    o.append(analysis::modelName(f.model));
    o.append(',');
    appendText(o, QLatin1String(analysis::fitStatusText(f.status)));
    o.append(',');
    appendText(o, flagsText(f));
    o.append(',');
    appendCount(o, f.n);
    // A fit without numbers still gets its row, with its status and flags; its parameter cells are
    // written from NaN so that the row keeps its full width.
    const bool has = f.hasNumbers();
    // Puts the comma before the number, since the n_points cell ends without one and the row must
    // not end with one.
    const auto num = [&](double v) {
      o.append(',');
      appendNumber(o, has ? v : std::nan(""));
    };
    // Value, then standard error, in the order of params; rd, amax and pnmax fill Rday, AsatG and
    // Asat.
    num(f.estimate.phi), num(f.stdError.phi);
    num(f.estimate.theta), num(f.stdError.theta);
    num(f.estimate.rd), num(f.stdError.rd);
    num(f.estimate.amax), num(f.stdError.amax);
    num(f.pnmax), num(f.pnmaxSe);
    num(f.lcp), num(f.lcpSe);
    num(f.lsp), num(f.lspSe);
    num(f.ik), num(f.ikSe);
    num(f.estimate.beta), num(f.stdError.beta);
    num(f.estimate.gamma), num(f.stdError.gamma);
    num(f.isat), num(f.isatSe);
    num(f.r2), num(f.rse), num(f.aicc);
    const struct {
      Quantity q;
      double scale;
    } context[] = {
        {Quantity::Ci, 1}, {Quantity::CO2o, 1}, {Quantity::Pressure, 100}, {Quantity::RHo, 1}, {Quantity::Tleaf, 1}};
    // The conditions come from the records and not from the fit, so they are written even when has
    // is false. Pressure is scaled by 100 as in openColumns, which keeps Patm in kPa in both
    // tables.
    for (const auto& x : context) {
      o.append(',');
      appendNumber(o, curveMean(c, curve, x.q, x.scale));
    }
    o.append('\n');
    ++t.rows;
  }
  return t;
}

}  // namespace package
