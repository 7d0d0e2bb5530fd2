/*
 * Turns one live status frame into one line of text for the monitor output. The frame's work stage
 * picks the wording and the values, and a small helper appends each value as a name, its number
 * and its unit. Open-path and closed-path stages share their cases, and a flag taken from the
 * stage decides where the two differ. Nothing is kept between calls: the file name, which the
 * reading stages need from outside the frame, comes in as an argument.
 */
#include "cli/frame_line.h"

#include "common/number_format.h"

namespace cli {

using common::formatPattern;
using common::formatUnsigned;
using namespace online;

namespace {

// Gives for example "  PAR=1200umol/(m2s)"; the two leading spaces separate it from what stands
// before. All three parts are filled in by one arg() call, so a "%2" inside a file name stays as
// it is. The unit is decoded as UTF-8 because ℃ is not in Latin-1.
QString field(const char* name, const QString& value, const char* unit = "") {
  return QStringLiteral("  %1=%2%3").arg(QLatin1String(name), value, QString::fromUtf8(unit));
}

}  // namespace

QString frameLine(const LiveStatusFrame& f, const QString& currentFileName) {
  const uint16_t stage = f.WorkStage();
  // Stages that belong to neither path, such as warm-up, come out as closed here, but their cases
  // do not use the path.
  const bool open = stage == StageOpenParams || stage == StageOpenGas || stage == StageOpenResults;
  const QString path = open ? QStringLiteral("open-path") : QStringLiteral("closed-path");
  // The same number of the frame is a flow in L/min on the open path and a volume in L on the
  // closed one, so the cases below choose its label.
  const QString flow = formatPattern(f.FlowOrVolume(), common::kP0_00);
  switch (stage) {
    case StageWarmUp: return QStringLiteral("warm-up") + field("timer", formatUnsigned(f.TimerSeconds()), "s");
    case StageCalibration:
      return QStringLiteral("calibration") + field("timer", formatUnsigned(f.TimerSeconds()), "s") +
             field("CO2A", formatUnsigned(f.CO2A()), "ppm") + field("CO2B", formatUnsigned(f.CO2B()), "ppm");
    case StageOpenParams:
    case StageClosedParams:
      return path + QStringLiteral(" set-up") + field("file", f.FileName()) +
             (open ? field("flow", flow, "L/min") : field("volume", flow, "L")) +
             field("area", formatPattern(f.LeafArea(), common::kP0_00), "cm2") +
             field("PAR", formatUnsigned(f.PAR()), "umol/(m2s)");
    case StageOpenGas:
    case StageClosedGas: {
      QString line = path + QStringLiteral(" readings") +
                     field("file", currentFileName + formatPattern(f.FileNumber(), common::kP0000)) +
                     (open ? field("flow", flow, "L/min") : field("volume", flow, "L")) +
                     field("area", formatPattern(f.LeafArea(), common::kP0_00), "cm2") +
                     field("pressure", formatPattern(f.pressureBar(), common::kP0_000), "bar") +
                     field("PAR", formatUnsigned(f.PAR()), "umol/(m2s)") +
                     field("Ta", formatPattern(f.airTempC(), common::kP0_0), "℃");
      // The open path shows the leaf temperature in this place, the closed path the seconds of its
      // timer.
      line += open ? field("Tl", formatPattern(f.leafTempC(), common::kP0_0), "℃")
                   : field("timer", formatUnsigned(f.TimerSeconds()), "s");
      line += field("CO2A", formatUnsigned(f.CO2A()), "ppm") +
              field("RHA", formatPattern(f.rhaPercent(), common::kP0_0), "%");
      // No end gas yet: the window hides its panel.
      if (f.CO2B() != 0)
        line += field("CO2B", formatUnsigned(f.CO2B()), "ppm") +
                field("RHB", formatPattern(f.rhbPercent(), common::kP0_0), "%");
      return line;
    }
    case StageOpenResults:
    case StageClosedResults: {
      // The closed path computes Gs and Ci too, but the instrument shows only Pn and Tr for it.
      QString line = path + QStringLiteral(" results") +
                     field("Pn", formatPattern(f.Pn(), common::kP0_00), "umol/(m2s)") +
                     field("Tr", formatPattern(f.Tr(), common::kP0_00), "mmol/(m2s)");
      if (open)
        line += field("Gs", formatPattern(f.Gs(), common::kP0_00), "mmol/(m2s)") +
                field("Ci", formatPattern(f.Ci(), common::kP0_0), "ppm");
      return line;
    }
    // A stage without a case still gives a line, with its bare number.
    default: return QStringLiteral("stage %1").arg(stage);
  }
}

}  // namespace cli
