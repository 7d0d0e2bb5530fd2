// A live status frame as a typed value: when it came, its stage and the
// fields that stage carries, scaled as the online page shows them.
#pragma once

#include "online/live_status_frame.h"
#include "online/verdict.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace online {

// The readings a frame can carry, in the order the session log's CSV lists them.
enum class Field : uint8_t {
  Timer,     // s
  Flow,      // L/min, open path
  Volume,    // L, closed path
  LeafArea,  // cm2
  Pressure,  // bar
  PAR,       // umol/(m2s)
  AirTemp,   // degC
  LeafTemp,  // degC
  CO2A,      // ppm: reference (open), start gas (closed), raw signal (calibration)
  CO2B,      // ppm: sample (open), end gas (closed), CO2 (calibration)
  RHA,       // %
  RHB,       // %
  Pn,        // umol/(m2s)
  Tr,        // mmol/(m2s)
  Gs,        // mmol/(m2s)
  Ci,        // ppm
  Count
};
inline constexpr int kFieldCount = int(Field::Count);

struct LiveFrame {
  double seconds = 0;    // since online work was switched on, by the 500 ms poll
  uint32_t session = 0;  // counts switch-ons; a new number starts a new session
  QString fileName;      // as the page shows it: set-up name, or name and number
  QDateTime clock;       // the computer's clock when the frame came
  // Open-path gas frames: the stability verdict at this frame. Results frames
  // of the open path: the verdict of the gas stage just before, frozen when
  // the result came. The closed path's gases change by design: not judged.
  std::optional<StageVerdict> stability;
  std::array<uint8_t, 64> payload{};

  LiveStatusFrame raw() const { return LiveStatusFrame(payload.data()); }
  uint16_t stage() const { return raw().WorkStage(); }
  // The field's value as the page shows it, or nothing when the stage does not carry it.
  std::optional<double> value(Field f) const;
  bool carries(Field f) const { return value(f).has_value(); }
};

bool isOpenPathStage(uint16_t stage);
bool isGasStage(uint16_t stage);
bool isResultsStage(uint16_t stage);
// The stage as a key for files: warmup, calibration, open_setup, open_gas,
// open_result, closed_setup, closed_gas, closed_result; stage_N for others.
QByteArray stageKey(uint16_t stage);

}  // namespace online
