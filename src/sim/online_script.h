// The live run of the simulated instrument in online work: which stage it is
// in and what it measures, as a function of the seconds since the start
// command. One run is a warm-up, the analyser calibration, an open-path and a
// closed-path measurement of a C3 leaf; then the run starts again with the
// next light level and the next file numbers.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class OnlineScript {
 public:
  // Where each part of a run begins, in seconds from the start of the run.
  static constexpr double kWarmUp = 0;            // stage 2, timer counting
  static constexpr double kCalibration = 20;      // stage 10, timer 0: instructions
  static constexpr double kCalibrationRead = 28;  // stage 10, zero then span readings
  static constexpr double kOpenSetUp = 48;        // stage 4
  static constexpr double kOpenGas = 53;          // stage 5
  static constexpr double kOpenResults = 143;     // stage 6; the gases settle within the stage
  static constexpr double kClosedSetUp = 151;     // stage 7
  static constexpr double kClosedGas = 156;       // stage 8, measurement timer counting
  static constexpr double kClosedResults = 187;   // stage 9
  static constexpr double kRunSeconds = 195;

  // The 64-byte live status frame at t seconds after the start command. The
  // instrument measures once a second: frames within one second are equal.
  std::array<uint8_t, 64> frameAt(double t) const;
};

}  // namespace sim
