// Whether the open-path readings have settled: slope and scatter of sample
// CO2, the CO2 difference and sample RH over the last 30 s, against limits.
#pragma once

#include "online/live_frame.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>

namespace online {

inline constexpr double kStabilityWindowSeconds = 30;
// A window is judged once its readings cover this much of it.
inline constexpr double kStabilityMinSpanSeconds = 25;

struct SeriesStats {
  bool enough = false;        // at least three readings over kStabilityMinSpanSeconds
  double slopePerMinute = 0;  // least squares
  double sd = 0;              // sample standard deviation
};

// points are (seconds, value) in time order.
SeriesStats seriesStats(std::span<const std::pair<double, double>> points);

enum class Quantity : uint8_t { SampleCO2, CO2Difference, SampleRH, Count };
inline constexpr int kQuantityCount = int(Quantity::Count);

struct StabilityLimit {
  double slopePerMinute;  // |slope| at most this
  double sd;              // standard deviation at most this
};

// Defaults for sample CO2 (ppm), the CO2 difference (ppm) and sample RH (%).
struct StabilityLimits {
  std::array<StabilityLimit, kQuantityCount> of{{{1.0, 0.5}, {0.5, 0.3}, {1.0, 0.5}}};
};

struct Verdict {
  SeriesStats stats;
  bool stable = false;  // judged and within both limits
};

bool withinLimit(const SeriesStats& stats, const StabilityLimit& limit);

// Follows the frames; only the open-path gas stage is judged, any other
// stage or a new session starts the window afresh.
class StabilityWatch {
 public:
  void add(const LiveFrame& frame);
  // True while the last frame was of the open-path gas stage.
  bool judging() const { return judging_; }
  Verdict verdict(Quantity q, const StabilityLimits& limits) const;

 private:
  std::array<std::deque<std::pair<double, double>>, kQuantityCount> series_;
  bool judging_ = false;
  uint32_t session_ = 0;
};

}  // namespace online
