// Least-squares fit of a light-response model to one curve's points, with
// standard errors as R's nls reports them and the derived light levels.
#pragma once

#include "analysis/light_model.h"

#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace analysis {

struct LightPoint {
  double par;  // umol/m2/s
  double pn;   // umol/m2/s
};

enum class FitStatus {
  Ok,
  TooFewPoints,     // fewer than p + 1 points
  TooFewParLevels,  // fewer than p distinct PAR values
  NoConvergence,    // no minimum within 200 iterations, or one the points cannot pin down
  ThetaAtBound,     // nrh: theta ended below 0.001 or above 0.999
  Stopped,          // ended early because the caller asked (a signal, a closed window)
};
// "ok", "too few points", "too few PAR levels", "no convergence", "theta at bound", "stopped".
const char* fitStatusText(FitStatus s);

inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Everything but status and n is NaN unless the status is Ok; theta and its
// error stay NaN for rh and exp, and LCP/LSP when the curve has none.
struct FitResult {
  Model model = Model::Nrh;
  FitStatus status = FitStatus::TooFewPoints;
  int n = 0;  // points used: finite and not excluded
  LightParams estimate{kNone, kNone, kNone, kNone};
  LightParams stdError{kNone, kNone, kNone, kNone};
  double r2 = kNone;
  double rse = kNone;  // residual standard error, sqrt(SSR / (n - p))
  double lcp = kNone;
  double lsp = kNone;
  double ik = kNone;
  int iterations = 0;
  bool ok() const { return status == FitStatus::Ok; }
};

// Asked now and then during long work (each step of a fit, every few
// thousand rows): true ends the work early, and what it returns is then
// incomplete; the caller that asked checks. Empty: never.
using StopAsked = std::function<bool()>;

// Per point: true leaves the point out of the fit. Shorter than the points
// (or empty) means the rest take part.
using PointMask = std::vector<bool>;

// Fits the model to the points. Points with a PAR or Pn that is not finite
// take no part, as if excluded. A stop gives FitStatus::Stopped.
FitResult fitLightCurve(std::span<const LightPoint> points, Model model, const PointMask& excluded = {},
                        const StopAsked& stop = {});

// The start values of the iteration, from the points that take part.
LightParams startValues(std::span<const LightPoint> points);

}  // namespace analysis
