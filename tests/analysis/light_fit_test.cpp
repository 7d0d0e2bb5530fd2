// The light-response fit against curves generated from known parameters.
#include "analysis/light_fit.h"
#include "curve_maker.h"

#include <gsl/gsl_cdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using analysis::FitStatus;
using analysis::LightParams;
using analysis::LightPoint;
using analysis::Model;
using testing_support::makeCurve;

// Stands for a parameter the model does not have and for a cell without a value. It compares
// unequal even to itself, so the checks below go through std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A model with the parameters its curve is made from. The values of p stand in the order Amax,
// phi, theta, Rd, beta, gamma; a list of four leaves the last two at their defaults.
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

// The index into this array is also the index into kParamNames, so the two orders must change
// together. Beta and gamma are left out, which is why ye has tests of its own.
std::array<double, 4> asArray(const LightParams& p) { return {p.amax, p.phi, p.theta, p.rd}; }
const char* const kParamNames[] = {"Amax", "phi", "theta", "Rd"};

// Without noise the least-squares minimum is the truth itself, so what remains is the error of the
// iteration and of rounding.
TEST(LightFit, NoiselessCurvesComeBackToTheirParameters) {
  for (const Truth& t : kTruths) {
    const analysis::FitResult f = analysis::fitLightCurve(makeCurve(t.model, t.p), t.model);
    ASSERT_EQ(f.status, FitStatus::Ok) << t.name;
    // One point for each of the 13 light levels.
    EXPECT_EQ(f.n, 13) << t.name;
    const auto want = asArray(t.p), got = asArray(f.estimate);
    for (int k = 0; k < 4; ++k) {
      // A parameter foreign to the model must come back as NaN. EXPECT_NEAR would fail on it, so
      // the loop goes on to the next one.
      if (std::isnan(want[k])) {
        EXPECT_TRUE(std::isnan(got[k])) << t.name << " " << kParamNames[k] << " has no value";
        continue;
      }
      // The tolerance is relative because the sizes differ widely: Amax 20 may be off by 2e-5, phi
      // 0.05 by 5e-8.
      EXPECT_NEAR(got[k], want[k], 1e-6 * std::abs(want[k])) << t.name << " " << kParamNames[k];
    }
    EXPECT_NEAR(f.r2, 1, 1e-12) << t.name;
    EXPECT_LT(f.rse, 1e-6) << t.name;
  }
}

TEST(LightFit, NoisyCurvesLieWithinThreeStandardErrors) {
  for (const Truth& t : kTruths) {
    // Three repeats at 13 levels give 39 points with noise of 0.4. The fixed seed makes the draw,
    // and so the outcome, repeatable.
    const auto pts = makeCurve(t.model, t.p, testing_support::kParLevels, 3, 0.4, 2024);
    const analysis::FitResult f = analysis::fitLightCurve(pts, t.model);
    ASSERT_EQ(f.status, FitStatus::Ok) << t.name;
    const auto want = asArray(t.p), got = asArray(f.estimate), se = asArray(f.stdError);
    for (int k = 0; k < 4; ++k) {
      if (std::isnan(want[k])) continue;
      // Asserted on its own so that a zero or NaN error is reported as such and not just as a
      // missed distance.
      EXPECT_GT(se[k], 0) << t.name << " " << kParamNames[k];
      EXPECT_LT(std::abs(got[k] - want[k]), 3 * se[k]) << t.name << " " << kParamNames[k];
    }
    // The residual standard error estimates the noise put in, 0.4.
    EXPECT_NEAR(f.rse, 0.4, 0.15) << t.name;
  }
}

