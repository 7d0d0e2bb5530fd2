// The light-response models of net photosynthesis against PAR, their names,
// and the light levels derived from a fitted curve (LCP, LSP, Ik, Pnmax, Isat).
#pragma once

#include <limits>
#include <optional>
#include <string_view>

namespace analysis {

enum class Model {
  Nrh,  // non-rectangular hyperbola: Amax, phi, theta, Rd
  Rh,   // rectangular hyperbola: Amax, phi, Rd
  Exp,  // exponential: Amax, phi, Rd
  Ye,   // Ye (2007): alpha (held in phi), beta, gamma, Rd
};
inline constexpr Model kAllModels[] = {Model::Nrh, Model::Rh, Model::Exp, Model::Ye};

// Natural parameters: Amax the gross light-saturated rate (umol/m2/s), phi the
// apparent quantum yield (Ye's alpha), theta the curvature (nrh only), Rd dark
// respiration, beta and gamma Ye's decline and saturation terms (m2 s/umol).
struct LightParams {
  double amax = 0;
  double phi = 0;
  double theta = 0;
  double rd = 0;
  double beta = std::numeric_limits<double>::quiet_NaN();
  double gamma = std::numeric_limits<double>::quiet_NaN();
};

// "nrh", "rh", "exp", "ye"; parseModel takes exactly these.
const char* modelName(Model m);
std::optional<Model> parseModel(std::string_view text);

// Number of fitted parameters: 4 for nrh and ye, 3 for rh and exp.
int parameterCount(Model m);

// Gross rate at PAR i (the curve without Rd) and the net rate Pn.
double grossRate(Model m, const LightParams& p, double par);
inline double netRate(Model m, const LightParams& p, double par) { return grossRate(m, p, par) - p.rd; }

// The PAR at which the gross rate reaches g; none unless 0 < g < Amax. For ye
// the lower of the two lights, none past its peak.
std::optional<double> parAtGross(Model m, const LightParams& p, double g);

// Light compensation point (gross rate = Rd), light saturation point (net
// rate at 90 % of its plateau Amax - Rd; none for ye) and Ik = Amax/phi
// (none for ye).
std::optional<double> lightCompensationPoint(Model m, const LightParams& p);
std::optional<double> lightSaturationPoint(Model m, const LightParams& p);
double saturationOnset(const LightParams& p);
std::optional<double> saturationOnset(Model m, const LightParams& p);

// The net maximum: the plateau Amax - Rd of the hyperbolas and the
// exponential, the peak of ye (none unless beta > 0 and gamma >= 0).
std::optional<double> netMaximum(Model m, const LightParams& p);
// The light of ye's peak (Isat); none for the others, which have no peak.
std::optional<double> peakLight(Model m, const LightParams& p);

}  // namespace analysis
