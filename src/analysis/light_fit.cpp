#include "analysis/light_fit.h"

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <memory>

namespace analysis {

const char* fitStatusText(FitStatus s) {
  switch (s) {
    case FitStatus::Ok: return "ok";
    case FitStatus::TooFewPoints: return "too few points";
    case FitStatus::TooFewParLevels: return "too few PAR levels";
    case FitStatus::NoConvergence: return "no convergence";
    case FitStatus::ThetaAtBound: return "theta at bound";
    case FitStatus::Stopped: return "stopped";
    case FitStatus::NotSaturated: return "not saturated";
  }
  return "";
}

namespace {

constexpr size_t kMaxIterations = 200;
constexpr double kXtol = 1e-10, kGtol = 1e-10, kFtol = 0;
// A column of the Jacobian this small against the largest (QR with pivoting)
// counts as dependent: the points cannot pin that parameter down. R's nls
// calls this a singular gradient at the same tolerance.
constexpr double kRankTolerance = 1e-7;
// The user guide's rule for theta at bound; a curve beyond it is refitted
// with theta held at the bound it passed.
constexpr double kThetaLow = 0.001, kThetaHigh = 0.999;
// The fitted curve's slope at the highest light measured against its
// initial slope, above which it counts as not saturated.
constexpr double kUnsaturatedSlope = 0.8;
// Ye's beta and gamma are fitted in units of 1/1000 m2 s/umol, near 1 for a leaf.
constexpr double kYeScale = 1000;
// Stands in for a residual that overflowed on a wild trial step, so the trust
// region rejects the step instead of the fit ending on a NaN.
constexpr double kHugeResidual = 1e100;

// The fit runs on transformed parameters that keep Amax > 0, phi > 0 and
// 0 < theta < 1: x = (log Amax, log phi, [logit theta,] Rd); ye: x = (log
// alpha, 1000 beta, 1000 gamma, Rd). One of them may be held at a value (theta
// at its bound, a parameter profiled): the fit then runs on the others.
struct Problem {
  Model model;
  std::vector<LightPoint> points;
  const StopAsked* stop = nullptr;
  int held = -1;  // index into the full x, or -1
  double heldValue = 0;
  // A curve of a million points takes a while per step: asked before each
  // pass over them, a stop fails the step and with it the driver.
  bool stopAsked() const { return stop && *stop && (*stop)(); }
  size_t fullP() const { return size_t(parameterCount(model)); }
  size_t p() const { return fullP() - (held >= 0 ? 1 : 0); }
  size_t rdIndex() const { return p() - 1; }
  bool thetaFree() const { return model == Model::Nrh && held != 2; }

