// Light-response curves generated from known parameters, for the fit tests.
#pragma once

#include "analysis/light_fit.h"

#include <random>
#include <vector>

namespace testing_support {

inline const std::vector<double> kParLevels{0, 25, 50, 100, 150, 200, 300, 500, 800, 1000, 1200, 1500, 2000};

// repeats points at each PAR level, Pn from the model plus normal noise of sd.
inline std::vector<analysis::LightPoint> makeCurve(analysis::Model m, const analysis::LightParams& p,
                                                   const std::vector<double>& levels = kParLevels, int repeats = 1,
                                                   double sd = 0, unsigned seed = 12) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, sd > 0 ? sd : 1);
  std::vector<analysis::LightPoint> pts;
  for (int r = 0; r < repeats; ++r)
    for (double par : levels) pts.push_back({par, analysis::netRate(m, p, par) + (sd > 0 ? noise(rng) : 0)});
  return pts;
}

}  // namespace testing_support
