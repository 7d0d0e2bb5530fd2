// The fit table: every curve of a data set fitted with one model, and the
// table as CSV text for other tools (what `phylomet-cli fit` prints).
#pragma once

#include "analysis/light_curves.h"
#include "analysis/light_fit.h"
#include "download/measurement.h"

#include <QByteArray>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace analysis {

struct CurveFit {
  LightCurve curve;
  FitResult fit;
  // Set when the curve's models were compared: AICc minus the curve's
  // lowest, and whether this is that lowest.
  double deltaAicc = kNone;
  bool best = false;
  // The curve's points left out of the fit, as their records' labels
  // (download::recordLabel) joined by single spaces: the table's left_out
  // cell, empty when none. leftOutLabels makes it.
  QString leftOut{};
};

// The labels of the curve's points that excluded (per point of c.points)
// leaves out, in point order, joined by single spaces.
QString leftOutLabels(const download::DataSet& data, const LightCurve& c, const PointMask& excluded);

// Which models a table holds: one, every model per curve ("all"), or only
// each curve's best by AICc ("best"); with profile intervals or without.
struct FitChoice {
  std::vector<Model> models{Model::Nrh};
  bool bestOnly = false;
  bool intervals = false;
  Grouping grouping = Grouping::Name;
};
// "nrh", "rh", "exp", "ye", "all" or "best"; nothing else.
std::optional<FitChoice> parseFitChoice(std::string_view text);

// Each curve of the data set with its fit, in table order. A stop ends the
// work with the list incomplete.
std::vector<CurveFit> fitCurves(const download::DataSet& data, Model model, const StopAsked& stop = {});
// With several models: their rows of a curve together, in model order,
// compared by AICc (bestOnly keeps the best row, or the first model's when
// none has numbers). leftOutRows (per row of the data set; shorter: the rest
// take part) leaves those rows' points out of every fit.
std::vector<CurveFit> fitCurves(const download::DataSet& data, const FitChoice& choice, const StopAsked& stop = {},
                                const PointMask& leftOutRows = {});
// Marks the lowest AICc among fits of one curve and each one's difference to it.
void compareModels(std::span<CurveFit> fitsOfOneCurve);

// The first 18 columns, then those added with Ye's model, model choice,
// intervals (the *_lo, *_hi pairs), the curve's day (grouped by name and
// day) and its left-out points.
inline constexpr char kFitTableHeader[] =
    "name,mode,model,n,Amax,Amax_se,phi,phi_se,theta,theta_se,Rd,Rd_se,LCP,LSP,Ik,R2,RSE,status,"
    "beta,beta_se,gamma,gamma_se,Pnmax,Pnmax_se,Isat,Isat_se,LCP_se,LSP_se,Ik_se,beyond_PAR,photoinhibition,"
    "AIC,AICc,dAICc,best,Amax_lo,Amax_hi,phi_lo,phi_hi,theta_lo,theta_hi,Rd_lo,Rd_hi,beta_lo,beta_hi,gamma_lo,"
    "gamma_hi,day,left_out";

// UTF-8 without a byte-order mark, lines ending in "\n": the header, then one
// line per curve. Numbers in their shortest text that reads back to the same
// double, with a decimal point whatever the locale; a cell without a value
// (a fit that failed, theta of rh and exp, a curve without LCP) is empty.
QByteArray fitTableCsv(const std::vector<CurveFit>& fits);
QByteArray fitTableCsv(const download::DataSet& data, Model model);

}  // namespace analysis