  std::vector<double> full(const double* x) const {
    std::vector<double> v;
    v.reserve(fullP());
    for (size_t k = 0, j = 0; k < fullP(); ++k) v.push_back(int(k) == held ? heldValue : x[j++]);
    return v;
  }
  std::vector<double> freeOf(const std::vector<double>& fullX) const {
    std::vector<double> v;
    for (size_t k = 0; k < fullP(); ++k)
      if (int(k) != held) v.push_back(fullX[k]);
    return v;
  }
  LightParams naturalFull(const std::vector<double>& v) const {
    LightParams q;
    q.rd = v.back();
    if (model == Model::Ye) {
      q.amax = kNone;
      q.phi = std::exp(v[0]);
      q.theta = kNone;
      q.beta = v[1] / kYeScale;
      q.gamma = v[2] / kYeScale;
      return q;
    }
    q.amax = std::exp(v[0]);
    q.phi = std::exp(v[1]);
    q.theta = model == Model::Nrh ? 1 / (1 + std::exp(-v[2])) : kNone;
    return q;
  }
  LightParams natural(const gsl_vector* x) const { return naturalFull(full(x->data)); }
};

double logit(double t) { return std::log(t / (1 - t)); }

// d gross / d x at one PAR for the columns before Rd.
struct Slopes {
  double d[3];
};

Slopes slopes(Model m, const LightParams& q, double par) {
  const double a = q.phi * par;
  switch (m) {
    case Model::Nrh: {
      const double s = a + q.amax;
      const double r = std::sqrt(s * s - 4 * q.theta * a * q.amax);
      const double sum = s + r;
      const double g = 2 * a * q.amax / sum;
      const double drdA = (s - 2 * q.theta * a) / r;
      const double phiDrdPhi = a * (s - 2 * q.theta * q.amax) / r;
      const double dgdTheta = g / sum * 2 * a * q.amax / r;
      return {{q.amax * (2 * a / sum - g / sum * (1 + drdA)), 2 * a * q.amax / sum - g / sum * (a + phiDrdPhi),
               q.theta * (1 - q.theta) * dgdTheta}};
    }
    case Model::Rh: {
      const double d = a + q.amax;
      return {{q.amax * a * a / (d * d), a * q.amax * q.amax / (d * d), 0}};
    }
    case Model::Exp: {
      const double u = a / q.amax;
      const double e = std::exp(-u);
      return {{q.amax * (-std::expm1(-u) - u * e), a * e, 0}};
    }
    case Model::Ye: {
      const double den = 1 + q.gamma * par;
      const double g = a * (1 - q.beta * par) / den;
      return {{g, -a * par / den / kYeScale, -g * par / den / kYeScale}};
    }
  }
  return {{0, 0, 0}};
}

double finiteOr(double v, double otherwise) { return std::isfinite(v) ? v : otherwise; }

int residuals(const gsl_vector* x, void* data, gsl_vector* f) {
  const auto& pb = *static_cast<const Problem*>(data);
  if (pb.stopAsked()) return GSL_EBADFUNC;
  const LightParams q = pb.natural(x);
  for (size_t i = 0; i < pb.points.size(); ++i) {
    const LightPoint& pt = pb.points[i];
    gsl_vector_set(f, i, finiteOr(netRate(pb.model, q, pt.par) - pt.pn, kHugeResidual));
  }
  return GSL_SUCCESS;
}

int jacobian(const gsl_vector* x, void* data, gsl_matrix* J) {
  const auto& pb = *static_cast<const Problem*>(data);
  if (pb.stopAsked()) return GSL_EBADFUNC;
  const LightParams q = pb.natural(x);
  const size_t curveColumns = pb.fullP() - 1;
  for (size_t i = 0; i < pb.points.size(); ++i) {
    const Slopes d = slopes(pb.model, q, pb.points[i].par);
    for (size_t k = 0, j = 0; k < curveColumns; ++k)
      if (int(k) != pb.held) gsl_matrix_set(J, i, j++, finiteOr(d.d[k], 0));
    if (pb.held != int(curveColumns)) gsl_matrix_set(J, i, pb.rdIndex(), -1);
  }
  return GSL_SUCCESS;
}

size_t distinctPar(const std::vector<LightPoint>& points) {
  std::vector<double> par;
  par.reserve(points.size());
  for (const LightPoint& pt : points) par.push_back(pt.par);
  std::sort(par.begin(), par.end());
  return size_t(std::unique(par.begin(), par.end()) - par.begin());
}

struct GslFree {
  void operator()(gsl_multifit_nlinear_workspace* w) const { gsl_multifit_nlinear_free(w); }
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
template <class T>
using GslPtr = std::unique_ptr<T, GslFree>;

void switchOffGslAbort() {
  // GSL aborts the process on an error by default; every error here is
  // answered by the fit's status instead.
  static const bool off = [] {
    gsl_set_error_handler_off();
    return true;
  }();
  (void)off;
}

std::vector<LightPoint> takingPart(std::span<const LightPoint> points, const PointMask& excluded) {
  std::vector<LightPoint> used;
  used.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    if (i < excluded.size() && excluded[i]) continue;
    if (std::isfinite(points[i].par) && std::isfinite(points[i].pn)) used.push_back(points[i]);
  }
  return used;
}

// A derived level of the natural parameters; NaN where the curve has none.
using Derived = double (*)(Model, const LightParams&);

double lcpOf(Model m, const LightParams& q) { return lightCompensationPoint(m, q).value_or(kNone); }
double lspOf(Model m, const LightParams& q) { return lightSaturationPoint(m, q).value_or(kNone); }
double ikOf(Model m, const LightParams& q) { return saturationOnset(m, q).value_or(kNone); }
double pnmaxOf(Model m, const LightParams& q) { return netMaximum(m, q).value_or(kNone); }
double isatOf(Model m, const LightParams& q) { return peakLight(m, q).value_or(kNone); }

// The delta method: the gradient in the fitted parameters by central
// differences, against their covariance s^2 (J^T J)^-1.
double deltaError(const Problem& pb, const gsl_vector* x, const gsl_matrix* covar, double s2, Derived d) {
  const size_t p = pb.p();
  const double value = d(pb.model, pb.natural(x));
  if (!std::isfinite(value)) return kNone;
  GslPtr<gsl_vector> y(gsl_vector_alloc(p));
  std::vector<double> grad(p);
  for (size_t k = 0; k < p; ++k) {
    gsl_vector_memcpy(y.get(), x);
    const double xk = gsl_vector_get(x, k), h = 1e-6 * std::max(1.0, std::abs(xk));
    gsl_vector_set(y.get(), k, xk + h);
    const double hi = d(pb.model, pb.natural(y.get()));
    gsl_vector_set(y.get(), k, xk - h);
    const double lo = d(pb.model, pb.natural(y.get()));
    grad[k] = (hi - lo) / (2 * h);
    if (!std::isfinite(grad[k])) return kNone;
  }
  double var = 0;
  for (size_t i = 0; i < p; ++i)
    for (size_t j = 0; j < p; ++j) var += grad[i] * gsl_matrix_get(covar, i, j) * grad[j];
  return var >= 0 ? std::sqrt(s2 * var) : kNone;
}

// The two highest PAR levels lie below the fitted curve by more than twice
// their standard error (RSE / sqrt of their count).
bool topLevelsBelowCurve(const Problem& pb, const LightParams& q, double rse) {
  std::vector<double> par;
  for (const LightPoint& pt : pb.points) par.push_back(pt.par);
  std::sort(par.begin(), par.end());
  par.erase(std::unique(par.begin(), par.end()), par.end());
  if (par.size() < 3) return false;
  const double from = par[par.size() - 2];
  double sum = 0;
  int m = 0;
  for (const LightPoint& pt : pb.points) {
    if (pt.par < from) continue;
    sum += pt.pn - netRate(pb.model, q, pt.par);
    ++m;
  }
  return sum / m < -2 * rse / std::sqrt(double(m));
}

// d natural / d x for each slot of the full x (the transforms are one per parameter).
std::vector<double> naturalSlopes(Model m, const LightParams& q) {
  if (m == Model::Ye) return {q.phi, 1 / kYeScale, 1 / kYeScale, 1};
  if (m == Model::Nrh) return {q.amax, q.phi, q.theta * (1 - q.theta), 1};
  return {q.amax, q.phi, 1};
}

// The fitted parameters' covariance carried to the natural ones; a held
// parameter's row and column stay zero.
void naturalCovariance(const Problem& pb, const LightParams& q, const gsl_matrix* covar, double s2,
                       std::vector<double>& out) {
  const size_t full = pb.fullP();
  const std::vector<double> d = naturalSlopes(pb.model, q);
  std::vector<int> freeIndex(full, -1);
  for (size_t k = 0, j = 0; k < full; ++k)
    if (int(k) != pb.held) freeIndex[k] = int(j++);
  out.assign(full * full, 0.0);
  for (size_t a = 0; a < full; ++a)
    for (size_t b = 0; b < full; ++b)
      if (freeIndex[a] >= 0 && freeIndex[b] >= 0)
        out[a * full + b] = s2 * d[a] * d[b] * gsl_matrix_get(covar, size_t(freeIndex[a]), size_t(freeIndex[b]));
}

// Fills the estimates, errors and statistics of a converged fit; false when
// the Jacobian at the minimum is singular.
bool report(const Problem& pb, const gsl_vector* x, FitResult& out) {
  const size_t n = pb.points.size(), p = pb.p();
  GslPtr<gsl_vector> f(gsl_vector_alloc(n));
  GslPtr<gsl_matrix> J(gsl_matrix_alloc(n, p));
  GslPtr<gsl_matrix> covar(gsl_matrix_alloc(p, p));
  residuals(x, const_cast<Problem*>(&pb), f.get());
  jacobian(x, const_cast<Problem*>(&pb), J.get());
  gsl_multifit_nlinear_covar(J.get(), kRankTolerance, covar.get());

  double ssr = 0, mean = 0;
  for (size_t i = 0; i < n; ++i) {
    ssr += gsl_vector_get(f.get(), i) * gsl_vector_get(f.get(), i);
    mean += pb.points[i].pn;
  }
  mean /= double(n);
  double sst = 0;
  for (const LightPoint& pt : pb.points) sst += (pt.pn - mean) * (pt.pn - mean);
  const double s2 = ssr / double(n - p);

  // Delta method: the error of a fitted parameter times |d natural / d fitted|.
  std::vector<double> se(p);
  for (size_t k = 0; k < p; ++k) {
    const double c = gsl_matrix_get(covar.get(), k, k);
    if (!(c > 0) || !std::isfinite(c)) return false;  // a dependent column
    se[k] = std::sqrt(s2 * c);
  }
  const LightParams q = pb.natural(x);
  out.estimate = q;
  if (pb.model == Model::Ye) {
    out.stdError.amax = kNone;
    out.stdError.phi = se[0] * q.phi;
    out.stdError.beta = se[1] / kYeScale;
    out.stdError.gamma = se[2] / kYeScale;
  } else {
    out.stdError.amax = se[0] * q.amax;
    out.stdError.phi = se[1] * q.phi;
    if (pb.thetaFree()) out.stdError.theta = se[2] * q.theta * (1 - q.theta);
  }
  out.stdError.rd = se[pb.rdIndex()];
  naturalCovariance(pb, q, covar.get(), s2, out.covariance);
  out.r2 = 1 - ssr / sst;
  out.rse = std::sqrt(s2);
  out.ssr = ssr;
  out.lcp = lcpOf(pb.model, q);
  out.lsp = lspOf(pb.model, q);
  out.ik = ikOf(pb.model, q);
  out.pnmax = pnmaxOf(pb.model, q);
  out.isat = isatOf(pb.model, q);
  out.lcpSe = deltaError(pb, x, covar.get(), s2, lcpOf);
  out.lspSe = deltaError(pb, x, covar.get(), s2, lspOf);
  out.ikSe = deltaError(pb, x, covar.get(), s2, ikOf);
  out.pnmaxSe = deltaError(pb, x, covar.get(), s2, pnmaxOf);
  out.isatSe = deltaError(pb, x, covar.get(), s2, isatOf);

  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const LightPoint& pt : pb.points) low = std::min(low, pt.par), high = std::max(high, pt.par);
  const auto beyond = [&](double v) { return std::isfinite(v) && (v < low || v > high); };
  out.beyondPar = (beyond(out.lcp) ? kBeyondLcp : 0u) | (beyond(out.lsp) ? kBeyondLsp : 0u) |
                  (beyond(out.ik) ? kBeyondIk : 0u) | (beyond(out.isat) ? kBeyondIsat : 0u);
  // Ye: beta clearly above zero, the peak within the light measured and the
  // curve at the highest light below it by more than twice the noise (Ye's
  // beta also flattens a plain saturating curve a little).
  out.photoinhibition = pb.model == Model::Ye ? q.beta > 2 * out.stdError.beta && out.isat < high &&
                                                    out.pnmax - netRate(pb.model, q, high) > 2 * out.rse
                                              : topLevelsBelowCurve(pb, q, out.rse);

