#include "app/live_traces.h"

#include <QCoreApplication>

#include <array>

namespace app {

using online::Field;

namespace {

const std::array<TraceInfo, kTraceCount>& infos() {
  static const std::array<TraceInfo, kTraceCount> kInfos = {{
      {QT_TRANSLATE_NOOP("LiveTraces", "参考气CO2"), QStringLiteral("ppm"), false, 0x1f77b4},
      {QT_TRANSLATE_NOOP("LiveTraces", "测量气CO2"), QStringLiteral("ppm"), false, 0xd62728},
      {QT_TRANSLATE_NOOP("LiveTraces", "CO2差值"), QStringLiteral("ppm"), false, 0x9467bd},
      {QT_TRANSLATE_NOOP("LiveTraces", "参考气RH"), QStringLiteral("%"), false, 0x17becf},
      {QT_TRANSLATE_NOOP("LiveTraces", "测量气RH"), QStringLiteral("%"), false, 0xff7f0e},
      {QT_TRANSLATE_NOOP("LiveTraces", "起始气CO2"), QStringLiteral("ppm"), false, 0x2ca02c},
      {QT_TRANSLATE_NOOP("LiveTraces", "终止气CO2"), QStringLiteral("ppm"), false, 0x8c564b},
      {QT_TRANSLATE_NOOP("LiveTraces", "起始气RH"), QStringLiteral("%"), false, 0x7f7f7f},
      {QT_TRANSLATE_NOOP("LiveTraces", "终止气RH"), QStringLiteral("%"), false, 0xbcbd22},
      {"PAR", QStringLiteral("umol/(m2s)"), false, 0xe6ab02},
      {QT_TRANSLATE_NOOP("LiveTraces", "空气温度"), QStringLiteral("℃"), false, 0x66a61e},
      {QT_TRANSLATE_NOOP("LiveTraces", "叶片温度"), QStringLiteral("℃"), false, 0xe7298a},
      {QT_TRANSLATE_NOOP("LiveTraces", "空气流量"), QStringLiteral("L/min"), false, 0x666666},
      {"Pn", QStringLiteral("umol/(m2s)"), true, 0x000000},
      {"Tr", QStringLiteral("mmol/(m2s)"), true, 0x1b9e77},
      {"Gs", QStringLiteral("mmol/(m2s)"), true, 0xd95f02},
      {"Ci", QStringLiteral("ppm"), true, 0x7570b3},
  }};
  return kInfos;
}

}  // namespace

TraceInfo traceInfo(Trace t) {
  TraceInfo info = infos()[size_t(t)];
  info.name = QCoreApplication::translate("LiveTraces", info.name.toUtf8().constData());
  return info;
}

std::optional<double> traceValue(Trace t, const online::LiveFrame& f) {
  const uint16_t s = f.stage();
  const bool open = s == online::StageOpenGas;
  const bool closed = s == online::StageClosedGas;
  switch (t) {
    case Trace::RefCO2: return open ? f.value(Field::CO2A) : std::nullopt;
    case Trace::SampleCO2: return open ? f.value(Field::CO2B) : std::nullopt;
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
    case Trace::AirTemp: return f.value(Field::AirTemp);
    case Trace::LeafTemp: return f.value(Field::LeafTemp);
    case Trace::Flow: return open ? f.value(Field::Flow) : std::nullopt;
    case Trace::Pn: return f.value(Field::Pn);
    case Trace::Tr: return f.value(Field::Tr);
    case Trace::Gs: return f.value(Field::Gs);
    case Trace::Ci: return f.value(Field::Ci);
    case Trace::Count: break;
  }
  return {};
}

}  // namespace app
