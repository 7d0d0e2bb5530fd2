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
  ThetaAtBound,     // nrh: theta of the converged fit below 0.001 or above 0.999; refitted with theta held there
  Stopped,          // ended early because the caller asked (a signal, a closed window)
  NotSaturated,     // the curve is still straight over the measured light: Amax grows without limit
};
// "ok", "too few points", "too few PAR levels", "no convergence", "theta at bound", "stopped",
// "not saturated".
const char* fitStatusText(FitStatus s);

inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Derived light levels that lie outside the measured PAR range (bits).
enum BeyondPar : unsigned { kBeyondLcp = 1, kBeyondLsp = 2, kBeyondIk = 4, kBeyondIsat = 8 };

// Everything but status and n is NaN unless the fit has numbers (Ok, or
// ThetaAtBound with theta held at its bound and theta's error NaN); theta
// and its error stay NaN for rh, exp and ye, beta and gamma for all but ye,
// Amax, LSP and Ik for ye, and a derived level when the curve has none.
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
  // Added after the first columns: delta-method errors of the derived levels,
  // the net maximum and ye's light of that maximum.
  double lcpSe = kNone, lspSe = kNone, ikSe = kNone;
  double pnmax = kNone, pnmaxSe = kNone;
  double isat = kNone, isatSe = kNone;
  unsigned beyondPar = 0;        // BeyondPar bits
  bool photoinhibition = false;  // the curve declines at high light
  double ssr = kNone;
  double aic = kNone;   // as R's AIC() of an nls fit: k = free parameters + 1
  double aicc = kNone;  // AIC + 2k(k+1)/(n-k-1); NaN when n <= k + 1
  // Profile-likelihood intervals, filled by profileIntervals.
  LightParams ciLow{kNone, kNone, kNone, kNone}, ciHigh{kNone, kNone, kNone, kNone};
  // The covariance s^2 (J^T J)^-1 of the model's parameters in natural units,
  // row by row, parameterCount(model) squared, in the model's order: nrh
  // Amax, phi, theta, Rd; rh and exp Amax, phi, Rd; ye alpha (phi), beta,
  // gamma, Rd. Theta held at its bound: its row and column zero. Empty
  // unless the fit has numbers.
  std::vector<double> covariance{};
  bool ok() const { return status == FitStatus::Ok; }
  bool hasNumbers() const { return status == FitStatus::Ok || status == FitStatus::ThetaAtBound; }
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

// Profile-likelihood 95 % intervals of an Ok fit's parameters, as R's
// confint() gives them for an nls fit: where the profile t statistic reaches
// the t quantile of n - p degrees of freedom. An end stays NaN where the
// profile does not close. The points and mask must be the fit's.
void profileIntervals(std::span<const LightPoint> points, const PointMask& excluded, FitResult& fit,
                      const StopAsked& stop = {});

// The confidence band of the mean response at one PAR: the fitted net rate
// and the ends of its interval at level by the delta method, the gradient of
// the net rate in the parameters against their covariance and the t quantile
// of n - p degrees of freedom (p the parameters fitted). low and high are
// NaN when the fit has no numbers or no covariance; fit is NaN without numbers.
struct BandPoint {
  double fit, low, high;
};
BandPoint confidenceBand(const FitResult& f, double par, double level = 0.95);

// The start values of the iteration, from the points that take part.
LightParams startValues(std::span<const LightPoint> points);

}  // namespace analysis