  // R's AIC() for nls: -2 log L with sigma^2 = SSR/n, k counting sigma too.
  const double dn = double(n), k = double(p + 1);
  out.aic = dn * (std::log(2 * std::numbers::pi) + std::log(ssr / dn) + 1) + 2 * k;
  if (dn - k - 1 > 0) out.aicc = out.aic + 2 * k * (k + 1) / (dn - k - 1);
  return std::isfinite(ssr);
}

// gsl_multifit_nlinear_driver's loop, asking the stop after each step: the
// driver itself goes on after a step that failed, up to its last iteration.
int drive(gsl_multifit_nlinear_workspace* w, const Problem& pb, int* info, bool& stopped) {
  size_t iter = 0;
  int status;
  do {
    status = gsl_multifit_nlinear_iterate(w);
    if (pb.stopAsked()) {
      stopped = true;
      return status;
    }
    // No step that lowers the cost from the start: more iterations won't help.
    if (status == GSL_ENOPROG && iter == 0) {
      *info = status;
      return GSL_EMAXITER;
    }
    ++iter;
    status = gsl_multifit_nlinear_test(kXtol, kGtol, kFtol, info, w);
  } while (status == GSL_CONTINUE && iter < kMaxIterations);
  // Converged to within machine precision.
  if (status == GSL_ETOLF || status == GSL_ETOLX || status == GSL_ETOLG) {
    *info = status;
    status = GSL_SUCCESS;
  }
  if (iter >= kMaxIterations && status != GSL_SUCCESS) status = GSL_EMAXITER;
  return status;
}

}  // namespace

