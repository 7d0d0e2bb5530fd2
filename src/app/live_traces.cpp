/*
 * Describes the curves of the live charts and picks each one's value out of a frame. A constant
 * table indexed by Trace holds name, unit, axis and colour, while traceValue() decides by stage
 * whether a frame has a point for the curve. The stage matters because one field serves several
 * curves: CO2A is the reference gas in the open stage, the starting gas in the closed stage and
 * the analyser signal during calibration. No state is kept between calls.
 */
#include "app/live_traces.h"

#include <QCoreApplication>

#include <array>

namespace app {

using online::Field;

namespace {

// The name is translated when shown; the table holds the source text.
struct TraceSpec {
  const char* name;
  // UTF-8, as the degree sign needs it; empty for a curve without a unit.
  const char* unit;
  bool result;
  bool right;  // on the right-hand axis, with a scale of its own
  // 0xRRGGBB without an alpha part, so 0x000000 is plain black and not "no colour".
  uint32_t rgb;
};

// Rows must stand in the order of Trace. A surplus row fails to compile, but a swapped one goes
// unnoticed and a missing one leaves a null name at the end.
constexpr std::array<TraceSpec, kTraceCount> kSpecs = {{
    {QT_TRANSLATE_NOOP("LiveTraces", "参考气CO2"), "ppm", false, false, 0x1f77b4},
    {QT_TRANSLATE_NOOP("LiveTraces", "测量气CO2"), "ppm", false, false, 0xd62728},
    {QT_TRANSLATE_NOOP("LiveTraces", "CO2差值"), "ppm", false, false, 0x9467bd},
    {QT_TRANSLATE_NOOP("LiveTraces", "参考气RH"), "%", false, false, 0x17becf},
    {QT_TRANSLATE_NOOP("LiveTraces", "测量气RH"), "%", false, false, 0xff7f0e},
    {QT_TRANSLATE_NOOP("LiveTraces", "起始气CO2"), "ppm", false, false, 0x2ca02c},
    {QT_TRANSLATE_NOOP("LiveTraces", "终止气CO2"), "ppm", false, false, 0x8c564b},
    {QT_TRANSLATE_NOOP("LiveTraces", "起始气RH"), "%", false, false, 0x7f7f7f},
    {QT_TRANSLATE_NOOP("LiveTraces", "终止气RH"), "%", false, false, 0xbcbd22},
    {"PAR", "umol/(m2s)", false, false, 0xe6ab02},
    {QT_TRANSLATE_NOOP("LiveTraces", "空气温度"), "℃", false, false, 0x66a61e},
    {QT_TRANSLATE_NOOP("LiveTraces", "叶片温度"), "℃", false, false, 0xe7298a},
    {QT_TRANSLATE_NOOP("LiveTraces", "空气流量"), "L/min", false, false, 0x666666},
    {QT_TRANSLATE_NOOP("LiveTraces", "校准CO2"), "ppm", false, true, 0xa6761d},
    {QT_TRANSLATE_NOOP("LiveTraces", "分析器信号"), "", false, true, 0x4daf4a},
    {"Pn", "umol/(m2s)", true, true, 0x000000},
    {"Tr", "mmol/(m2s)", true, true, 0x1b9e77},
    {"Gs", "mmol/(m2s)", true, true, 0xd95f02},
    {"Ci", "ppm", true, true, 0x7570b3},
}};

}  // namespace

// Translates on each call, so a caller that keeps the result keeps the language of that moment.
// Trace::Count is not a valid argument here, as the index is unchecked.
TraceInfo traceInfo(Trace t) {
  const TraceSpec& s = kSpecs[size_t(t)];
  return {QCoreApplication::translate("LiveTraces", s.name), QString::fromUtf8(s.unit), s.result, s.right, s.rgb};
}

// PAR becomes "PAR (umol/(m2s))"; the analyser signal, having no unit, stays a bare name without
// empty brackets.
QString traceLabel(const TraceInfo& info) {
  if (info.unit.isEmpty()) return info.name;
  return info.name + QStringLiteral(" (") + info.unit + QLatin1Char(')');
}

bool traceIsResult(Trace t) { return kSpecs[size_t(t)].result; }
bool traceOnRight(Trace t) { return kSpecs[size_t(t)].right; }

// An empty result means the frame has no point for this curve, either because the stage is not the
// curve's own or because the field is absent.
std::optional<double> traceValue(Trace t, const online::LiveFrame& f) {
  const uint16_t s = f.stage();
  const bool open = s == online::StageOpenGas;
  const bool closed = s == online::StageClosedGas;
  const bool calibration = s == online::StageCalibration;
  switch (t) {
    case Trace::RefCO2: return open ? f.value(Field::CO2A) : std::nullopt;
    case Trace::SampleCO2: return open ? f.value(Field::CO2B) : std::nullopt;
    // Reference minus sample, so 400.0 and 385.5 give 14.5, and the sign turns negative when the
    // sample holds more. Both readings are needed.
    case Trace::DiffCO2: {
      if (!open) return {};
      const auto a = f.value(Field::CO2A), b = f.value(Field::CO2B);
      if (!a || !b) return {};
      return *a - *b;
    }
    case Trace::RefRH: return open ? f.value(Field::RHA) : std::nullopt;
    case Trace::SampleRH: return open ? f.value(Field::RHB) : std::nullopt;
    case Trace::StartCO2: return closed ? f.value(Field::CO2A) : std::nullopt;
    case Trace::EndCO2: return closed ? f.value(Field::CO2B) : std::nullopt;
    case Trace::StartRH: return closed ? f.value(Field::RHA) : std::nullopt;
    case Trace::EndRH: return closed ? f.value(Field::RHB) : std::nullopt;
    case Trace::PAR: return online::isGasStage(s) ? f.value(Field::PAR) : std::nullopt;
    // The temperatures have no stage condition: they give a point whenever the frame carries them.
    case Trace::AirTemp: return f.value(Field::AirTemp);
    case Trace::LeafTemp: return f.value(Field::LeafTemp);
    case Trace::Flow: return open ? f.value(Field::Flow) : std::nullopt;
    // The page shows the CO2 first, then the signal it comes from.
    case Trace::CalCO2: return calibration ? f.value(Field::CO2B) : std::nullopt;
    case Trace::CalSignal: return calibration ? f.value(Field::CO2A) : std::nullopt;
    // The results also depend only on the frame having the value, not on its stage.
    case Trace::Pn: return f.value(Field::Pn);
    case Trace::Tr: return f.value(Field::Tr);
    case Trace::Gs: return f.value(Field::Gs);
    case Trace::Ci: return f.value(Field::Ci);
    // Listed in place of a default, so that compilers can still warn when a new trace has no case.
    case Trace::Count: break;
  }
  return {};
}

}  // namespace app
