// The light-response models of net photosynthesis against PAR, their names,
// and the light levels derived from a fitted curve (LCP, LSP, Ik).
#pragma once

#include <optional>
#include <string_view>

namespace analysis {

enum class Model {
  Nrh,  // non-rectangular hyperbola: Amax, phi, theta, Rd
  Rh,   // rectangular hyperbola: Amax, phi, Rd
  Exp,  // exponential: Amax, phi, Rd
};

// Natural parameters: Amax the gross light-saturated rate (umol/m2/s), phi the
// apparent quantum yield, theta the curvature (nrh only), Rd dark respiration.
struct LightParams {
  double amax = 0;
  double phi = 0;
  double theta = 0;
  double rd = 0;
};

// "nrh", "rh", "exp"; parseModel takes exactly these.
const char* modelName(Model m);
std::optional<Model> parseModel(std::string_view text);

// Number of fitted parameters: 4 for nrh, 3 for rh and exp.
int parameterCount(Model m);

// Gross rate at PAR i (the curve without Rd) and the net rate Pn.
double grossRate(Model m, const LightParams& p, double par);
inline double netRate(Model m, const LightParams& p, double par) { return grossRate(m, p, par) - p.rd; }

// The PAR at which the gross rate reaches g; none unless 0 < g < Amax.
std::optional<double> parAtGross(Model m, const LightParams& p, double g);

// Light compensation point (gross rate = Rd), light saturation point (net
// rate at 90 % of its plateau Amax - Rd) and Ik = Amax/phi.
std::optional<double> lightCompensationPoint(Model m, const LightParams& p);
std::optional<double> lightSaturationPoint(Model m, const LightParams& p);
double saturationOnset(const LightParams& p);

}  // namespace analysis
