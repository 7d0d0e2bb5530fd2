// Whether the open-path readings have settled: slope and scatter of sample
// CO2, the CO2 difference and sample RH over the last minute, against limits
// that allow for the readings' resolution.
#pragma once

#include "online/live_frame.h"
#include "online/verdict.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>

namespace online {

// Whole-ppm readings need a minute to tell a drift of 1 ppm/min from the
// last digit flipping.
inline constexpr double kStabilityWindowSeconds = 60;
// A window is judged once its readings cover this much of it.
inline constexpr double kStabilityMinSpanSeconds = 50;

// The step of each quantity's readings: whole ppm for CO2, 0.1 % for RH.
inline constexpr std::array<double, kQuantityCount> kResolution = {1.0, 1.0, 0.1};

// points are (seconds, value) in time order.
SeriesStats seriesStats(std::span<const std::pair<double, double>> points);

struct StabilityLimit {
  double slopePerMinute;  // |slope| at most this
  double sd;              // standard deviation at most this
  bool operator==(const StabilityLimit&) const = default;
};

// Defaults for sample CO2 (ppm), the CO2 difference (ppm) and sample RH (%).
struct StabilityLimits {
  std::array<StabilityLimit, kQuantityCount> of{{{0.7, 0.5}, {0.7, 0.7}, {1.0, 0.5}}};
  bool operator==(const StabilityLimits&) const = default;
};

// No limit goes higher: the window's boxes and the kept settings agree.
inline constexpr double kMaxStabilityLimit = 1000;

// Within the slope limit, and within the scatter limit or within one step of
// the reading: a steady level between two readings flips between them.
bool withinLimit(const SeriesStats& stats, const StabilityLimit& limit, double resolution);

// Follows the frames; only the open-path gas stage is judged, any other
// stage or a new session starts the window afresh.
class StabilityWatch {
 public:
  void add(const LiveFrame& frame);
  // True while the last frame was of the open-path gas stage.
  bool judging() const { return judging_; }
  uint32_t session() const { return session_; }
  // The verdict at the last frame (all unstable, held 0, when not judging).
  const StageVerdict& current() const { return current_; }
  Verdict verdict(Quantity q) const { return current_.of[size_t(q)]; }

  const StabilityLimits& limits() const { return limits_; }
  // Judges the window again; a verdict that changes holds from the last frame.
  void setLimits(const StabilityLimits& limits);

 private:
  void judge();

  std::array<std::deque<std::pair<double, double>>, kQuantityCount> series_;
  StabilityLimits limits_;
  StageVerdict current_;
  double since_ = 0;  // when the current verdict began
  double last_ = 0;   // the last frame's time
  bool judging_ = false;
  uint32_t session_ = 0;
};

}  // namespace online