LightParams startValues(std::span<const LightPoint> points) {
  // The straight line through the low-light points gives phi and Rd.
  double sx = 0, sy = 0, sxx = 0, sxy = 0, low = 0;
  std::vector<double> lowPar;
  double maxA = -HUGE_VAL, minA = HUGE_VAL;
  for (const LightPoint& pt : points) {
    maxA = std::max(maxA, pt.pn);
    minA = std::min(minA, pt.pn);
    if (pt.par >= 300) continue;
    lowPar.push_back(pt.par);
    sx += pt.par;
    sy += pt.pn;
    sxx += pt.par * pt.par;
    sxy += pt.par * pt.pn;
    ++low;
  }
  std::sort(lowPar.begin(), lowPar.end());
  const bool twoLevels = std::unique(lowPar.begin(), lowPar.end()) - lowPar.begin() >= 2;
  LightParams q;
  q.theta = 0.7;
  double slope = 0;
  if (twoLevels) slope = (low * sxy - sx * sy) / (low * sxx - sx * sx);
  if (twoLevels && slope > 0) {
    q.phi = slope;
    q.rd = -(sy - slope * sx) / low;
  } else {
    q.phi = 0.05;
    q.rd = std::max(0.0, -minA);
  }
  q.amax = std::max(maxA + q.rd, 1.0);
  return q;
}

