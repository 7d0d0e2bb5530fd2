#include "analysis/light_model.h"

#include <cmath>

namespace analysis {

const char* modelName(Model m) {
  switch (m) {
    case Model::Nrh: return "nrh";
    case Model::Rh: return "rh";
    case Model::Exp: return "exp";
  }
  return "";
}

std::optional<Model> parseModel(std::string_view text) {
  for (Model m : {Model::Nrh, Model::Rh, Model::Exp})
    if (text == modelName(m)) return m;
  return std::nullopt;
}

int parameterCount(Model m) { return m == Model::Nrh ? 4 : 3; }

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
    case Model::Exp: return -p.amax * std::expm1(-a / p.amax);
  }
  return 0;
}

std::optional<double> parAtGross(Model m, const LightParams& p, double g) {
  if (!(g > 0 && g < p.amax)) return std::nullopt;
  switch (m) {
    case Model::Nrh: return g * (p.theta * g - p.amax) / (p.phi * (g - p.amax));
    case Model::Rh: return g * p.amax / (p.phi * (p.amax - g));
    case Model::Exp: return -(p.amax / p.phi) * std::log1p(-g / p.amax);
  }
  return std::nullopt;
}

std::optional<double> lightCompensationPoint(Model m, const LightParams& p) { return parAtGross(m, p, p.rd); }

std::optional<double> lightSaturationPoint(Model m, const LightParams& p) {
  return parAtGross(m, p, 0.9 * p.amax + 0.1 * p.rd);
}

double saturationOnset(const LightParams& p) { return p.amax / p.phi; }

}  // namespace analysis
