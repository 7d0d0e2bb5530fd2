// The light-response fit against curves generated from known parameters.
#include "analysis/light_fit.h"
#include "curve_maker.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using analysis::FitStatus;
using analysis::LightParams;
using analysis::LightPoint;
using analysis::Model;
using testing_support::makeCurve;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Truth {
  const char* name;
  Model model;
  LightParams p;
};
// A C3 leaf, a C4 leaf and each model once more with other values.
const Truth kTruths[] = {
    {"nrh C3", Model::Nrh, {20, 0.05, 0.7, 1}},
    {"nrh C4", Model::Nrh, {38, 0.06, 0.85, 1.8}},
    {"rh", Model::Rh, {25, 0.06, kNaN, 1.2}},
    {"exp", Model::Exp, {18, 0.045, kNaN, 0.8}},
};

std::array<double, 4> asArray(const LightParams& p) { return {p.amax, p.phi, p.theta, p.rd}; }
const char* const kParamNames[] = {"Amax", "phi", "theta", "Rd"};

TEST(LightFit, NoiselessCurvesComeBackToTheirParameters) {
  for (const Truth& t : kTruths) {
    const analysis::FitResult f = analysis::fitLightCurve(makeCurve(t.model, t.p), t.model);
    ASSERT_EQ(f.status, FitStatus::Ok) << t.name;
    EXPECT_EQ(f.n, 13) << t.name;
    const auto want = asArray(t.p), got = asArray(f.estimate);
    for (int k = 0; k < 4; ++k) {
      if (std::isnan(want[k])) {
        EXPECT_TRUE(std::isnan(got[k])) << t.name << " " << kParamNames[k] << " has no value";
        continue;
      }
      EXPECT_NEAR(got[k], want[k], 1e-6 * std::abs(want[k])) << t.name << " " << kParamNames[k];
    }
    EXPECT_NEAR(f.r2, 1, 1e-12) << t.name;
    EXPECT_LT(f.rse, 1e-6) << t.name;
  }
}

TEST(LightFit, NoisyCurvesLieWithinThreeStandardErrors) {
  for (const Truth& t : kTruths) {
    const auto pts = makeCurve(t.model, t.p, testing_support::kParLevels, 3, 0.4, 2024);
    const analysis::FitResult f = analysis::fitLightCurve(pts, t.model);
    ASSERT_EQ(f.status, FitStatus::Ok) << t.name;
    const auto want = asArray(t.p), got = asArray(f.estimate), se = asArray(f.stdError);
    for (int k = 0; k < 4; ++k) {
      if (std::isnan(want[k])) continue;
      EXPECT_GT(se[k], 0) << t.name << " " << kParamNames[k];
      EXPECT_LT(std::abs(got[k] - want[k]), 3 * se[k]) << t.name << " " << kParamNames[k];
    }
    EXPECT_NEAR(f.rse, 0.4, 0.15) << t.name;
  }
}

// Solves the symmetric system by Gauss-Jordan; returns the inverse's diagonal.
std::vector<double> inverseDiagonal(std::vector<std::vector<double>> a) {
  const size_t p = a.size();
  std::vector<std::vector<double>> inv(p, std::vector<double>(p, 0));
  for (size_t i = 0; i < p; ++i) inv[i][i] = 1;
  for (size_t c = 0; c < p; ++c) {
    const double d = a[c][c];
    for (size_t j = 0; j < p; ++j) a[c][j] /= d, inv[c][j] /= d;
    for (size_t r = 0; r < p; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (size_t j = 0; j < p; ++j) a[r][j] -= f * a[c][j], inv[r][j] -= f * inv[c][j];
    }
  }
  std::vector<double> diag(p);
  for (size_t i = 0; i < p; ++i) diag[i] = inv[i][i];
  return diag;
}

