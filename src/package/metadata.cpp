/*
 * Writes the package's descriptive files as bytes: the methods of a data type, the instrument, the
 * list of files and the README. Small text builders each turn one part of Contents into a phrase;
 * methodsValues joins these with what the user gave, and methodsCsv writes the result as rows. The
 * cells go through appendText, which does the quoting and puts N/A for an empty one. Nothing here
 * changes Contents or writes to disk, and stableResults works apart from the rest, on live frames,
 * to give the counts that stabilityText reports.
 */
#include "package/metadata.h"

#include "analysis/light_model.h"
#include "package/data_tables.h"
#include "package/methods.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace package {

namespace {

// Six significant digits without trailing zeros: 0.5 stays "0.5".
QString number(double v) { return QString::number(v, 'g', 6); }

QString stabilityText(const Contents& c, const std::optional<StableCount>& kept) {
  // The order of the limits matters: 0 is sample CO2, 1 the CO2 difference, 2 sample RH. The six
  // numbers fill %2 to %7 in that order, after the window has taken %1.
  const auto& l = c.limits.of;
  QString t = QStringLiteral(
                  "stability criteria in force (open-path gas stage, judged over the last %1 s): sample CO2 "
                  "|slope| <= %2 µmol mol-1 min-1 and SD <= %3 µmol mol-1; CO2 difference |slope| <= %4 µmol "
                  "mol-1 min-1 and SD <= %5 µmol mol-1; sample RH |slope| <= %6 % min-1 and SD <= %7 %")
                  .arg(online::kStabilityWindowSeconds)
                  .arg(number(l[0].slopePerMinute), number(l[0].sd), number(l[1].slopePerMinute), number(l[1].sd),
                       number(l[2].slopePerMinute), number(l[2].sd));
  t += kept ? QStringLiteral("; results taken stable: %1 of %2").arg(kept->stable).arg(kept->results)
            : QStringLiteral("; results taken stable: not recorded");
  return t;
}

QString clockText(const Contents& c) {
  // The offset is judged at the first open-path record, or the first closed-path one when there is
  // none. With neither, first stays invalid and offsetSeconds uses the present time. flmdCsv
  // chooses its time the same way, so that both files state one offset.
  QDateTime first;
  if (!c.open.rows.empty()) first = c.open.rows.front().time;
  else if (!c.closed.rows.empty()) first = c.closed.rows.front().time;
  const QString offset = utcOffsetText(c.clock.offsetSeconds(first));
  if (c.clock.isFixed())
    return QStringLiteral(
               "times: the instrument's clock, taken as UTC%1 as given, written as local standard "
               "time (UTC%1)")
        .arg(offset);
  return QStringLiteral(
             "times: the instrument's clock, taken as the computer's time zone (%1), written as local "
             "standard time (UTC%2, summer time taken off)")
      .arg(c.clock.zoneName(), offset);
}

// The light levels the curves' records show, and the usual time from one
// record of a curve to the next.
QString lightText(const Contents& c) {
  // Sorted from the highest level down, each level once.
  std::set<long long, std::greater<>> levels;
  std::vector<qint64> steps;
  // A curve fitted with several models has several fits; taking its first one keeps its time steps
  // from being counted again for each model.
  for (size_t f : firstFitOfEachCurve(c.fits)) {
    const analysis::LightCurve& curve = c.fits[f].curve;
    // Declared per curve, so no step runs from the last record of one curve to the first of the
    // next.
    QDateTime before;
    for (size_t row : curve.memberRows) {
      if (row >= c.open.rows.size()) continue;
      const download::Measurement& m = c.open.rows[row];
      const double par = m.value(download::Quantity::PAR);
      // Rounding to whole units merges the small scatter around a set level: 1499.6 and 1500.2
      // both count as 1500. A value that is not finite has no whole number and is passed over.
      if (std::isfinite(par)) levels.insert(std::llround(par));
      if (before.isValid() && m.time.isValid()) steps.push_back(before.secsTo(m.time));
      // Set even when the time is invalid, so a step is taken only between neighbouring records
      // and does not bridge one without a time.
      before = m.time;
    }
  }
  QStringList shown;
  for (long long l : levels) {
    // At most 20 levels are spelled out; with 23, the text ends in "and 3 more".
    if (shown.size() == 20) break;
    shown << QString::number(l);
  }
  QString t = levels.empty() ? QStringLiteral("light levels (Qin): none recorded")
                             : QStringLiteral("light levels (Qin, µmol m-2 s-1) as the records show them: ") +
                                   shown.join(QStringLiteral(", "));
  if (levels.size() > size_t(shown.size())) t += QStringLiteral(" and %1 more").arg(levels.size() - shown.size());
  if (!steps.empty()) {
    // Only the middle element needs its sorted place, so a full sort is not done. For an even
    // count this is the upper of the two middle values: 10, 20, 30, 40 gives 30.
    std::nth_element(steps.begin(), steps.begin() + qsizetype(steps.size() / 2), steps.end());
    t += QStringLiteral("; time between successive records of a curve: median %1 s").arg(steps[steps.size() / 2]);
  }
  return t;
}

const char* formula(analysis::Model m) {
  // With no default case, a compiler can warn when a new model lacks its formula. The texts must
  // stay within Latin-1, as fitText reads them through QLatin1String.
  switch (m) {
    case analysis::Model::Nrh:
      return "nrh, non-rectangular hyperbola: A = (PhiCO2i*Qin + AsatG - sqrt((PhiCO2i*Qin + AsatG)^2 - "
             "4*Theta*PhiCO2i*Qin*AsatG)) / (2*Theta) - Rday";
    case analysis::Model::Rh: return "rh, rectangular hyperbola: A = PhiCO2i*Qin*AsatG / (PhiCO2i*Qin + AsatG) - Rday";
    case analysis::Model::Exp: return "exp, exponential: A = AsatG*(1 - exp(-PhiCO2i*Qin/AsatG)) - Rday";
    case analysis::Model::Ye: return "ye, Ye (2007): A = PhiCO2i*Qin*(1 - beta*Qin)/(1 + gamma*Qin) - Rday";
  }
  return "";
}

QString fitText(const Contents& c) {
  // A set names each model once, however many curves it was fitted to, in the order of the enum's
  // values.
  std::set<int> used;
  for (const analysis::CurveFit& f : c.fits) used.insert(int(f.fit.model));
  QStringList models;
  for (int m : used) models << QLatin1String(formula(analysis::Model(m)));
  return QStringLiteral(
             "models: %1; fitted by nonlinear least squares (GSL trust-region Levenberg-Marquardt), "
             "standard errors from the covariance s^2 (J'J)^-1; a curve is the records of one %2; "
             "points marked left out take no part; fitted by Phylomet %3")
      .arg(models.isEmpty() ? QStringLiteral("none fitted") : models.join(QStringLiteral("; ")),
           c.grouping == analysis::Grouping::NameDay ? QStringLiteral("name on one day") : QStringLiteral("name"),
           c.programVersion);
}

QString outputText(const Contents& c) {
  QStringList files;
  // For a prefix "leaf", a stem "raw" and a suffix "csv" the name is "leaf_raw.csv".
  for (const OutputCopy& o : c.outputs) files << c.prefix + QLatin1Char('_') + o.stem + QLatin1Char('.') + o.suffix;
  if (files.isEmpty()) return QStringLiteral("not included");
  return QStringLiteral("complete instrument output included, unedited: ") + files.join(QStringLiteral(", "));
}

}  // namespace

