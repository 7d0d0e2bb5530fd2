// The three models and the light levels derived from them, against hand values.
#include "analysis/light_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using analysis::LightParams;
using analysis::Model;

// Checks the three light-response models and the light levels derived from them against closed
// forms worked out by hand. Rates come first; the compensation and saturation points are then
// compared with their formulas and put back into netRate, so an inverse that disagrees with its
// model fails. NaN has two roles in the tables: as theta it stands for a parameter the model does
// not have, and as an expected light level it asks for an empty result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LightModel, RatesAtHandPoints) {
  // The values are Amax, phi, theta and Rd, in that order. The expected rates are net, so Rd = 1
  // is taken off each gross rate.
  const LightParams p{20, 0.05, 0.7, 1};
  const struct {
    Model model;
    double par, pn;
  } cases[] = {
      {Model::Nrh, 0, -1},
      // s = 30, sqrt(900 - 4 * 0.7 * 10 * 20) = sqrt(340)
      {Model::Nrh, 200, (30 - std::sqrt(340.0)) / 1.4 - 1},
      {Model::Rh, 400, 10.0 - 1},  // 20 * 20 / 40
      {Model::Exp, 400, 20 * (1 - std::exp(-1.0)) - 1},
      {Model::Exp, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(analysis::netRate(c.model, p, c.par), c.pn, 1e-12) << analysis::modelName(c.model) << " " << c.par;
  // theta 0 is the rectangular hyperbola, theta 1 the two straight lines.
  EXPECT_NEAR(analysis::grossRate(Model::Nrh, {20, 0.05, 0, 0}, 400), 10, 1e-12);
  // With theta 1 the root becomes |phi * PAR - Amax|, which leaves the smaller of the two: 0.05 *
  // 200 = 10 here, and 0.05 * 800 = 40 held at 20 below.
  EXPECT_NEAR(analysis::grossRate(Model::Nrh, {20, 0.05, 1, 0}, 200), 10, 1e-12);
  EXPECT_NEAR(analysis::grossRate(Model::Nrh, {20, 0.05, 1, 0}, 800), 20, 1e-12);
}

TEST(LightModel, CompensationSaturationAndIk) {
  // Amax 20, phi 0.05, Rd 1: LCP from P = 1, LSP from P = 0.9 * 20 + 0.1 = 18.1.
  const struct {
    const char* name;
    Model model;
    LightParams p;
    double lcp, lsp, ik;
  } cases[] = {
      {"nrh",
       Model::Nrh,
       {20, 0.05, 0.7, 1},
       (1 * (0.7 - 20)) / (0.05 * (1 - 20)),
       18.1 * (0.7 * 18.1 - 20) / (0.05 * (18.1 - 20)),
       400},
      {"rh", Model::Rh, {20, 0.05, kNaN, 1}, 20 / (0.05 * 19), 18.1 * 20 / (0.05 * 1.9), 400},
      {"exp", Model::Exp, {20, 0.05, kNaN, 1}, -400 * std::log(0.95), -400 * std::log(0.095), 400},
      {"exp, other values",
       Model::Exp,
       {30, 0.06, kNaN, 2},
       -500 * std::log(1 - 2 / 30.0),
       -500 * std::log(1 - 27.2 / 30),
       500},
      // No respiration measured: no compensation point, the LSP still exists.
      {"rh, Rd 0", Model::Rh, {20, 0.05, kNaN, 0}, kNaN, 18 * 20 / (0.05 * 2), 400},
      {"nrh, Rd negative",
       Model::Nrh,
       {20, 0.05, 0.7, -0.5},
       kNaN,
       17.95 * (0.7 * 17.95 - 20) / (0.05 * (17.95 - 20)),
       400},
      // Respiration beyond the plateau: the net rate never rises above zero.
      {"nrh, Rd = Amax", Model::Nrh, {20, 0.05, 0.7, 20}, kNaN, kNaN, 400},
      {"exp, Rd > Amax", Model::Exp, {20, 0.05, kNaN, 25}, kNaN, kNaN, 400},
  };
  // The tolerance is relative to want, so a finite want has to be positive, as those in the table
  // are.
  auto same = [](std::optional<double> got, double want) {
    return std::isnan(want) ? !got.has_value() : got.has_value() && std::abs(*got - want) <= 1e-9 * want;
  };
  for (const auto& c : cases) {
    const auto lcp = analysis::lightCompensationPoint(c.model, c.p);
    const auto lsp = analysis::lightSaturationPoint(c.model, c.p);
    EXPECT_TRUE(same(lcp, c.lcp)) << c.name << " LCP " << lcp.value_or(-1) << " want " << c.lcp;
    EXPECT_TRUE(same(lsp, c.lsp)) << c.name << " LSP " << lsp.value_or(-1) << " want " << c.lsp;
    // Amax / phi, whatever theta and Rd are: 30 / 0.06 = 500.
    EXPECT_DOUBLE_EQ(analysis::saturationOnset(c.p), c.ik) << c.name;
    // At the derived light levels the model gives what they stand for.
    if (lcp) {
      EXPECT_NEAR(analysis::netRate(c.model, c.p, *lcp), 0, 1e-9) << c.name;
    }
    if (lsp) {
      // For Amax 20 and Rd 1 this is 17.1 net, the gross 18.1 less respiration.
      EXPECT_NEAR(analysis::netRate(c.model, c.p, *lsp), 0.9 * (c.p.amax - c.p.rd), 1e-9) << c.name;
    }
  }
}

TEST(LightModel, TheRectangularHyperbolasLspLiesAtNineIk) {
  const LightParams p{20, 0.05, kNaN, 0};
  // Without respiration P = 0.9 * 20 = 18, so the LSP is 18 * 20 / (0.05 * 2) = 3600 against an Ik
  // of 400.
  EXPECT_NEAR(*analysis::lightSaturationPoint(Model::Rh, p) / analysis::saturationOnset(p), 9, 1e-12);
}

TEST(LightModel, NamesReadBack) {
  for (Model m : {Model::Nrh, Model::Rh, Model::Exp}) EXPECT_EQ(analysis::parseModel(analysis::modelName(m)), m);
  // Spelled out because the round trip would still pass if both functions changed a name together.
  EXPECT_EQ(analysis::parseModel("nrh"), Model::Nrh);
  EXPECT_EQ(analysis::parseModel("exp"), Model::Exp);
  // Names match exactly: capitals, a trailing space or a shortened name are refused.
  for (const char* bad : {"", "NRH", "rh ", "hyperbola", "ex"}) EXPECT_FALSE(analysis::parseModel(bad)) << bad;
  EXPECT_EQ(analysis::parameterCount(Model::Nrh), 4);
  EXPECT_EQ(analysis::parameterCount(Model::Rh), 3);
  EXPECT_EQ(analysis::parameterCount(Model::Exp), 3);
}

}  // namespace