// The delta method over a one-to-one transform gives the same errors as
// s^2 (J^T J)^-1 taken in the natural parameters, which the test builds
// from central differences of the model: R's nls on the natural scale.
TEST(LightFit, StandardErrorsRSquaredAndRseAreThoseOfNls) {
  for (const Truth& t : kTruths) {
    const auto pts = makeCurve(t.model, t.p, testing_support::kParLevels, 2, 0.5, 7);
    const analysis::FitResult f = analysis::fitLightCurve(pts, t.model);
    ASSERT_EQ(f.status, FitStatus::Ok) << t.name;
    const bool nrh = t.model == Model::Nrh;
    const size_t p = nrh ? 4 : 3;
    auto component = [&](LightParams& q, size_t k) -> double& {
      if (k == 0) return q.amax;
      if (k == 1) return q.phi;
      if (nrh && k == 2) return q.theta;
      return q.rd;
    };
    std::vector<std::vector<double>> jtj(p, std::vector<double>(p, 0));
    double ssr = 0, mean = 0, sst = 0;
    for (const LightPoint& pt : pts) mean += pt.pn / double(pts.size());
    for (const LightPoint& pt : pts) {
      std::vector<double> row(p);
      for (size_t k = 0; k < p; ++k) {
        LightParams hi = f.estimate, lo = f.estimate;
        const double h = 1e-6 * std::max(1.0, std::abs(component(hi, k)));
        component(hi, k) += h;
        component(lo, k) -= h;
        row[k] = (analysis::netRate(t.model, hi, pt.par) - analysis::netRate(t.model, lo, pt.par)) / (2 * h);
      }
      for (size_t i = 0; i < p; ++i)
        for (size_t j = 0; j < p; ++j) jtj[i][j] += row[i] * row[j];
      const double r = analysis::netRate(t.model, f.estimate, pt.par) - pt.pn;
      ssr += r * r;
      sst += (pt.pn - mean) * (pt.pn - mean);
    }
    const double s2 = ssr / double(pts.size() - p);
    const std::vector<double> diag = inverseDiagonal(jtj);
    LightParams se = f.stdError;
    for (size_t k = 0; k < p; ++k)
      EXPECT_NEAR(component(se, k), std::sqrt(s2 * diag[k]), 1e-4 * std::sqrt(s2 * diag[k])) << t.name << " " << k;
    EXPECT_NEAR(f.rse, std::sqrt(s2), 1e-9) << t.name;
    EXPECT_NEAR(f.r2, 1 - ssr / sst, 1e-9) << t.name;
  }
}

std::vector<LightPoint> repeated(const std::vector<double>& levels, int times, double pn) {
  std::vector<LightPoint> pts;
  for (int r = 0; r < times; ++r)
    for (double par : levels) pts.push_back({par, pn});
  return pts;
}

TEST(LightFit, DegenerateCurvesGiveTheirStatus) {
  const LightParams c3{20, 0.05, 0.7, 1};
  auto nrhAt = [&](std::vector<double> levels, int repeats = 1) { return makeCurve(Model::Nrh, c3, levels, repeats); };
  // Two straight lines (slope 0.05 up to 20, then flat): theta wants to be 1.
  std::vector<LightPoint> blackman;
  for (double par : testing_support::kParLevels) blackman.push_back({par, std::min(0.05 * par, 20.0) - 1});
  // A noisy field curve that is still wandering when the 200 iterations are up.
  const std::vector<LightPoint> wandering{{0, -4.48},    {25, 2.07},    {50, 5.44},   {100, 0.5},  {150, 2.77},
                                          {200, 7.96},   {300, 5.05},   {500, 11.78}, {800, 18.1}, {1000, 20.13},
                                          {1200, 14.02}, {1500, 14.87}, {2000, 23.41}};
  std::vector<LightPoint> big = makeCurve(Model::Nrh, c3, {0, 50, 100, 200, 500, 1000, 1500, 2000}, 16384, 0.3, 5);

  const struct {
    const char* name;
    std::vector<LightPoint> points;
    Model model;
    FitStatus status;
    int n;
  } cases[] = {
      {"no points", {}, Model::Nrh, FitStatus::TooFewPoints, 0},
      {"a single point", {{1000, 15}}, Model::Nrh, FitStatus::TooFewPoints, 1},
      {"four points for nrh", nrhAt({0, 200, 1000, 2000}), Model::Nrh, FitStatus::TooFewPoints, 4},
      {"four points are enough for rh", nrhAt({0, 200, 1000, 2000}), Model::Rh, FitStatus::Ok, 4},
      {"three PAR levels for nrh", nrhAt({0, 500, 1500}, 3), Model::Nrh, FitStatus::TooFewParLevels, 9},
      {"two PAR levels for exp", nrhAt({0, 1500}, 3), Model::Exp, FitStatus::TooFewParLevels, 6},
      {"all A equal, nrh", repeated({0, 50, 100, 200, 500, 1000, 1500, 2000}, 1, 5), Model::Nrh,
       FitStatus::NoConvergence, 8},
      {"all A equal, rh", repeated({0, 50, 100, 200, 500, 1000, 1500, 2000}, 1, 5), Model::Rh, FitStatus::NoConvergence,
       8},
      {"all A equal, exp", repeated({0, 50, 100, 200, 500, 1000, 1500, 2000}, 1, 5), Model::Exp,
       FitStatus::NoConvergence, 8},
      {"all A zero", repeated({0, 50, 100, 200, 500, 1000, 1500, 2000}, 1, 0), Model::Nrh, FitStatus::NoConvergence, 8},
      {"no minimum within the iteration limit", wandering, Model::Nrh, FitStatus::NoConvergence, 13},
      {"a rectangular hyperbola's curve for nrh", makeCurve(Model::Rh, {25, 0.06, kNaN, 1.2}), Model::Nrh,
       FitStatus::ThetaAtBound, 13},
      {"two straight lines for nrh", blackman, Model::Nrh, FitStatus::ThetaAtBound, 13},
      {"only NaN and infinite cells",
       {{kNaN, 3}, {100, kNaN}, {HUGE_VAL, 2}, {kNaN, kNaN}, {200, -HUGE_VAL}},
       Model::Rh,
       FitStatus::TooFewPoints,
       0},
      {"131,072 points of one curve", big, Model::Nrh, FitStatus::Ok, 131072},
  };
  for (const auto& c : cases) {
    const analysis::FitResult f = analysis::fitLightCurve(c.points, c.model);
    EXPECT_EQ(f.status, c.status) << c.name << ": " << analysis::fitStatusText(f.status);
    EXPECT_EQ(f.n, c.n) << c.name;
    if (f.ok()) {
      EXPECT_TRUE(std::isfinite(f.estimate.amax) && std::isfinite(f.stdError.rd) && std::isfinite(f.rse)) << c.name;
    } else {
      EXPECT_TRUE(std::isnan(f.estimate.amax) && std::isnan(f.stdError.amax) && std::isnan(f.rse) && std::isnan(f.ik) &&
                  std::isnan(f.r2))
          << c.name << ": a failed fit reports no numbers";
    }
  }
}

