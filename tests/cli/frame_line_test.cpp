// Monitor lines of the simulated instrument's frames: each stage's label and
// the fields the window shows for it, and only those.
#include "cli/frame_line.h"
#include "sim/online_script.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using sim::OnlineScript;

// Takes the simulated instrument's frame at a moment inside each stage and matches the printed
// line against a pattern for that stage. Times are seconds after the stage begins: 3 seconds into
// the warm-up, the timer has to read 3s. Measured values are matched by their form, with digits,
// decimals and unit, and not by their size.
TEST(FrameLine, EachStageShowsItsFields) {
  const struct {
    double t;
    const char* line;  // a pattern the whole line must match
  } cases[] = {
      {OnlineScript::kWarmUp + 3, R"(warm-up  timer=3s)"},
      {OnlineScript::kCalibrationRead + 1, R"(calibration  timer=\d+s  CO2A=\d+ppm  CO2B=\d+ppm)"},
      {OnlineScript::kOpenSetUp + 1,
       R"(open-path set-up  file=\S+  flow=\d+\.\d\dL/min  area=\d+\.\d\dcm2  PAR=\d+umol/\(m2s\))"},
      {OnlineScript::kOpenGas + 10,
       R"(open-path readings  file=LEAF\d{4}  flow=\d+\.\d\dL/min  area=\d+\.\d\dcm2  pressure=\d\.\d{3}bar  PAR=\d+umol/\(m2s\))"
       R"(  Ta=\d+\.\d℃  Tl=\d+\.\d℃  CO2A=\d+ppm  RHA=\d+\.\d%  CO2B=\d+ppm  RHB=\d+\.\d%)"},
      {OnlineScript::kOpenResults + 1,
       R"(open-path results  Pn=-?\d+\.\d\dumol/\(m2s\)  Tr=\d+\.\d\dmmol/\(m2s\)  Gs=\d+\.\d\dmmol/\(m2s\)  Ci=\d+\.\dppm)"},
      {OnlineScript::kClosedSetUp + 1, R"(closed-path set-up  file=\S+  volume=\d+\.\d\dL  area=.*)"},
      {OnlineScript::kClosedGas + 10,
       R"(closed-path readings  file=LEAF\d{4}  volume=\d+\.\d\dL  .*  Ta=\d+\.\d℃  timer=\d+s  CO2A=.*)"},
      // The instrument shows only Pn and Tr for the closed path.
      {OnlineScript::kClosedResults + 1,
       R"(closed-path results  Pn=-?\d+\.\d\dumol/\(m2s\)  Tr=\d+\.\d\dmmol/\(m2s\))"},
  };
  OnlineScript script;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const auto frame = script.frameAt(c.t);
    const QString line = cli::frameLine(online::LiveStatusFrame(frame.data()), QStringLiteral("LEAF"));
    // The anchored pattern has to cover the whole line, so a field too many fails just as a
    // missing one does.
    const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromUtf8(c.line)));
    EXPECT_TRUE(re.match(line).hasMatch()) << line.toStdString();
  }
}

// Starts from an open-path readings frame, which normally shows CO2B and RHB, and changes single
// bytes in it.
TEST(FrameLine, NoEndGasYetAndUnknownStages) {
  OnlineScript script;
  auto frame = script.frameAt(OnlineScript::kOpenGas + 10);
  // Both bytes of the value are cleared. RHB has to vanish as well, although its own bytes are
  // untouched.
  frame[online::frame_offset::CO2B] = 0;
  frame[online::frame_offset::CO2B + 1] = 0;
  const QString line = cli::frameLine(online::LiveStatusFrame(frame.data()), QStringLiteral("A"));
  EXPECT_FALSE(line.contains("CO2B")) << line.toStdString();
  EXPECT_FALSE(line.contains("RHB")) << line.toStdString();

  // The stage number is stored low byte first, so 3 and 0 make 3. A number without a label is
  // printed as it is.
  frame[online::frame_offset::WorkStage] = 3;
  frame[online::frame_offset::WorkStage + 1] = 0;
  EXPECT_EQ(cli::frameLine(online::LiveStatusFrame(frame.data()), {}), "stage 3");
}

}  // namespace