// Counts results, not frames. A result starts where the session or the stage differs from the
// frame before, and its first frame alone decides: without a stability judgement there, it is not
// counted. Frames in stages A, A, B, A of one session, with A an open-path results stage and B
// not, give two results.
std::optional<StableCount> stableResults(const std::deque<online::LiveFrame>& frames) {
  StableCount count;
  const online::LiveFrame* before = nullptr;
  for (const online::LiveFrame& f : frames) {
    const bool result = online::isResultsStage(f.stage()) && online::isOpenPathStage(f.stage());
    // One result shows for several frames: counted when it comes.
    const bool fresh = !before || before->session != f.session || before->stage() != f.stage();
    if (result && fresh && f.stability) {
      ++count.results;
      if (f.stability->stable) ++count.stable;
    }
    // Moved on for every frame, also those outside the results stages; otherwise a return to the
    // same stage would look like the same result going on.
    before = &f;
  }
  // No results gives nothing instead of "0 of 0", and stabilityText then says "not recorded".
  if (count.results == 0) return std::nullopt;
  return count;
}

std::vector<std::pair<QString, QString>> methodsValues(const Contents& c, MethodsOf of) {
  // What the program knows, by field name. A key must be spelled as in methodsFields(), since the
  // loop below looks up only those and would drop another without notice.
  QMap<QString, QString> known;
  switch (of) {
    case MethodsOf::Survey:
      known[QStringLiteral("dataType")] = QStringLiteral("survey");
      known[QStringLiteral("requiredProtocols")] =
          stabilityText(c, c.stableSurvey) + QStringLiteral("; ") + clockText(c);
      break;
    case MethodsOf::Curves:
      known[QStringLiteral("dataType")] = QStringLiteral("light response curves (A-Q)");
      known[QStringLiteral("requiredProtocols")] =
          stabilityText(c, c.stableCurves) + QStringLiteral("; ") + lightText(c) + QStringLiteral("; ") + clockText(c);
      break;
    case MethodsOf::Parameters:
      known[QStringLiteral("dataType")] = QStringLiteral("light response curve parameters (A-Q)");
      known[QStringLiteral("requiredProtocols")] = fitText(c) + QStringLiteral("; ") + clockText(c);
      break;
  }
  known[QStringLiteral("instrumentOutputStatus")] = outputText(c);
  if (!c.closed.rows.empty())
    known[QStringLiteral("additionalDataIncluded")] =
        QStringLiteral("closed-path records in ") + c.prefix + QStringLiteral("_closed_path.csv");
  std::vector<std::pair<QString, QString>> out;
  // The rows follow methodsFields(), so their order and number are the same for each data type.
  // The user's text adds to the known value and does not replace it: "survey" with "greenhouse"
  // given becomes "survey; greenhouse". A text of blanks alone counts as not given.
  for (const QString& field : methodsFields()) {
    QString v = known.value(field);
    const QString given = c.methods.value(field).trimmed();
    if (!given.isEmpty()) v = v.isEmpty() ? given : v + QStringLiteral("; ") + given;
    out.emplace_back(field, v.isEmpty() ? QString::fromLatin1(kMissingText) : v);
  }
  return out;
}

