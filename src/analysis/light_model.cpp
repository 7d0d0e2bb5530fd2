/*
 * Computes light-response curves, inverts them and derives the light levels of a fit. grossRate
 * and parAtGross are inverses on the rising curve: the compensation and saturation points are
 * parAtGross at a chosen gross rate, and ye's peak from peakLight bounds the inversion and gives
 * its net maximum. A level the curve does not have comes back as nullopt.
 */
#include "analysis/light_model.h"

#include <cmath>

namespace analysis {

const char* modelName(Model m) {
  switch (m) {
    case Model::Nrh: return "nrh";
    case Model::Rh: return "rh";
    case Model::Exp: return "exp";
    case Model::Ye: return "ye";
  }
  return "";
}

std::optional<Model> parseModel(std::string_view text) {
  for (Model m : kAllModels)
    if (text == modelName(m)) return m;
  return std::nullopt;
}

int parameterCount(Model m) { return m == Model::Nrh || m == Model::Ye ? 4 : 3; }

double grossRate(Model m, const LightParams& p, double par) {
  const double a = p.phi * par;
  switch (m) {
    case Model::Nrh: {
      // (s - r) / (2 theta) rewritten as 2 a Amax / (s + r): no cancellation
      // for a small theta, the same value otherwise.
      const double s = a + p.amax;
      const double r = std::sqrt(s * s - 4 * p.theta * a * p.amax);
      return 2 * a * p.amax / (s + r);
    }
    case Model::Rh: return a * p.amax / (a + p.amax);
    // expm1 keeps the digits that 1 - exp(-x) loses when a is small against Amax, in dim light.
    case Model::Exp: return -p.amax * std::expm1(-a / p.amax);
    case Model::Ye: return a * (1 - p.beta * par) / (1 + p.gamma * par);
  }
  return 0;
}

std::optional<double> peakLight(Model m, const LightParams& p) {
  if (m != Model::Ye || !(p.beta > 0) || !(p.gamma >= 0)) return std::nullopt;
  // d gross / dI = 0: beta gamma I^2 + 2 beta I - 1 = 0.
  if (p.gamma == 0) return 1 / (2 * p.beta);
  // With beta 0.0001 and gamma 0.0003 the root is 2, so the peak lies at 1 / 0.0003, about 3333.
  // As gamma nears 0 this tends to the 1 / (2 beta) above, where the division would fail.
  return (std::sqrt((p.beta + p.gamma) / p.beta) - 1) / p.gamma;
}

std::optional<double> parAtGross(Model m, const LightParams& p, double g) {
  if (m == Model::Ye) {
    // alpha beta I^2 - (alpha - g gamma) I + g = 0, the lower root in the
    // form without cancellation.
    const double b = p.phi - g * p.gamma;
    const double disc = b * b - 4 * p.phi * p.beta * g;
    // Written as negated comparisons so that a NaN parameter also ends in nullopt.
    if (!(g > 0) || !(b > 0) || !(disc >= 0)) return std::nullopt;
    const double i = 2 * g / (b + std::sqrt(disc));
    const auto peak = peakLight(m, p);
    if (peak && i > *peak) return std::nullopt;
    return i;
  }
  if (!(g > 0 && g < p.amax)) return std::nullopt;
  switch (m) {
    // With Amax 20, phi 0.05, theta 0 and g 10 this gives -200 / -0.5 = 400, the same as rh, which
    // is nrh at theta 0.
    case Model::Nrh: return g * (p.theta * g - p.amax) / (p.phi * (g - p.amax));
    case Model::Rh: return g * p.amax / (p.phi * (p.amax - g));
    case Model::Exp: return -(p.amax / p.phi) * std::log1p(-g / p.amax);
    case Model::Ye: break;
  }
  return std::nullopt;
}

std::optional<double> lightCompensationPoint(Model m, const LightParams& p) { return parAtGross(m, p, p.rd); }

std::optional<double> lightSaturationPoint(Model m, const LightParams& p) {
  if (m == Model::Ye) return std::nullopt;
  // Net 0.9 (Amax - Rd) plus Rd gives this gross rate: Amax 20 and Rd 2 give 18.2 gross, 16.2 net.
  return parAtGross(m, p, 0.9 * p.amax + 0.1 * p.rd);
}

double saturationOnset(const LightParams& p) { return p.amax / p.phi; }

std::optional<double> saturationOnset(Model m, const LightParams& p) {
  if (m == Model::Ye) return std::nullopt;
  return saturationOnset(p);
}

std::optional<double> netMaximum(Model m, const LightParams& p) {
  if (m != Model::Ye) return p.amax - p.rd;
  const auto peak = peakLight(m, p);
  if (!peak) return std::nullopt;
  return netRate(m, p, *peak);
}

}  // namespace analysis
