#include "analysis/light_fit.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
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
constexpr double kThetaLow = 0.001, kThetaHigh = 0.999;
// Stands in for a residual that overflowed on a wild trial step, so the trust
// region rejects the step instead of the fit ending on a NaN.
constexpr double kHugeResidual = 1e100;

// The fit runs on transformed parameters that keep Amax > 0, phi > 0 and
// 0 < theta < 1: x = (log Amax, log phi, [logit theta,] Rd).
struct Problem {
  Model model;
  std::vector<LightPoint> points;
  const StopAsked* stop = nullptr;
  // A curve of a million points takes a while per step: asked before each
  // pass over them, a stop fails the step and with it the driver.
  bool stopAsked() const { return stop && *stop && (*stop)(); }
  size_t p() const { return size_t(parameterCount(model)); }
  size_t rdIndex() const { return p() - 1; }

  LightParams natural(const gsl_vector* x) const {
    LightParams q;
    q.amax = std::exp(gsl_vector_get(x, 0));
    q.phi = std::exp(gsl_vector_get(x, 1));
    q.theta = model == Model::Nrh ? 1 / (1 + std::exp(-gsl_vector_get(x, 2))) : kNone;
    q.rd = gsl_vector_get(x, rdIndex());
    return q;
  }
};

double logit(double t) { return std::log(t / (1 - t)); }

// d gross / d (log Amax, log phi, logit theta) at one PAR.
struct Slopes {
  double logAmax, logPhi, logitTheta;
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
      return {q.amax * (2 * a / sum - g / sum * (1 + drdA)), 2 * a * q.amax / sum - g / sum * (a + phiDrdPhi),
              q.theta * (1 - q.theta) * dgdTheta};
    }
    case Model::Rh: {
      const double d = a + q.amax;
      return {q.amax * a * a / (d * d), a * q.amax * q.amax / (d * d), 0};
    }
    case Model::Exp: {
      const double u = a / q.amax;
      const double e = std::exp(-u);
      return {q.amax * (-std::expm1(-u) - u * e), a * e, 0};
    }
  }
  return {0, 0, 0};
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
  const bool nrh = pb.model == Model::Nrh;
  for (size_t i = 0; i < pb.points.size(); ++i) {
    const Slopes d = slopes(pb.model, q, pb.points[i].par);
    gsl_matrix_set(J, i, 0, finiteOr(d.logAmax, 0));
    gsl_matrix_set(J, i, 1, finiteOr(d.logPhi, 0));
    if (nrh) gsl_matrix_set(J, i, 2, finiteOr(d.logitTheta, 0));
    gsl_matrix_set(J, i, pb.rdIndex(), -1);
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
  out.stdError.amax = se[0] * q.amax;
  out.stdError.phi = se[1] * q.phi;
  if (pb.model == Model::Nrh) out.stdError.theta = se[2] * q.theta * (1 - q.theta);
  out.stdError.rd = se[pb.rdIndex()];
  out.r2 = 1 - ssr / sst;
  out.rse = std::sqrt(s2);
  out.lcp = lightCompensationPoint(pb.model, q).value_or(kNone);
  out.lsp = lightSaturationPoint(pb.model, q).value_or(kNone);
  out.ik = saturationOnset(q);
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
  GslPtr<gsl_vector> x0(gsl_vector_alloc(p));
  gsl_vector_set(x0.get(), 0, std::log(start.amax));
  gsl_vector_set(x0.get(), 1, std::log(start.phi));
  if (model == Model::Nrh) gsl_vector_set(x0.get(), 2, logit(start.theta));
  gsl_vector_set(x0.get(), pb.rdIndex(), start.rd);

  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = residuals;
  fdf.df = jacobian;
  fdf.n = n;
  fdf.p = p;
  fdf.params = &pb;
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  params.trs = gsl_multifit_nlinear_trs_lm;
  GslPtr<gsl_multifit_nlinear_workspace> w(gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, p));
  out.status = FitStatus::NoConvergence;
  if (!w || gsl_multifit_nlinear_init(x0.get(), &fdf, w.get()) != GSL_SUCCESS) {
    if (pb.stopAsked()) out.status = FitStatus::Stopped;
    return out;
  }
  int info = 0;
  bool stopped = false;
  const int status = drive(w.get(), pb, &info, stopped);
  out.iterations = int(gsl_multifit_nlinear_niter(w.get()));
  if (stopped) {
    out.status = FitStatus::Stopped;
    return out;
  }

  const gsl_vector* x = gsl_multifit_nlinear_position(w.get());
  for (size_t k = 0; k < p; ++k)
    if (!std::isfinite(gsl_vector_get(x, k))) return out;
  if (model == Model::Nrh) {
    // A curve that wants theta at 0 (a rectangular hyperbola) or 1 (two
    // straight lines) heads for the bound however long it runs.
    const double theta = pb.natural(x).theta;
    if (theta < kThetaLow || theta > kThetaHigh) {
      out.status = FitStatus::ThetaAtBound;
      return out;
    }
  }
  if (status != GSL_SUCCESS) return out;
  FitResult fitted = out;
  if (!report(pb, x, fitted)) return out;
  fitted.status = FitStatus::Ok;
  return fitted;
}

}  // namespace analysis