TEST(LightFit, ExcludedAndNotFinitePointsTakeNoPart) {
  const LightParams c3{20, 0.05, 0.7, 1};
  const std::vector<LightPoint> clean = makeCurve(Model::Nrh, c3, testing_support::kParLevels, 1, 0.3, 3);
  const analysis::FitResult want = analysis::fitLightCurve(clean, Model::Nrh);
  ASSERT_TRUE(want.ok());

  // The same points with an outlier, a NaN Pn and an empty PAR among them.
  std::vector<LightPoint> dirty = clean;
  dirty.insert(dirty.begin() + 4, {800, 60});
  dirty.insert(dirty.begin() + 2, {150, kNaN});
  dirty.push_back({kNaN, 12});
  analysis::PointMask excluded(dirty.size(), false);
  excluded[5] = true;  // the outlier, now behind the NaN row
  const analysis::FitResult got = analysis::fitLightCurve(dirty, Model::Nrh, excluded);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.n, want.n);
  EXPECT_EQ(got.estimate.amax, want.estimate.amax);
  EXPECT_EQ(got.estimate.theta, want.estimate.theta);
  EXPECT_EQ(got.stdError.rd, want.stdError.rd);

  const analysis::FitResult withOutlier = analysis::fitLightCurve(dirty, Model::Nrh);
  EXPECT_EQ(withOutlier.n, want.n + 1) << "no mask: every finite point takes part";
  EXPECT_NE(withOutlier.estimate.amax, want.estimate.amax);

  // Excluding all but four points leaves too few for nrh.
  analysis::PointMask most(dirty.size(), true);
  for (size_t i : {0, 1, 3, 4}) most[i] = false;
  EXPECT_EQ(analysis::fitLightCurve(dirty, Model::Nrh, most).status, FitStatus::TooFewPoints);
}

TEST(LightFit, StartValuesFollowTheLowLightLine) {
  const struct {
    const char* name;
    std::vector<LightPoint> points;
    LightParams want;
  } cases[] = {
      // Line through (0,-1), (100,4), (200,9): slope 0.05, intercept -1.
      {"line below 300", {{0, -1}, {100, 4}, {200, 9}, {250, 11.5}, {300, 30}, {1500, 18}}, {31, 0.05, 0.7, 1}},
      {"one level below 300", {{0, -1}, {0, -1.4}, {500, 12}, {1500, 18}}, {19.4, 0.05, 0.7, 1.4}},
      {"slope not positive", {{0, 2}, {100, 1}, {500, 12}, {1500, 18}}, {18, 0.05, 0.7, 0}},
      {"Amax at least 1", {{0, -3}, {100, -2.5}, {500, -2.8}, {1500, -2.9}}, {1, 0.005, 0.7, 3}},
  };
  for (const auto& c : cases) {
    const LightParams s = analysis::startValues(c.points);
    EXPECT_NEAR(s.amax, c.want.amax, 1e-9) << c.name;
    EXPECT_NEAR(s.phi, c.want.phi, 1e-9) << c.name;
    EXPECT_EQ(s.theta, 0.7) << c.name;
    EXPECT_NEAR(s.rd, c.want.rd, 1e-9) << c.name;
  }
}

}  // namespace