namespace {

struct Run {
  int status = GSL_EFAILED;  // the driver's; GSL_SUCCESS when converged
  bool stopped = false;
  bool noProgress = false;  // the driver found no step that lowers the cost further
  int iterations = 0;
  std::vector<double> x;  // where it ended; empty when it could not start
};

Run runFrom(const Problem& pb, const std::vector<double>& start) {
  const size_t n = pb.points.size(), p = pb.p();
  Run run;
  GslPtr<gsl_vector> x0(gsl_vector_alloc(p));
  for (size_t k = 0; k < p; ++k) gsl_vector_set(x0.get(), k, start[k]);
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = residuals;
  fdf.df = jacobian;
  fdf.n = n;
  fdf.p = p;
  fdf.params = const_cast<Problem*>(&pb);
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  params.trs = gsl_multifit_nlinear_trs_lm;
  GslPtr<gsl_multifit_nlinear_workspace> w(gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, p));
  if (!w || gsl_multifit_nlinear_init(x0.get(), &fdf, w.get()) != GSL_SUCCESS) {
    run.stopped = pb.stopAsked();
    return run;
  }
  int info = 0;
  run.status = drive(w.get(), pb, &info, run.stopped);
  run.iterations = int(gsl_multifit_nlinear_niter(w.get()));
  run.noProgress = run.status == GSL_EMAXITER && info == GSL_ENOPROG;
  const gsl_vector* x = gsl_multifit_nlinear_position(w.get());
  run.x.assign(x->data, x->data + p);
  return run;
}

std::vector<double> startVector(const Problem& pb, const LightParams& s) {
  if (pb.model == Model::Ye) {
    // No decline at first, and the plateau alpha/gamma at the start's Amax.
    return {std::log(s.phi), 0, kYeScale * s.phi / s.amax, s.rd};
  }
  std::vector<double> x{std::log(s.amax), std::log(s.phi)};
  if (pb.thetaFree()) x.push_back(logit(s.theta));
  x.push_back(s.rd);
  return x;
}

