/*
 * Turns a data set into a table of light-curve fits. fitCurves groups the rows into curves, maps
 * the left-out rows to each curve's points, fits the chosen models and, with several of them, has
 * compareModels rank the results before it keeps one row or all. fitTableCsv then writes the
 * header and one line per CurveFit through appendLine. Cells match kFitTableHeader by position
 * alone, so the two must change together.
 */
#include "analysis/fit_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace analysis {

std::optional<FitChoice> parseFitChoice(std::string_view text) {
  if (const auto m = parseModel(text)) return FitChoice{{*m}, false, false};
  const std::vector<Model> every(std::begin(kAllModels), std::end(kAllModels));
  if (text == "all") return FitChoice{every, false, false};
  // Still fits every model: fitCurves needs all their AICc values before it can drop the others.
  if (text == "best") return FitChoice{every, true, false};
  return std::nullopt;
}

std::vector<CurveFit> fitCurves(const download::DataSet& data, Model model, const StopAsked& stop) {
  return fitCurves(data, FitChoice{{model}, false, false}, stop);
}

// Two passes, since a difference needs the final lowest value. AICc values 10, 8 and NaN give
// differences 2, 0 and NaN, with the second marked best. On a tie the strict comparison keeps the
// earlier model; when none is finite, no fit is marked.
void compareModels(std::span<CurveFit> fits) {
  double lowest = HUGE_VAL;
  CurveFit* best = nullptr;
  for (CurveFit& cf : fits)
    if (std::isfinite(cf.fit.aicc) && cf.fit.aicc < lowest) lowest = cf.fit.aicc, best = &cf;
  for (CurveFit& cf : fits) {
    cf.best = &cf == best;
    cf.deltaAicc = best && std::isfinite(cf.fit.aicc) ? cf.fit.aicc - lowest : kNone;
  }
}

QString leftOutLabels(const download::DataSet& data, const LightCurve& c, const PointMask& excluded) {
  QString out;
  for (size_t p = 0; p < c.rows.size() && p < excluded.size(); ++p) {
    if (!excluded[p] || c.rows[p] >= data.rows.size()) continue;
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += download::recordLabel(data.rows[c.rows[p]]);
  }
  return out;
}

std::vector<CurveFit> fitCurves(const download::DataSet& data, const FitChoice& choice, const StopAsked& stop,
                                const PointMask& leftOutRows) {
  std::vector<CurveFit> fits;
  std::vector<LightCurve> curves = lightCurves(data, choice.grouping, stop);
  const bool compare = choice.models.size() > 1;
  PointMask excluded;
  for (LightCurve& c : curves) {
    if (stop && stop()) break;
    excluded.assign(c.rows.size(), false);
    // leftOutRows counts rows of the data set, excluded counts points of the curve: with c.rows
    // {3, 7} and only row 7 left out, excluded becomes {false, true}.
    for (size_t p = 0; p < c.rows.size(); ++p) excluded[p] = c.rows[p] < leftOutRows.size() && leftOutRows[c.rows[p]];
    const QString leftOut = leftOutLabels(data, c, excluded);
    std::vector<CurveFit> rows;
    for (Model m : choice.models) {
      FitResult fit = fitLightCurve(c.points, m, excluded, stop);
      // The profile needs the same mask as the fit, because it takes its degrees of freedom from
      // the points and measures against fit.ssr.
      if (choice.intervals) profileIntervals(c.points, excluded, fit, stop);
      rows.push_back({c, fit});
      rows.back().leftOut = leftOut;
    }
    if (compare) compareModels(rows);
    if (choice.bestOnly) {
      const auto best = std::find_if(rows.begin(), rows.end(), [](const CurveFit& cf) { return cf.best; });
      // With no finite AICc no row is marked, and the first model's row stands for the curve with
      // its status. This needs choice.models to hold at least one model.
      fits.push_back(std::move(best != rows.end() ? *best : rows.front()));
    } else {
      for (CurveFit& cf : rows) fits.push_back(std::move(cf));
    }
  }
  return fits;
}

