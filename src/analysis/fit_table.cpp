#include "analysis/fit_table.h"

#include <charconv>
#include <cmath>

namespace analysis {

std::vector<CurveFit> fitCurves(const download::DataSet& data, Model model, const StopAsked& stop) {
  std::vector<CurveFit> fits;
  std::vector<LightCurve> curves = lightCurves(data, stop);
  for (LightCurve& c : curves) {
    if (stop && stop()) break;
    FitResult fit = fitLightCurve(c.points, model, {}, stop);
    fits.push_back({std::move(c), fit});
  }
  return fits;
}

namespace {

void appendNumber(QByteArray& out, double v) {
  if (!std::isfinite(v)) return;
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
    if (c == '"') out.append('"');
    out.append(c);
  }
  out.append('"');
}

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
    if (f.ok()) appendNumber(out, v);
  }
  out.append(',');
  out.append(fitStatusText(f.status));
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