bool allFinite(const std::vector<double>& x) {
  return !x.empty() && std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

// Still straight at the highest light measured: the fitted curve's slope
// there is at least 80 % of its initial slope (phi, ye's alpha), so the
// points cannot say where it bends and Amax grows without limit.
bool unsaturated(const Problem& pb, const std::vector<double>& x) {
  if (x.empty()) return false;
  double high = 0;
  for (const LightPoint& pt : pb.points) high = std::max(high, pt.par);
  const LightParams q = pb.naturalFull(pb.full(x.data()));
  if (pb.model != Model::Ye && !std::isfinite(q.amax)) return x[0] > 0;  // Amax ran away
  if (!(high > 0) || !(q.phi > 0) || !std::isfinite(q.phi)) return false;
  const double h = 1e-4 * high;
  const double slope = (grossRate(pb.model, q, high + h) - grossRate(pb.model, q, high - h)) / (2 * h);
  return slope >= kUnsaturatedSlope * q.phi;
}

FitResult finish(const Problem& pb, const Run& run, FitResult out, FitStatus status) {
  out.iterations = run.iterations;
  GslPtr<gsl_vector> x(gsl_vector_alloc(pb.p()));
  for (size_t k = 0; k < pb.p(); ++k) gsl_vector_set(x.get(), k, run.x[k]);
  FitResult fitted = out;
  if (!report(pb, x.get(), fitted)) return out;
  fitted.status = status;
  return fitted;
}

double ssrAt(const Problem& pb, const std::vector<double>& x) {
  GslPtr<gsl_vector> f(gsl_vector_alloc(pb.points.size()));
  GslPtr<gsl_vector> v(gsl_vector_alloc(pb.p()));
  for (size_t j = 0; j < pb.p(); ++j) gsl_vector_set(v.get(), j, x[j]);
  residuals(v.get(), const_cast<Problem*>(&pb), f.get());
  double ssr = 0;
  for (size_t i = 0; i < pb.points.size(); ++i) ssr += gsl_vector_get(f.get(), i) * gsl_vector_get(f.get(), i);
  return ssr;
}

// nrh's free fit ended with theta past a bound. Far out on the logit the
// slope in theta vanishes and the driver stops wherever it is, so the fit
// starts again from the fit held at the bound with theta inside; only when
// that finds no better interior minimum is theta at its bound.
FitResult fitNearBound(const Problem& pb, const Run& run, FitResult out, bool low) {
  const double bound = low ? kThetaLow : kThetaHigh;
  Problem held = pb;
  held.held = 2;
  held.heldValue = logit(bound);
  const Run atBound = runFrom(held, {run.x[0], run.x[1], run.x[3]});
  if (atBound.stopped) {
    out.status = FitStatus::Stopped;
    return out;
  }
  if (unsaturated(held, atBound.x)) {
    out.status = FitStatus::NotSaturated;
    return out;
  }
  const bool heldOk = allFinite(atBound.x) && atBound.status == GSL_SUCCESS;
  const double heldSsr = heldOk ? ssrAt(held, atBound.x) : HUGE_VAL;
  const std::vector<double> from = heldOk ? atBound.x : std::vector<double>{run.x[0], run.x[1], run.x[3]};
  const std::array<double, 2> insides = low ? std::array<double, 2>{0.01, 0.1} : std::array<double, 2>{0.99, 0.9};
  for (double inside : insides) {
    const Run again = runFrom(pb, {from[0], from[1], logit(inside), from[2]});
    if (again.stopped) {
      out.status = FitStatus::Stopped;
      return out;
    }
    if (!allFinite(again.x) || again.status != GSL_SUCCESS) continue;
    const double theta = 1 / (1 + std::exp(-again.x[2]));
    if (theta < kThetaLow || theta > kThetaHigh || !(ssrAt(pb, again.x) < heldSsr)) continue;
    return finish(pb, again, out, FitStatus::Ok);
  }
  out.status = FitStatus::ThetaAtBound;
  if (!heldOk) return out;
  FitResult fitted = finish(held, atBound, out, FitStatus::ThetaAtBound);
  if (fitted.hasNumbers()) fitted.estimate.theta = bound;
  return fitted;
}

}  // namespace

