/*
 * Gives the fields of a live frame as optional numbers and names its stage with a text key.
 * value() reads the work stage first and returns a number only for fields that belong to that
 * stage, so an empty result means "not applicable now" and differs from a measured zero. The small
 * stage tests at the top keep these rules in one place.
 */
#include "online/live_frame.h"

namespace online {

// False covers more than the closed path: warm-up, calibration and unknown stages also give false.
bool isOpenPathStage(uint16_t s) { return s == StageOpenParams || s == StageOpenGas || s == StageOpenResults; }
bool isGasStage(uint16_t s) { return s == StageOpenGas || s == StageClosedGas; }
bool isResultsStage(uint16_t s) { return s == StageOpenResults || s == StageClosedResults; }

QByteArray stageKey(uint16_t s) {
  switch (s) {
    case StageWarmUp: return QByteArrayLiteral("warmup");
    case StageCalibration: return QByteArrayLiteral("calibration");
    case StageOpenParams: return QByteArrayLiteral("open_setup");
    case StageOpenGas: return QByteArrayLiteral("open_gas");
    case StageOpenResults: return QByteArrayLiteral("open_result");
    case StageClosedParams: return QByteArrayLiteral("closed_setup");
    case StageClosedGas: return QByteArrayLiteral("closed_gas");
    case StageClosedResults: return QByteArrayLiteral("closed_result");
  }
  // A stage without a name still gets a distinct key: an unnamed 42 would give "stage_42".
  return QByteArrayLiteral("stage_") + QByteArray::number(s);
}

std::optional<double> LiveFrame::value(Field field) const {
  const LiveStatusFrame f = raw();
  const uint16_t s = f.WorkStage();
  const bool open = isOpenPathStage(s);
  switch (field) {
    case Field::Timer:
      if (s == StageWarmUp || s == StageCalibration || s == StageClosedGas) return f.TimerSeconds();
      return {};
    case Field::Flow:
    case Field::Volume:
      // Both fields share one raw number, and the path decides which of them it is. Flow on a
      // closed stage compares true with false and ends here, as does Volume on an open stage.
      // Volume during warm-up passes, and the stage test below stops it.
      if ((field == Field::Flow) != open) return {};
      if (s == StageOpenParams || s == StageClosedParams || isGasStage(s)) return double(f.FlowOrVolume());
      return {};
    case Field::LeafArea:
      if (s == StageOpenParams || s == StageClosedParams || isGasStage(s)) return double(f.LeafArea());
      return {};
    case Field::PAR:
      if (s == StageOpenParams || s == StageClosedParams || isGasStage(s)) return f.PAR();
      return {};
    case Field::Pressure:
      if (isGasStage(s)) return double(f.pressureBar());
      return {};
    case Field::AirTemp:
      if (isGasStage(s)) return double(f.airTempC());
      return {};
    case Field::LeafTemp:
      if (s == StageOpenGas) return double(f.leafTempC());
      return {};
    case Field::CO2A:
    case Field::CO2B:
      // Calibration shows CO2 only once its timer runs.
      if (s == StageCalibration && f.TimerSeconds() != 0) return field == Field::CO2A ? f.CO2A() : f.CO2B();
      if (!isGasStage(s)) return {};
      // No end gas yet: the page hides its panel.
      if (field == Field::CO2B && f.CO2B() == 0) return {};
      return field == Field::CO2A ? f.CO2A() : f.CO2B();
    case Field::RHA:
      if (isGasStage(s)) return double(f.rhaPercent());
      return {};
    case Field::RHB:
      // Tied to CO2B and not to the humidity itself, so both end gas values appear together.
      if (isGasStage(s) && f.CO2B() != 0) return double(f.rhbPercent());
      return {};
    case Field::Pn:
    case Field::Tr:
      if (!isResultsStage(s)) return {};
      return double(field == Field::Pn ? f.Pn() : f.Tr());
    case Field::Gs:
    case Field::Ci:
      // The page shows Gs and Ci for the open path only.
      if (s != StageOpenResults) return {};
      return double(field == Field::Gs ? f.Gs() : f.Ci());
    // Count is no real field; it leaves the switch and gives an empty result.
    case Field::Count: break;
  }
  return {};
}

}  // namespace online
