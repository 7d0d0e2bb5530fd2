#include "online/stability.h"

#include <cmath>
#include <vector>

namespace online {

SeriesStats seriesStats(std::span<const std::pair<double, double>> points) {
  SeriesStats s;
  const size_t n = points.size();
  if (n < 3 || points.back().first - points.front().first < kStabilityMinSpanSeconds) return s;
  // Centred sums keep the precision for long sessions (large times).
  double mt = 0, mv = 0;
  for (const auto& [t, v] : points) {
    mt += t;
    mv += v;
  }
  mt /= double(n);
  mv /= double(n);
  double stt = 0, stv = 0, svv = 0;
  for (const auto& [t, v] : points) {
    stt += (t - mt) * (t - mt);
    stv += (t - mt) * (v - mv);
    svv += (v - mv) * (v - mv);
  }
  s.enough = true;
  s.slopePerMinute = stv / stt * 60.0;
  s.sd = std::sqrt(svv / double(n - 1));
  return s;
}

bool withinLimit(const SeriesStats& stats, const StabilityLimit& limit) {
  return stats.enough && std::abs(stats.slopePerMinute) <= limit.slopePerMinute && stats.sd <= limit.sd;
}

void StabilityWatch::add(const LiveFrame& frame) {
  if (frame.session != session_ || frame.stage() != StageOpenGas) {
    for (auto& s : series_) s.clear();
    session_ = frame.session;
  }
  judging_ = frame.stage() == StageOpenGas;
  if (!judging_) return;
  const auto co2a = frame.value(Field::CO2A);
  const auto co2b = frame.value(Field::CO2B);
  const auto rhb = frame.value(Field::RHB);
  const double t = frame.seconds;
  if (co2b) series_[size_t(Quantity::SampleCO2)].emplace_back(t, *co2b);
  if (co2a && co2b) series_[size_t(Quantity::CO2Difference)].emplace_back(t, *co2a - *co2b);
  if (rhb) series_[size_t(Quantity::SampleRH)].emplace_back(t, *rhb);
  for (auto& s : series_)
    while (!s.empty() && s.front().first < t - kStabilityWindowSeconds) s.pop_front();
}

Verdict StabilityWatch::verdict(Quantity q, const StabilityLimits& limits) const {
  const auto& d = series_[size_t(q)];
  const std::vector<std::pair<double, double>> points(d.begin(), d.end());
  Verdict v;
  v.stats = seriesStats(points);
  v.stable = withinLimit(v.stats, limits.of[size_t(q)]);
  return v;
}

}  // namespace online