FitResult fitLightCurve(std::span<const LightPoint> points, Model model, const PointMask& excluded,
                        const StopAsked& stop) {
  switchOffGslAbort();
  FitResult out;
  out.model = model;
  Problem pb{model, takingPart(points, excluded), &stop};
  if (pb.stopAsked()) {
    out.status = FitStatus::Stopped;
    return out;
  }
  const size_t n = pb.points.size(), p = pb.p();
  out.n = int(n);
  if (n < p + 1) {
    out.status = FitStatus::TooFewPoints;
    return out;
  }
  if (distinctPar(pb.points) < p) {
    out.status = FitStatus::TooFewParLevels;
    return out;
  }

  const LightParams start = startValues(pb.points);
  const Run run = runFrom(pb, startVector(pb, start));
  out.iterations = run.iterations;
  if (run.stopped) {
    out.status = FitStatus::Stopped;
    return out;
  }
  // Amax running away heads nowhere, converged or not.
  if (unsaturated(pb, run.x)) {
    out.status = FitStatus::NotSaturated;
    return out;
  }
  out.status = FitStatus::NoConvergence;
  if (!allFinite(run.x) || run.status != GSL_SUCCESS) return out;
  if (model == Model::Nrh) {
    // A curve that wants theta at 0 (a rectangular hyperbola) or 1 (the
    // Blackman limit, two straight lines) is refitted with theta held there.
    const double theta = 1 / (1 + std::exp(-run.x[2]));
    if (theta < kThetaLow || theta > kThetaHigh) return fitNearBound(pb, run, out, theta < kThetaLow);
  }
  return finish(pb, run, out, FitStatus::Ok);
}

namespace {

// The natural parameters' slots, in the order of the full x.
double* slot(LightParams& q, Model m, size_t k) {
  if (m == Model::Ye) {
    double* ye[] = {&q.phi, &q.beta, &q.gamma, &q.rd};
    return ye[k];
  }
  if (m == Model::Nrh) {
    double* nrh[] = {&q.amax, &q.phi, &q.theta, &q.rd};
    return nrh[k];
  }
  double* other[] = {&q.amax, &q.phi, &q.rd};
  return other[k];
}

// The transform of a natural value into x's slot k; NaN outside its domain.
double toX(Model m, size_t k, double v) {
  const size_t last = size_t(parameterCount(m)) - 1;
  if (k == last) return v;
  if (m == Model::Ye) return k == 0 ? (v > 0 ? std::log(v) : kNone) : kYeScale * v;
  if (k == 2) return v > 0 && v < 1 ? logit(v) : kNone;
  return v > 0 ? std::log(v) : kNone;
}

// One side of parameter k's profile: the value where the profile t statistic
// sqrt((S(v) - S0) / s^2) reaches the cutoff; NaN when it does not close
// (the parameter's domain ends first, a refit fails, or a better minimum turns up).
double profileSide(const Problem& base, const std::vector<double>& best, size_t k, double estimate, double se,
                   double s2, double ssr0, double cutoff, double side) {
  Problem pb = base;
  pb.held = int(k);
  std::vector<double> warm = pb.freeOf(best);
  const auto tau = [&](double v, bool& ok) {
    ok = false;
    pb.heldValue = toX(pb.model, k, v);
    if (!std::isfinite(pb.heldValue)) return kNone;
    Run run = runFrom(pb, warm);
    // Warm from a point close by, the start may already be this point's
    // minimum to within rounding: no step can lower the cost.
    if (run.noProgress && !run.x.empty()) run.status = GSL_SUCCESS;
    if (run.stopped || run.status != GSL_SUCCESS || !allFinite(run.x)) return kNone;
    GslPtr<gsl_vector> f(gsl_vector_alloc(pb.points.size()));
    GslPtr<gsl_vector> x(gsl_vector_alloc(pb.p()));
    for (size_t j = 0; j < pb.p(); ++j) gsl_vector_set(x.get(), j, run.x[j]);
    residuals(x.get(), &pb, f.get());
    double ssr = 0;
    for (size_t i = 0; i < pb.points.size(); ++i) ssr += gsl_vector_get(f.get(), i) * gsl_vector_get(f.get(), i);
    if (ssr < ssr0 * (1 - 1e-9) - 1e-12) return kNone;  // a better minimum than the fit's
    warm = run.x;
    ok = true;
    return std::sqrt(std::max(0.0, ssr - ssr0) / s2);
  };
  // Bracket: widen the step from the Wald interval until the profile passes the cutoff.
  double inside = estimate, tauInside = 0, outside = kNone, tauOutside = kNone;
  double step = cutoff * se;
  for (int i = 0; i < 40; ++i) {
    bool ok = false;
    const double v = inside + side * step;
    const double t = tau(v, ok);
    if (!ok) return kNone;
    if (t >= cutoff) {
      outside = v, tauOutside = t;
      break;
    }
    inside = v, tauInside = t;
    step *= t > 0.5 * cutoff ? 1.0 : 2.0;
  }
  if (std::isnan(outside)) return kNone;
  // Regula falsi (Illinois) on tau(v) - cutoff.
  double fIn = tauInside - cutoff, fOut = tauOutside - cutoff;
  int kept = 0;
  for (int i = 0; i < 100; ++i) {
    const double v = outside - fOut * (outside - inside) / (fOut - fIn);
    bool ok = false;
    const double fv = tau(v, ok) - cutoff;
    if (!ok) return kNone;
    if (std::abs(fv) < 1e-9 || std::abs(outside - inside) < 1e-11 * std::max(std::abs(v), se)) return v;
    if ((fv < 0) == (fIn < 0)) {
      inside = v, fIn = fv;
      if (kept == -1) fOut /= 2;
      kept = -1;
    } else {
      outside = v, fOut = fv;
      if (kept == 1) fIn /= 2;
      kept = 1;
    }
  }
  return kNone;
}

}  // namespace

