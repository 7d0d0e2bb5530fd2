/*
 * Feeds each open-path gas frame into three sliding series, then judges them together. add resets
 * or trims the series; judge copies each into a flat array for seriesStats and puts the result
 * through withinLimit, and the stage is stable when all three are. since_ and last_ carry the time
 * of the last change from frame to frame.
 */
#include "online/stability.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace online {

SeriesStats seriesStats(std::span<const std::pair<double, double>> points) {
  SeriesStats s;
  const size_t n = points.size();
  // Three points spanning 50 s also make stt positive and n - 1 at least 2, so the divisions below
  // hold.
  if (n < 3 || points.back().first - points.front().first < kStabilityMinSpanSeconds) return s;
  // Centred sums keep the precision for long sessions (large times).
  double mt = 0, mv = 0;
  double lo = points.front().second, hi = lo;
  for (const auto& [t, v] : points) {
    mt += t;
    mv += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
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
  s.range = hi - lo;
  return s;
}

bool withinLimit(const SeriesStats& stats, const StabilityLimit& limit, double resolution) {
  // Readings are whole steps apart (RH read as a float only nearly so): short
  // of two steps is at most one.
  const bool oneStep = stats.range < resolution * 1.5;
  // For RH the step allowance is 0.15: readings flipping between 60.0 and 60.1 pass whatever the
  // sd limit, 60.0 to 60.2 must meet it. The slope limit applies either way.
  return stats.enough && std::abs(stats.slopePerMinute) <= limit.slopePerMinute && (stats.sd <= limit.sd || oneStep);
}

void StabilityWatch::add(const LiveFrame& frame) {
  const bool gas = frame.stage() == StageOpenGas;
  const double t = frame.seconds;
  last_ = t;
  // Another stage, or a new session in the same one: the window starts afresh.
  if (frame.session != session_ || !gas || !judging_) {
    for (auto& s : series_) s.clear();
    session_ = frame.session;
    current_ = StageVerdict();
    since_ = t;
  }
  // Updated after the reset test, which needs the previous frame's value to notice entry into the
  // stage.
  judging_ = gas;
  if (!judging_) return;
  const auto co2a = frame.value(Field::CO2A);
  const auto co2b = frame.value(Field::CO2B);
  const auto rhb = frame.value(Field::RHB);
  if (co2b) series_[size_t(Quantity::SampleCO2)].emplace_back(t, *co2b);
  if (co2a && co2b) series_[size_t(Quantity::CO2Difference)].emplace_back(t, *co2a - *co2b);
  if (rhb) series_[size_t(Quantity::SampleRH)].emplace_back(t, *rhb);
  for (auto& s : series_)
    while (!s.empty() && s.front().first < t - kStabilityWindowSeconds) s.pop_front();
  judge();
}

void StabilityWatch::setLimits(const StabilityLimits& limits) {
  limits_ = limits;
  // last_ stays put here, so a verdict flipped by new limits has been held 0 s.
  if (judging_) judge();
}

void StabilityWatch::judge() {
  const bool was = current_.stable;
  StageVerdict v;
  v.stable = true;
  std::vector<std::pair<double, double>> points;
  for (int q = 0; q < kQuantityCount; ++q) {
    const auto& d = series_[size_t(q)];
    points.assign(d.begin(), d.end());
    Verdict& each = v.of[size_t(q)];
    each.stats = seriesStats(points);
    each.stable = withinLimit(each.stats, limits_.of[size_t(q)], kResolution[size_t(q)]);
    v.stable = v.stable && each.stable;
  }
  // Only a change of the overall verdict moves since_: stable from 62 s on, the frame at 70 s
  // reports 8 s held.
  if (v.stable != was) since_ = last_;
  v.heldSeconds = last_ - since_;
  current_ = v;
}

}  // namespace online