// Solves the symmetric system by Gauss-Jordan; returns the inverse's diagonal.
std::vector<double> inverseDiagonal(std::vector<std::vector<double>> a) {
  // There is no exchange of rows, so each pivot must be nonzero when its turn comes. J^T J meets
  // this as long as the columns of J are independent.
  const size_t p = a.size();
  std::vector<std::vector<double>> inv(p, std::vector<double>(p, 0));
  for (size_t i = 0; i < p; ++i) inv[i][i] = 1;
  for (size_t c = 0; c < p; ++c) {
    // Kept in a variable because the loop overwrites a[c][c] at j = c, and the later columns still
    // need the old pivot.
    const double d = a[c][c];
    for (size_t j = 0; j < p; ++j) a[c][j] /= d, inv[c][j] /= d;
    for (size_t r = 0; r < p; ++r) {
      if (r == c) continue;
      // Saved for the same reason: a[r][c] becomes zero during the loop that uses it.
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
    // Two repeats give 26 points, which leaves 22 degrees of freedom for nrh and 23 for rh and
    // exp.
    const auto pts = makeCurve(t.model, t.p, testing_support::kParLevels, 2, 0.5, 7);
    const analysis::FitResult f = analysis::fitLightCurve(pts, t.model);
    ASSERT_EQ(f.status, FitStatus::Ok) << t.name;
    const bool nrh = t.model == Model::Nrh;
    const size_t p = nrh ? 4 : 3;
    // Numbers the fitted parameters without a gap: index 2 is theta for nrh but Rd for the models
    // with three. It returns a reference, so the same lambda shifts a parameter and reads an
    // error.
    auto component = [&](LightParams& q, size_t k) -> double& {
      if (k == 0) return q.amax;
      if (k == 1) return q.phi;
      if (nrh && k == 2) return q.theta;
      return q.rd;
    };
    std::vector<std::vector<double>> jtj(p, std::vector<double>(p, 0));
    double ssr = 0, mean = 0, sst = 0;
    // The mean needs a pass of its own, as the sum for sst below uses it from the first point on.
    for (const LightPoint& pt : pts) mean += pt.pn / double(pts.size());
    for (const LightPoint& pt : pts) {
      std::vector<double> row(p);
      for (size_t k = 0; k < p; ++k) {
        LightParams hi = f.estimate, lo = f.estimate;
        // The step has a floor of 1e-6: Amax 20 moves by 2e-5, phi 0.05 by 1e-6. Too small a step
        // would drown the difference in rounding.
        const double h = 1e-6 * std::max(1.0, std::abs(component(hi, k)));
        component(hi, k) += h;
        component(lo, k) -= h;
        row[k] = (analysis::netRate(t.model, hi, pt.par) - analysis::netRate(t.model, lo, pt.par)) / (2 * h);
      }
      // Adds this point's share row^T row, so J itself need not be stored.
      for (size_t i = 0; i < p; ++i)
        for (size_t j = 0; j < p; ++j) jtj[i][j] += row[i] * row[j];
      const double r = analysis::netRate(t.model, f.estimate, pt.par) - pt.pn;
      ssr += r * r;
      sst += (pt.pn - mean) * (pt.pn - mean);
    }
    // Divides by the points less the fitted parameters, as the square of the residual standard
    // error does.
    const double s2 = ssr / double(pts.size() - p);
    const std::vector<double> diag = inverseDiagonal(jtj);
    // A copy, because component() takes a reference that is not const.
    LightParams se = f.stdError;
    for (size_t k = 0; k < p; ++k)
      EXPECT_NEAR(component(se, k), std::sqrt(s2 * diag[k]), 1e-4 * std::sqrt(s2 * diag[k])) << t.name << " " << k;
    EXPECT_NEAR(f.rse, std::sqrt(s2), 1e-9) << t.name;
    EXPECT_NEAR(f.r2, 1 - ssr / sst, 1e-9) << t.name;
  }
}

// A flat curve: the same Pn at each level, with levels.size() * times points in all. Such points
// say nothing about how Pn answers to light.
std::vector<LightPoint> repeated(const std::vector<double>& levels, int times, double pn) {
  std::vector<LightPoint> pts;
  for (int r = 0; r < times; ++r)
    for (double par : levels) pts.push_back({par, pn});
  return pts;
}

TEST(LightFit, DegenerateCurvesGiveTheirStatus) {
  const LightParams c3{20, 0.05, 0.7, 1};
  // Noiseless points of the C3 leaf at chosen levels. Repeats add points but no new levels, which
  // separates the two limits tested below.
  auto nrhAt = [&](std::vector<double> levels, int repeats = 1) { return makeCurve(Model::Nrh, c3, levels, repeats); };
  // Two straight lines (slope 0.05 up to 20, then flat): theta wants to be 1.
  std::vector<LightPoint> blackman;
  // The corner lies at PAR 400, where 0.05 * 400 reaches 20; the 1 taken off is Rd.
  for (double par : testing_support::kParLevels) blackman.push_back({par, std::min(0.05 * par, 20.0) - 1});
  // A noisy field curve that is still wandering when the 200 iterations are up.
  const std::vector<LightPoint> wandering{{0, -4.48},    {25, 2.07},    {50, 5.44},   {100, 0.5},  {150, 2.77},
                                          {200, 7.96},   {300, 5.05},   {500, 11.78}, {800, 18.1}, {1000, 20.13},
                                          {1200, 14.02}, {1500, 14.87}, {2000, 23.41}};
  // Eight levels times 16,384 repeats are the 131,072 points the last case expects.
  std::vector<LightPoint> big = makeCurve(Model::Nrh, c3, {0, 50, 100, 200, 500, 1000, 1500, 2000}, 16384, 0.3, 5);

  // The points must outnumber the parameters: four are too few for nrh with its four but enough
  // for rh with three. The levels count separately, so nine points at three PAR levels still fail
  // for nrh.
  const struct {
    const char* name;
    std::vector<LightPoint> points;
    Model model;
    FitStatus status;
    // The points that took part, reported for failed fits too. The five cells that are NaN or
    // infinite give 0.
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
    // True for the Ok and ThetaAtBound cases here. The check below leaves out theta's error, which
    // has no value when theta is held.
    if (f.hasNumbers()) {
      EXPECT_TRUE(std::isfinite(f.estimate.amax) && std::isfinite(f.stdError.rd) && std::isfinite(f.rse)) << c.name;
    } else {
      // The fields must be NaN and not zero or a half-finished iterate, so that a failed fit
      // cannot be taken for a result.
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
  // The outlier goes in at index 4, and the next insertion at index 2 moves it to 5. Swapping the
  // two lines would make the mask below hit another point.
  dirty.insert(dirty.begin() + 4, {800, 60});
  dirty.insert(dirty.begin() + 2, {150, kNaN});
  dirty.push_back({kNaN, 12});
  // One entry for each point of the list as passed, the not finite ones included; true leaves the
  // point out.
  analysis::PointMask excluded(dirty.size(), false);
  excluded[5] = true;  // the outlier, now behind the NaN row
  const analysis::FitResult got = analysis::fitLightCurve(dirty, Model::Nrh, excluded);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.n, want.n);
  // Exact equality is meant: the points left are the same in the same order, so the fit has to run
  // through the same arithmetic.
  EXPECT_EQ(got.estimate.amax, want.estimate.amax);
  EXPECT_EQ(got.estimate.theta, want.estimate.theta);
  EXPECT_EQ(got.stdError.rd, want.stdError.rd);

  const analysis::FitResult withOutlier = analysis::fitLightCurve(dirty, Model::Nrh);
  // The outlier is finite and joins in without a mask, while the NaN Pn and the empty PAR still
  // stay out.
  EXPECT_EQ(withOutlier.n, want.n + 1) << "no mask: every finite point takes part";
  EXPECT_NE(withOutlier.estimate.amax, want.estimate.amax);

  // Excluding all but four points leaves too few for nrh.
  analysis::PointMask most(dirty.size(), true);
  // Index 2 is the NaN row and 5 the outlier, so these four are finite points of the clean curve.
  // Four do not exceed nrh's four parameters.
  for (size_t i : {0, 1, 3, 4}) most[i] = false;
  EXPECT_EQ(analysis::fitLightCurve(dirty, Model::Nrh, most).status, FitStatus::TooFewPoints);
}

TEST(LightFit, StartValuesFollowTheLowLightLine) {
  const struct {
    const char* name;
    // In the first case the 30 at PAR 300 must stay off the line, which takes in lights below 300
    // alone; (250, 11.5) lies on it. That 30 still counts as the highest Pn, so Amax starts at 30
    // + 1 = 31.
    std::vector<LightPoint> points;
    // With one low level no slope can be had: phi falls back to 0.05, Rd is 1.4 from the lowest
    // Pn, and Amax is 18 + 1.4 = 19.4. With a falling line phi is 0.05 again and Rd stops at 0. In
    // the last case -2.5 + 3 gives 0.5, which is raised to 1.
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

namespace published {

// Mend-1 curve: a field curve whose optimum lies just inside theta's bound
// (R's nls: theta 0.9927 +- 0.103, SSR 1.086562).
const std::vector<LightPoint> kNearBlackman{{2000, 0.68}, {1500, 1.35}, {1200, 1.51}, {1000, 0.84}, {800, 0.98},
                                            {600, 0.64},  {400, 0.65},  {200, 0.74},  {150, 1.43},  {100, 0.74},
                                            {50, 0.54},   {20, -0.64},  {0, -1.11}};
// Amax 20, phi 0.05, Rd 1 with a sharp corner: theta wants 1.
const std::vector<LightPoint> kSharpCorner{{2000, 19}, {1500, 19}, {1000, 19}, {500, 19},
                                           {200, 9},   {100, 4},   {50, 1.5},  {0, -1}};

}  // namespace published

TEST(LightFit, KnownCurvesGiveTheirStatusAndNumbers) {
  std::vector<LightPoint> straight;
  // Rises by 0.03 per unit of PAR to the last level and does not bend, so there is no plateau from
  // which Amax could be found.
  for (double par : testing_support::kParLevels) straight.push_back({par, 0.03 * par - 0.8});
  const LightParams ye{kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002};
  const struct {
    const char* name;
    std::vector<LightPoint> points;
    Model model;
    FitStatus status;
    double theta;  // NaN: not checked
    // For the NotSaturated cases this is a filler: the loop goes on before it is compared.
    double maxRse;
  } cases[] = {
      {"an interior optimum near 1 is ok", published::kNearBlackman, Model::Nrh, FitStatus::Ok, 0.9927, 1},
      {"a sharp corner is held at theta 0.999", published::kSharpCorner, Model::Nrh, FitStatus::ThetaAtBound, 0.999,
       0.03},
      {"a rectangular hyperbola is held at theta 0.001", makeCurve(Model::Rh, {25, 0.06, kNaN, 1.2}), Model::Nrh,
       FitStatus::ThetaAtBound, 0.001, 1e-3},
      {"a straight line, nrh", straight, Model::Nrh, FitStatus::NotSaturated, kNaN, 0},
      {"a straight line, rh", straight, Model::Rh, FitStatus::NotSaturated, kNaN, 0},
      {"a straight line, exp", straight, Model::Exp, FitStatus::NotSaturated, kNaN, 0},
      {"a straight line, ye", straight, Model::Ye, FitStatus::NotSaturated, kNaN, 0},
      {"ye's own curve", makeCurve(Model::Ye, ye), Model::Ye, FitStatus::Ok, kNaN, 1e-6},
  };
  for (const auto& c : cases) {
    const analysis::FitResult f = analysis::fitLightCurve(c.points, c.model);
    EXPECT_EQ(f.status, c.status) << c.name << ": " << analysis::fitStatusText(f.status);
    // A fit without numbers ends here, after a look that its fields are NaN.
    if (!f.hasNumbers()) {
      EXPECT_TRUE(std::isnan(f.estimate.phi) && std::isnan(f.rse)) << c.name;
      continue;
    }
    if (!std::isnan(c.theta)) {
      // The tolerance is half a unit in the fourth decimal, the precision of the 0.9927 given as
      // reference.
      EXPECT_NEAR(f.estimate.theta, c.theta, 5e-5) << c.name;
    }
    EXPECT_LT(f.rse, c.maxRse) << c.name;
    EXPECT_TRUE(std::isfinite(f.stdError.phi) && std::isfinite(f.stdError.rd)) << c.name;
  }

  // Fitted again outside the table to compare theta's error and the sum of squares with R's
  // numbers noted at the curve.
  const analysis::FitResult nearOne = analysis::fitLightCurve(published::kNearBlackman, Model::Nrh);
  EXPECT_NEAR(nearOne.stdError.theta, 0.103, 0.0005);
  EXPECT_NEAR(nearOne.ssr, 1.086562, 1e-6);

  // Held at its bound: numbers and errors for Amax, phi and Rd, none for theta.
  const analysis::FitResult corner = analysis::fitLightCurve(published::kSharpCorner, Model::Nrh);
  EXPECT_NEAR(corner.estimate.amax, 20, 0.1);
  EXPECT_NEAR(corner.estimate.phi, 0.05, 0.001);
  EXPECT_NEAR(corner.estimate.rd, 1, 0.05);
  EXPECT_GT(corner.stdError.amax, 0);
  // Theta was set and not estimated here, so it has no error, while the other three parameters
  // keep theirs.
  EXPECT_TRUE(std::isnan(corner.stdError.theta));
  // The plateau of the points: Amax 20 less Rd 1.
  EXPECT_NEAR(corner.pnmax, 19, 0.05);
  // Neither rh nor exp come near it.
  EXPECT_GT(analysis::fitLightCurve(published::kSharpCorner, Model::Rh).rse, 2);
  // The limits show that the sharp corner is out of reach for a model without theta, whereas nrh
  // stays below 0.03 on the same points.
  EXPECT_GT(analysis::fitLightCurve(published::kSharpCorner, Model::Exp).rse, 1.3);
}

// The two truths differ in beta and gamma, and with them in the light at which the peak lies.
TEST(LightFit, YesModelComesBackToItsParametersAndPeak) {
  const LightParams truths[] = {{kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002}, {kNaN, 0.045, kNaN, 0.8, 0.0001, 0.004}};
  for (const LightParams& t : truths) {
    const analysis::FitResult f = analysis::fitLightCurve(makeCurve(Model::Ye, t), Model::Ye);
    ASSERT_EQ(f.status, FitStatus::Ok) << t.beta;
    EXPECT_NEAR(f.estimate.phi, t.phi, 1e-6 * t.phi);
    EXPECT_NEAR(f.estimate.beta, t.beta, 1e-6 * t.beta);
    EXPECT_NEAR(f.estimate.gamma, t.gamma, 1e-6 * t.gamma);
    EXPECT_NEAR(f.estimate.rd, t.rd, 1e-6 * t.rd);
    // This model has no Amax, and the fit reports neither Ik nor LSP for it. Isat and Pnmax
    // describe its peak instead.
    EXPECT_TRUE(std::isnan(f.estimate.amax) && std::isnan(f.ik) && std::isnan(f.lsp));
    // The peak by brute force over the light.
    double bestPar = 0, best = -HUGE_VAL;
    // Half a million steps of 0.01 find the peak to about one step, hence the 0.02 allowed for
    // Isat. A truth whose peak lies above 5000 could not be checked this way.
    for (double par = 0; par <= 5000; par += 0.01)
      if (double pn = analysis::netRate(Model::Ye, t, par); pn > best) best = pn, bestPar = par;
    EXPECT_NEAR(f.isat, bestPar, 0.02);
    EXPECT_NEAR(f.pnmax, best, 1e-6);
    // The fitted compensation point is put into the true curve, where the net rate has to vanish.
    EXPECT_NEAR(analysis::netRate(Model::Ye, t, f.lcp), 0, 1e-9);
    EXPECT_GT(f.isatSe, 0);
  }
}

// The delta method's errors of the derived levels against their spread over
// many noisy curves from one truth.
TEST(LightFit, DerivedLevelErrorsMatchTheirSpread) {
  const struct {
    Model model;
    LightParams truth;
  } cases[] = {{Model::Nrh, {20, 0.05, 0.7, 1}}, {Model::Ye, {kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002}}};
  for (const auto& c : cases) {
    // Five lists of values and five of their errors, in the order of names below. Both get their
    // entry in the same step, so they stay paired by seed.
    std::vector<std::vector<double>> values(5), errors(5);
    for (unsigned seed = 1; seed <= 300; ++seed) {
      const auto pts = makeCurve(c.model, c.truth, testing_support::kParLevels, 2, 0.4, seed);
      const analysis::FitResult f = analysis::fitLightCurve(pts, c.model);
      // Seeds whose fit is not Ok are left out, since their errors may be missing or stand for
      // fewer parameters.
      if (!f.ok()) continue;
      const double v[] = {f.lcp, f.lsp, f.ik, f.pnmax, f.isat}, e[] = {f.lcpSe, f.lspSe, f.ikSe, f.pnmaxSe, f.isatSe};
      for (int k = 0; k < 5; ++k)
        if (std::isfinite(v[k])) values[k].push_back(v[k]), errors[k].push_back(e[k]);
    }
    const char* names[] = {"LCP", "LSP", "Ik", "Pnmax", "Isat"};
    int checked = 0;
    for (int k = 0; k < 5; ++k) {
      // A level the model does not have is not finite and leaves its list empty; one found in too
      // few of the 300 curves is skipped as well.
      if (values[k].size() < 250) continue;
      double mean = 0, sd = 0;
      for (double v : values[k]) mean += v / double(values[k].size());
      // Divides by the size less one, as the mean comes from the same values.
      for (double v : values[k]) sd += (v - mean) * (v - mean) / double(values[k].size() - 1);
      sd = std::sqrt(sd);
      std::vector<double> e = errors[k];
      // Puts the median at the middle position without sorting the rest. A few curves with huge
      // errors would pull a mean but hardly move the median.
      std::nth_element(e.begin(), e.begin() + long(e.size() / 2), e.end());
      // The ratio is 1 when the errors are honest. The spread from 300 curves is itself uncertain
      // by about 4 %, since 1 / sqrt(2 * 299) is 0.04.
      EXPECT_NEAR(e[e.size() / 2] / sd, 1, 0.2) << analysis::modelName(c.model) << " " << names[k];
      ++checked;
    }
    // Guards the skipping above: without it, lists that stayed short would let the test pass
    // unchecked. For ye the three are LCP, Pnmax and Isat.
    EXPECT_EQ(checked, c.model == Model::Ye ? 3 : 4) << analysis::modelName(c.model);
  }
}

TEST(LightFit, FlagsForLevelsBeyondTheLightAndForADecline) {
  // A C3 leaf to 2000: rh's LSP lies far beyond it.
  const auto c3 = makeCurve(Model::Nrh, {20, 0.05, 0.7, 1}, testing_support::kParLevels, 1, 0.2, 4);
  const analysis::FitResult rh = analysis::fitLightCurve(c3, Model::Rh);
  ASSERT_TRUE(rh.ok());
  EXPECT_GT(rh.lsp, 2000);
  // Compares the whole set of bits, so it also shows that Ik is not flagged.
  EXPECT_EQ(rh.beyondPar, unsigned(analysis::kBeyondLsp));
  const analysis::FitResult nrh = analysis::fitLightCurve(c3, Model::Nrh);
  EXPECT_EQ(nrh.beyondPar, 0u) << nrh.lsp << " " << nrh.ik;
  // Cut at 600: nrh's LSP and Ik lie past the highest light.
  std::vector<LightPoint> low;
  for (const LightPoint& pt : c3)
    if (pt.par <= 600) low.push_back(pt);
  // The rh fit now sees light up to 600 only, and both levels have to be flagged. On the full
  // curve its Ik was still within the light.
  const analysis::FitResult cut = analysis::fitLightCurve(low, Model::Rh);
  ASSERT_TRUE(cut.ok()) << analysis::fitStatusText(cut.status);
  EXPECT_EQ(cut.beyondPar, unsigned(analysis::kBeyondLsp | analysis::kBeyondIk));

  // A leaf that declines past 1000 is flagged by every model; the C3 leaf by none.
  const auto declining =
      makeCurve(Model::Ye, {kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002}, testing_support::kParLevels, 1, 0.2, 4);
  // Each model sees both curves, so the flag has to come on and stay off with the same model.
  for (Model m : analysis::kAllModels) {
    const analysis::FitResult d = analysis::fitLightCurve(declining, m);
    // Asks for numbers and not for Ok, because nrh may end with theta at its bound and still be
    // usable.
    ASSERT_TRUE(d.hasNumbers()) << analysis::modelName(m) << " " << analysis::fitStatusText(d.status);
    // Rh and exp must set the flag too, although their own curves rise steadily and cannot show a
    // decline.
    EXPECT_TRUE(d.photoinhibition) << analysis::modelName(m);
    const analysis::FitResult f = analysis::fitLightCurve(c3, m);
    ASSERT_TRUE(f.hasNumbers()) << analysis::modelName(m);
    EXPECT_FALSE(f.photoinhibition) << analysis::modelName(m);
  }
}

TEST(LightFit, AiccPicksTheGeneratingModel) {
  const Truth truths[] = {
      {"nrh", Model::Nrh, {20, 0.05, 0.7, 1}},
      {"rh", Model::Rh, {25, 0.06, kNaN, 1.2}},
      {"exp", Model::Exp, {18, 0.045, kNaN, 0.8}},
      {"ye", Model::Ye, {kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002}},
  };
  for (const Truth& t : truths) {
    const auto pts = makeCurve(t.model, t.p, testing_support::kParLevels, 2, 0.1, 9);
    // A start value only. Any fit with a finite AICc replaces it, as bestAicc begins at infinity.
    Model best = Model::Nrh;
    double bestAicc = HUGE_VAL;
    for (Model m : analysis::kAllModels) {
      const analysis::FitResult f = analysis::fitLightCurve(pts, m);
      if (!f.hasNumbers()) continue;
      // R: AIC = n log(2 pi) + n log(SSR/n) + n + 2k with k = p + 1.
      const double n = f.n, k = (f.status == FitStatus::ThetaAtBound ? 3 : analysis::parameterCount(m)) + 1;
      EXPECT_NEAR(f.aic, n * std::log(2 * std::numbers::pi) + n * std::log(f.ssr / n) + n + 2 * k, 1e-9) << t.name;
      // With 26 points and nrh's k = 5 the correction is 2 * 5 * 6 / 20 = 3; with k = 4 it is 40 /
      // 21, about 1.9. The larger model has to earn the difference through a smaller sum of
      // squares.
      EXPECT_NEAR(f.aicc, f.aic + 2 * k * (k + 1) / (n - k - 1), 1e-9) << t.name;
      // Strictly less, so on a tie the model tried first stays.
      if (f.aicc < bestAicc) bestAicc = f.aicc, best = m;
    }
    EXPECT_EQ(best, t.model) << t.name << " chose " << analysis::modelName(best);
  }
}

// Reference numbers from R 4.2.2, made once with
//   nls(A ~ <model>, control = nls.control(minFactor = 1e-12, maxiter = 1000)); confint(f); AIC(f)
// on these two curves (printed with %.17g from makeCurve); R is not needed to run the test.
TEST(LightFit, ProfileIntervalsAndAicAreThoseOfR) {
  const struct {
    const char* name;
    Model model;
    // The reference numbers hold for just these points. A change of the levels, the repeats, the
    // noise or the seed, or of how makeCurve draws, makes them void.
    std::vector<LightPoint> points;
    double aic;
    // Amax/alpha, phi, theta, Rd, beta, gamma: {low, high}; NaN where the model has none.
    double ci[6][2];
  } cases[] = {
      {"nrh",
       Model::Nrh,
       makeCurve(Model::Nrh, {20, 0.05, 0.7, 1}, testing_support::kParLevels, 2, 0.5, 7),
       27.7352412715,
       {{20.0874540083987, 22.6074836925805},
        {0.0476013176709, 0.0665699901535},
        {0.2316280058655, 0.7051797683020},
        {0.7810084567167, 1.6322551489464},
        {kNaN, kNaN},
        {kNaN, kNaN}}},
      {"ye",
       Model::Ye,
       makeCurve(Model::Ye, {kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002}, testing_support::kParLevels, 2, 0.3, 11),
       29.3697515053,
       {{kNaN, kNaN},
        {0.055012007182196, 0.068709695247707},
        {kNaN, kNaN},
        {1.161654891945400, 1.971934730435206},
        {0.000384993681983, 0.000419373505106},
        {0.001689938538440, 0.002418150397244}}},
  };
  const char* names[] = {"Amax", "phi", "theta", "Rd", "beta", "gamma"};
  for (const auto& c : cases) {
    // Not const, because profileIntervals() writes the limits into the result.
    analysis::FitResult f = analysis::fitLightCurve(c.points, c.model);
    ASSERT_TRUE(f.ok()) << c.name;
    EXPECT_NEAR(f.aic, c.aic, 1e-6) << c.name;
    EXPECT_TRUE(std::isnan(f.ciLow.phi)) << "intervals only on request";
    // Needs the points and the mask of the fit itself; the empty mask leaves nothing out, as in
    // the fit above.
    analysis::profileIntervals(c.points, {}, f);
    // In the order of the rows of ci, which is also that of names.
    const double low[] = {f.ciLow.amax, f.ciLow.phi, f.ciLow.theta, f.ciLow.rd, f.ciLow.beta, f.ciLow.gamma};
    const double high[] = {f.ciHigh.amax, f.ciHigh.phi, f.ciHigh.theta, f.ciHigh.rd, f.ciHigh.beta, f.ciHigh.gamma};
    for (int k = 0; k < 6; ++k) {
      const double wantLow = c.ci[k][0], wantHigh = c.ci[k][1];
      // Low and high are missing together in the table, so a look at the low one is enough.
      if (std::isnan(wantLow)) {
        EXPECT_TRUE(std::isnan(low[k]) && std::isnan(high[k])) << c.name << " " << names[k];
        continue;
      }
      // R interpolates its profile with a spline between grid points; the
      // program finds the profile's crossing itself. They agree to 1e-4,
      // except at theta's lower end, where the profile bends most (2.3e-4).
      const double tol = k == 2 ? 5e-4 : 1e-4;
      EXPECT_NEAR(low[k], wantLow, tol * std::abs(wantLow)) << c.name << " " << names[k] << " low";
      EXPECT_NEAR(high[k], wantHigh, tol * std::abs(wantHigh)) << c.name << " " << names[k] << " high";
    }
  }
  // A profile that does not close stays blank: theta of a curve near the
  // Blackman limit reaches 1 before the cutoff.
  analysis::FitResult near = analysis::fitLightCurve(published::kNearBlackman, Model::Nrh);
  ASSERT_TRUE(near.ok());
  analysis::profileIntervals(published::kNearBlackman, {}, near);
  // Only the upper limit is asked for, as that is the side on which the bound cuts the profile
  // off.
  EXPECT_TRUE(std::isnan(near.ciHigh.theta));
}

namespace {

// Degrees of freedom of a fit: its points less the parameters it fitted.
double residualDf(const analysis::FitResult& f) {
  // With 13 points nrh leaves 13 - 4 = 9; with theta held it has fitted three and leaves 10.
  return f.n - analysis::parameterCount(f.model) + (f.status == FitStatus::ThetaAtBound ? 1 : 0);
}

// The band's half-width by a central difference of the net rate in the
// natural parameters, against the fit's covariance.
double numericHalfWidth(const analysis::FitResult& f, double par) {
  const size_t p = size_t(analysis::parameterCount(f.model));
  // The order must be that of the covariance's rows and columns: phi, beta, gamma, Rd for ye,
  // otherwise Amax, phi, theta where the model has it, and Rd last. The array holds pointers into
  // q, so the reference returned outlives it.
  const auto slot = [&](LightParams& q, size_t k) -> double& {
    if (f.model == Model::Ye) return *std::array<double*, 4>{&q.phi, &q.beta, &q.gamma, &q.rd}[k];
    if (f.model == Model::Nrh) return *std::array<double*, 4>{&q.amax, &q.phi, &q.theta, &q.rd}[k];
    return *std::array<double*, 3>{&q.amax, &q.phi, &q.rd}[k];
  };
  std::vector<double> g(p);
  for (size_t k = 0; k < p; ++k) {
    LightParams hi = f.estimate, lo = f.estimate;
    // The floor is 1e-9 here, since beta and gamma are small: beta 0.0004 moves by 1e-9, Amax 20
    // by 2e-5. A step of 1e-6 would be coarse against beta.
    const double h = 1e-6 * std::max(1e-3, std::abs(slot(hi, k)));
    slot(hi, k) += h;
    slot(lo, k) -= h;
    g[k] = (analysis::netRate(f.model, hi, par) - analysis::netRate(f.model, lo, par)) / (2 * h);
  }
  // The variance of the fitted rate, g^T C g. The terms off the diagonal matter because the
  // parameters' errors are correlated.
  double var = 0;
  for (size_t a = 0; a < p; ++a)
    for (size_t b = 0; b < p; ++b) var += g[a] * f.covariance[a * p + b] * g[b];
  // The 0.975 quantile leaves 2.5 % on either side and so gives a two-sided 95 % band.
  return gsl_cdf_tdist_Pinv(0.975, residualDf(f)) * std::sqrt(var);
}

// The covariance's diagonal is the standard errors squared; the band at PAR
// 0, where Pn = -Rd, is Rd's t interval; elsewhere it is the delta method's
// width; it widens beyond the light measured and holds the true curve.
TEST(LightFit, ConfidenceBandOfTheMeanResponse) {
  // A copy that can take ye as well; kTruths itself stays without it for the tests built on
  // asArray().
  std::vector<Truth> truths(std::begin(kTruths), std::end(kTruths));
  truths.push_back({"ye", Model::Ye, {kNaN, 0.06, kNaN, 1.5, 0.0004, 0.002}});
  for (const Truth& t : truths) {
    SCOPED_TRACE(t.name);
    const auto pts = makeCurve(t.model, t.p, testing_support::kParLevels, 2, 0.5, 7);
    const analysis::FitResult f = analysis::fitLightCurve(pts, t.model);
    ASSERT_EQ(f.status, FitStatus::Ok);
    const size_t p = size_t(analysis::parameterCount(t.model));
    ASSERT_EQ(f.covariance.size(), p * p);
    // Set out in the order of the covariance, with Rd in the last place.
    const double se[4] = {t.model == Model::Ye ? f.stdError.phi : f.stdError.amax,
                          t.model == Model::Ye ? f.stdError.beta : f.stdError.phi,
                          t.model == Model::Ye ? f.stdError.gamma : f.stdError.theta, f.stdError.rd};
    for (size_t k = 0; k < p; ++k) {
      // Rh and exp have p = 3, so their index 2 is Rd, while se[2] holds the theta they lack.
      const double want = k + 1 == p ? se[3] : se[k];
      EXPECT_NEAR(std::sqrt(f.covariance[k * p + k]), want, 1e-9 * want) << k;
    }
    const double t975 = gsl_cdf_tdist_Pinv(0.975, residualDf(f));
    // Without light the other parameters have no influence on the rate, so the band rests on Rd's
    // error alone.
    const analysis::BandPoint dark = analysis::confidenceBand(f, 0);
    EXPECT_NEAR(dark.fit, -f.estimate.rd, 1e-12);
    EXPECT_NEAR(dark.high - dark.fit, t975 * f.stdError.rd, 1e-9 * f.stdError.rd);
    EXPECT_NEAR(dark.fit - dark.low, t975 * f.stdError.rd, 1e-9 * f.stdError.rd);
    // A wider level, a wider band: the t quantile, nothing else.
    const analysis::BandPoint wide = analysis::confidenceBand(f, 0, 0.99);
    // A 99 % band leaves 0.5 % on either side, hence the 0.995 quantile.
    EXPECT_NEAR(wide.high - wide.fit, gsl_cdf_tdist_Pinv(0.995, residualDf(f)) * f.stdError.rd, 1e-9);

    double last = 0;
    for (double par : {25.0, 150.0, 500.0, 1000.0, 2000.0, 3000.0, 4000.0}) {
      const analysis::BandPoint b = analysis::confidenceBand(f, par);
      EXPECT_DOUBLE_EQ(b.fit, analysis::netRate(t.model, f.estimate, par)) << par;
      const double half = b.high - b.fit;
      EXPECT_NEAR(b.fit - b.low, half, 1e-9 * half) << par;
      EXPECT_NEAR(half, numericHalfWidth(f, par), 1e-5 * half) << par;
      // Within the light measured the width may rise and fall, so it is compared from 3000 on,
      // first with the width at 2000.
      if (par > 2000) {
        EXPECT_GT(half, last) << par << ": wider away from the light measured";
      }
      last = half;
    }
  }
}

// Over many noisy curves the 95 % band holds the true curve at about 95 %
// of the lights (with the normal quantile for t's, at 9 degrees of freedom,
// less often).
TEST(LightFit, ConfidenceBandHoldsTheTrueCurve) {
  // Sixty seeds at 13 lights give at most 780 checks for each model.
  for (const Truth& t : kTruths) {
    SCOPED_TRACE(t.name);
    int inside = 0, total = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
      const auto pts = makeCurve(t.model, t.p, testing_support::kParLevels, 1, 0.6, seed);
      const analysis::FitResult f = analysis::fitLightCurve(pts, t.model);
      if (!f.hasNumbers()) continue;
      for (double par : testing_support::kParLevels) {
        const analysis::BandPoint b = analysis::confidenceBand(f, par);
        const double truth = analysis::netRate(t.model, t.p, par);
        // The comparison adds 1 when the truth lies within the limits and 0 otherwise.
        inside += b.low <= truth && truth <= b.high;
        ++total;
      }
    }
    // More than 500 checks need at least 39 fits with numbers, so the share below cannot rest on a
    // handful of curves.
    ASSERT_GT(total, 500);
    // The range around 0.95 is wide because the 13 lights of one curve share one fit: they tend to
    // be hit or missed together and count for less than 13 separate draws.
    EXPECT_GT(double(inside) / total, 0.88);
    EXPECT_LT(double(inside) / total, 0.99);
  }
}

TEST(LightFit, ConfidenceBandWithoutNumbersOrCovariance) {
  analysis::FitResult none;
  // The other fields keep their initial values, so the band has neither estimates nor a covariance
  // to work from.
  none.status = FitStatus::TooFewPoints;
  const analysis::BandPoint b = analysis::confidenceBand(none, 500);
  EXPECT_TRUE(std::isnan(b.fit) && std::isnan(b.low) && std::isnan(b.high));
  analysis::FitResult f = analysis::fitLightCurve(
      makeCurve(Model::Rh, {25, 0.06, kNaN, 1.2}, testing_support::kParLevels, 1, 0.3), Model::Rh);
  ASSERT_TRUE(f.ok());
  // The estimates alone still give the curve, but the limits have to turn to NaN and not shrink
  // onto it.
  f.covariance.clear();
  const analysis::BandPoint c = analysis::confidenceBand(f, 500);
  EXPECT_TRUE(std::isfinite(c.fit));
  EXPECT_TRUE(std::isnan(c.low) && std::isnan(c.high));
}

// Theta held at its bound: its row and column are zero, and the band counts
// one parameter fewer.
TEST(LightFit, ConfidenceBandWithThetaHeld) {
  // A rectangular hyperbola's curve: nrh's theta held at 0.001.
  const auto pts = makeCurve(Model::Rh, {25, 0.06, kNaN, 1.2}, testing_support::kParLevels, 2, 0.05, 3);
  const analysis::FitResult f = analysis::fitLightCurve(pts, Model::Nrh);
  ASSERT_EQ(f.status, FitStatus::ThetaAtBound);
  // The matrix keeps nrh's full 4 by 4 shape although three parameters were fitted, so the index
  // of a parameter does not depend on the status.
  ASSERT_EQ(f.covariance.size(), 16u);
  for (size_t k = 0; k < 4; ++k) {
    // Theta has index 2, so its row is the entries 8 to 11 and its column the entries 2, 6, 10 and
    // 14.
    EXPECT_EQ(f.covariance[2 * 4 + k], 0) << k;
    EXPECT_EQ(f.covariance[k * 4 + 2], 0) << k;
  }
  const analysis::BandPoint dark = analysis::confidenceBand(f, 0);
  // Three parameters were fitted to the 26 points, which leaves 23 degrees of freedom and not 22.
  EXPECT_NEAR(dark.high - dark.fit, gsl_cdf_tdist_Pinv(0.975, f.n - 3) * f.stdError.rd, 1e-9 * f.stdError.rd);
  const analysis::BandPoint mid = analysis::confidenceBand(f, 700);
  // The helper differentiates by theta as well, but the zero row and column cancel that share.
  EXPECT_NEAR(mid.high - mid.fit, numericHalfWidth(f, 700), 1e-5 * (mid.high - mid.fit));
}

}  // namespace