void profileIntervals(std::span<const LightPoint> points, const PointMask& excluded, FitResult& fit,
                      const StopAsked& stop) {
  if (fit.status != FitStatus::Ok) return;
  switchOffGslAbort();
  Problem pb{fit.model, takingPart(points, excluded), &stop};
  const size_t p = pb.p();
  const double df = double(pb.points.size() - p);
  const double s2 = fit.ssr / df, cutoff = gsl_cdf_tdist_Pinv(0.975, df);
  LightParams est = fit.estimate, se = fit.stdError;
  std::vector<double> best(p);
  for (size_t k = 0; k < p; ++k) best[k] = toX(pb.model, k, *slot(est, pb.model, k));
  if (!allFinite(best)) return;
  for (size_t k = 0; k < p; ++k) {
    if (pb.stopAsked()) return;
    const double e = *slot(est, pb.model, k), sk = *slot(se, pb.model, k);
    *slot(fit.ciLow, pb.model, k) = profileSide(pb, best, k, e, sk, s2, fit.ssr, cutoff, -1);
    *slot(fit.ciHigh, pb.model, k) = profileSide(pb, best, k, e, sk, s2, fit.ssr, cutoff, +1);
  }
}

BandPoint confidenceBand(const FitResult& f, double par, double level) {
  if (!f.hasNumbers()) return {kNone, kNone, kNone};
  const Model m = f.model;
  const LightParams& q = f.estimate;
  const double fit = netRate(m, q, par);
  const size_t p = size_t(parameterCount(m));
  const int fitted = int(p) - (f.status == FitStatus::ThetaAtBound ? 1 : 0);
  const int df = f.n - fitted;
  if (f.covariance.size() != p * p || df <= 0 || !(level > 0 && level < 1)) return {fit, kNone, kNone};
  // The gradient of the net rate in the natural parameters: the slopes in
  // the fitted ones divided by d natural / d x, then -1 for Rd.
  const Slopes s = slopes(m, q, par);
  const std::vector<double> d = naturalSlopes(m, q);
  std::vector<double> g(p);
  for (size_t k = 0; k + 1 < p; ++k) g[k] = s.d[k] / d[k];
  g[p - 1] = -1;
  double var = 0;
  for (size_t a = 0; a < p; ++a)
    for (size_t b = 0; b < p; ++b) var += g[a] * f.covariance[a * p + b] * g[b];
  if (!std::isfinite(var) || var < 0) return {fit, kNone, kNone};
  const double half = gsl_cdf_tdist_Pinv((1 + level) / 2, double(df)) * std::sqrt(var);
  return {fit, fit - half, fit + half};
}

}  // namespace analysis
