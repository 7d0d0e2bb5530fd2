// The stability verdict as a value: how each watched quantity of the
// open-path gas stage moved over the last minute, and whether all settled.
#pragma once

#include <array>
#include <cstdint>

namespace online {

struct SeriesStats {
  bool enough = false;        // at least three readings over kStabilityMinSpanSeconds
  double slopePerMinute = 0;  // least squares
  double sd = 0;              // sample standard deviation
  double range = 0;           // highest reading minus lowest
};

enum class Quantity : uint8_t { SampleCO2, CO2Difference, SampleRH, Count };
inline constexpr int kQuantityCount = int(Quantity::Count);

struct Verdict {
  SeriesStats stats;
  bool stable = false;  // judged and within its limits
};

// Every watched quantity at one frame.
struct StageVerdict {
  bool stable = false;     // every quantity judged and stable
  double heldSeconds = 0;  // how long the verdict has been what it is, within the stage
  std::array<Verdict, kQuantityCount> of{};
};

}  // namespace online
