// The live run of the simulated instrument in online work: which stage it is
// in and what it measures, as a function of the seconds since the start
// command.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class OnlineScript {
 public:
  // The 64-byte live status frame at t seconds after the start command.
  std::array<uint8_t, 64> frameAt(double t) const;
};

}  // namespace sim
