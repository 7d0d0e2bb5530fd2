// The traces of the live charts: what each one reads from a frame, its name
// as the stage names it, its unit and whether it is a measurement's result.
#pragma once

#include "online/live_frame.h"

#include <QString>
#include <optional>

namespace app {

enum class Trace : int {
  RefCO2,  // open path
  SampleCO2,
  DiffCO2,  // reference minus sample
  RefRH,
  SampleRH,
  StartCO2,  // closed path
  EndCO2,
  StartRH,
  EndRH,
  PAR,
  AirTemp,
  LeafTemp,
  Flow,
  CalCO2,     // calibration: the CO2 the analyser reads
  CalSignal,  // calibration: the analyser's raw signal
  Pn,         // results, one point per measurement
  Tr,
  Gs,
  Ci,
  Count
};
inline constexpr int kTraceCount = int(Trace::Count);

struct TraceInfo {
  QString name;
  QString unit;
  bool result;
  // On the right-hand axis: the results, and the calibration's readings,
  // which span 0 to 1000 ppm and would flatten the gases beside them.
  bool right;
  uint32_t rgb;
};

TraceInfo traceInfo(Trace t);  // its name in the interface language
// "name (unit)" for lists and legends; the name alone for a trace without a unit.
QString traceLabel(const TraceInfo& info);
bool traceIsResult(Trace t);  // without building the texts: for every frame
bool traceOnRight(Trace t);
// The trace's reading in this frame, when its stage carries it. Results are
// read from the results stages.
std::optional<double> traceValue(Trace t, const online::LiveFrame& frame);

}  // namespace app