namespace {

void appendNumber(QByteArray& out, double v) {
  if (!std::isfinite(v)) return;
  // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so 32
  // always hold the result.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr - buf);
}

// RFC 4180: a cell with a comma, a quote or a line break goes in quotes.
void appendText(QByteArray& out, const QByteArray& text) {
  if (text.indexOf(',') < 0 && text.indexOf('"') < 0 && text.indexOf('\n') < 0 && text.indexOf('\r') < 0) {
    out.append(text);
    return;
  }
  out.append('"');
  for (char c : text) {
    // An inner quote is doubled: say "hi" is written as "say ""hi""".
    if (c == '"') out.append('"');
    out.append(c);
  }
  out.append('"');
}

// Each comma is written whether or not its value is, so a failed fit keeps every later cell in its
// column.
void appendLine(QByteArray& out, const CurveFit& cf) {
  const FitResult& f = cf.fit;
  appendText(out, cf.curve.nameText().toUtf8());
  out.append(cf.curve.mode == download::PathMode::OpenPath ? ",open," : ",closed,");
  out.append(modelName(f.model));
  out.append(',');
  out.append(QByteArray::number(f.n));
  // NaN stands for an empty cell: a failed fit carries NaN everywhere.
  const double cells[] = {f.estimate.amax,
                          f.stdError.amax,
                          f.estimate.phi,
                          f.stdError.phi,
                          f.estimate.theta,
                          f.stdError.theta,
                          f.estimate.rd,
                          f.stdError.rd,
                          f.lcp,
                          f.lsp,
                          f.ik,
                          f.r2,
                          f.rse};
  for (double v : cells) {
    out.append(',');
    if (f.hasNumbers()) appendNumber(out, v);
  }
  out.append(',');
  out.append(fitStatusText(f.status));
  const double added[] = {f.estimate.beta, f.stdError.beta, f.estimate.gamma, f.stdError.gamma, f.pnmax, f.pnmaxSe,
                          f.isat,          f.isatSe,        f.lcpSe,          f.lspSe,          f.ikSe};
  for (double v : added) {
    out.append(',');
    if (f.hasNumbers()) appendNumber(out, v);
  }
  out.append(',');
  if (f.hasNumbers()) {
    QByteArray beyond;
    const std::pair<unsigned, const char*> levels[] = {
        {kBeyondLcp, "LCP"}, {kBeyondLsp, "LSP"}, {kBeyondIk, "Ik"}, {kBeyondIsat, "Isat"}};
    // Semicolons keep the cell free of commas, so it needs no quoting: LCP and Isat flagged give
    // LCP;Isat.
    for (const auto& [bit, name] : levels)
      if (f.beyondPar & bit) beyond.append(beyond.isEmpty() ? "" : ";").append(name);
    out.append(beyond);
    out.append(f.photoinhibition ? ",yes" : ",no");
  } else {
    out.append(',');
  }
  for (double v : {f.aic, f.aicc, cf.deltaAicc}) {
    out.append(',');
    if (f.hasNumbers()) appendNumber(out, v);
  }
  out.append(cf.best ? ",yes" : ",");
  const std::pair<double, double> intervals[] = {{f.ciLow.amax, f.ciHigh.amax},   {f.ciLow.phi, f.ciHigh.phi},
                                                 {f.ciLow.theta, f.ciHigh.theta}, {f.ciLow.rd, f.ciHigh.rd},
                                                 {f.ciLow.beta, f.ciHigh.beta},   {f.ciLow.gamma, f.ciHigh.gamma}};
  // One bound of a pair can be empty alone, as each side of a profile closes or fails by itself.
  for (const auto& [low, high] : intervals) {
    out.append(',');
    if (f.hasNumbers()) appendNumber(out, low);
    out.append(',');
    if (f.hasNumbers()) appendNumber(out, high);
  }
  out.append(',');
  if (cf.curve.day.isValid()) out.append(cf.curve.day.toString(Qt::ISODate).toLatin1());
  out.append(',');
  appendText(out, cf.leftOut.toUtf8());
  out.append('\n');
}

}  // namespace

QByteArray fitTableCsv(const std::vector<CurveFit>& fits) {
  QByteArray out(kFitTableHeader);
  out.append('\n');
  for (const CurveFit& cf : fits) appendLine(out, cf);
  return out;
}

QByteArray fitTableCsv(const download::DataSet& data, Model model) { return fitTableCsv(fitCurves(data, model)); }

}  // namespace analysis