QByteArray methodsCsv(const Contents& c, MethodsOf of) {
  QByteArray out("field,value\n");
  for (const auto& [field, v] : methodsValues(c, of)) {
    // Field names come from the fixed list, which has no commas or quotes, so they go in unquoted.
    out.append(field.toUtf8());
    out.append(',');
    appendText(out, v);
    out.append('\n');
  }
  return out;
}

QByteArray instrumentCsv(const Contents& c) {
  QByteArray out(
      "instrumentName,instrumentType,instrumentChamber,instrumentSoftwareVersion,instrumentSerial,calibrationDate,"
      "comments\n");
  // One cell per header name, in the same order; a column added to one must be added to the other.
  // The empty strings hold the places of values the program does not have and come out as N/A.
  const QString cells[] = {
      c.instrument.product,
      QStringLiteral("portable leaf gas-exchange (photosynthesis) system, open and closed path"),
      QString(),
      QString(),
      c.instrument.serial,
      QString(),
      QStringLiteral("records read and packaged by Phylomet %1; the instrument's own software version is not "
                     "reported by it")
          .arg(c.programVersion),
  };
  for (size_t i = 0; i < std::size(cells); ++i) {
    if (i) out.append(',');
    appendText(out, cells[i]);
  }
  out.append('\n');
  return out;
}

QByteArray flmdCsv(const Contents& c, const std::vector<FileEntry>& files) {
  QDateTime first;
  if (!c.open.rows.empty()) first = c.open.rows.front().time;
  else if (!c.closed.rows.empty()) first = c.closed.rows.front().time;
  // For a fixed clock %1 is left open here and filled where notes is built; for a zone it is
  // already filled with the zone's name.
  const QString clock = c.clock.isFixed() ? QStringLiteral("the instrument's clock taken as UTC%1 as given")
                                          : QStringLiteral(
                                                "the instrument's clock taken as the computer's time "
                                                "zone, %1, summer time taken off")
                                                .arg(c.clock.zoneName());
  const QString notes = QStringLiteral(
                            "date and time in local standard time, UTC%1 (%2); missing numbers -9999, "
                            "missing text N/A")
                            .arg(utcOffsetText(c.clock.offsetSeconds(first)),
                                 c.clock.isFixed() ? clock.arg(utcOffsetText(c.clock.offsetSeconds(first))) : clock);
  QByteArray out(
      "file_name,file_description,standard,file_version,data_orientation,header_rows,column_or_row_name_position,"
      "notes\n");
  for (const FileEntry& f : files) {
    appendText(out, f.name);
    out.append(',');
    appendText(out, f.description);
    out.append(',');
    appendText(out, f.standard);
    // The cells from here on must keep the header's order: version 1 for every file, then
    // orientation, header rows and name position. The last three do not apply to a file that is no
    // table, so they get the missing codes for text and for numbers.
    out.append(",1,");
    out.append(f.isTable ? "column" : "N/A");
    out.append(',');
    out.append(f.isTable ? "1" : "-9999");
    out.append(',');
    out.append(f.isTable ? "1" : "-9999");
    out.append(',');
    appendText(out, f.isTable ? notes : QStringLiteral("missing numbers -9999, missing text N/A"));
    out.append('\n');
  }
  return out;
}

QByteArray readmeText(const Contents& c, const std::vector<FileEntry>& files) {
  QString t = QStringLiteral(
                  "Leaf gas-exchange data package written by Phylomet %1\n\n"
                  "The tables follow the reporting format for leaf-level gas exchange data and metadata (Ely et al. "
                  "2021, Ecological Informatics 61:101232): CSV in UTF-8, one header row, standard names and units, "
                  "-9999 for a missing number and N/A for missing text. Each data table has a data dictionary "
                  "(_dd.csv) that gives every column's unit and meaning; %2_flmd.csv lists every file.\n\n"
                  "Files:\n")
                  .arg(c.programVersion, c.prefix);
  // Both texts go in with one arg call, so a "%2" within a file's name is not taken for the place
  // of the description.
  for (const FileEntry& f : files) t += QStringLiteral("  %1\n      %2\n").arg(f.name, f.description);
  return t.toUtf8();
}

}  // namespace package
