// The fit table: every curve of a data set fitted with one model, and the
// table as CSV text for other tools (what `phylomet-cli fit` prints).
#pragma once

#include "analysis/light_curves.h"
#include "analysis/light_fit.h"
#include "download/measurement.h"

#include <QByteArray>
#include <vector>

namespace analysis {

struct CurveFit {
  LightCurve curve;
  FitResult fit;
};

// Each curve of the data set with its fit, in table order. A stop ends the
// work with the list incomplete.
std::vector<CurveFit> fitCurves(const download::DataSet& data, Model model, const StopAsked& stop = {});

inline constexpr char kFitTableHeader[] =
    "name,mode,model,n,Amax,Amax_se,phi,phi_se,theta,theta_se,Rd,Rd_se,LCP,LSP,Ik,R2,RSE,status";

// UTF-8 without a byte-order mark, lines ending in "\n": the header, then one
// line per curve. Numbers in their shortest text that reads back to the same
// double, with a decimal point whatever the locale; a cell without a value
// (a fit that failed, theta of rh and exp, a curve without LCP) is empty.
QByteArray fitTableCsv(const std::vector<CurveFit>& fits);
QByteArray fitTableCsv(const download::DataSet& data, Model model);

}  // namespace analysis
