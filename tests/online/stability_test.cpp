// Stability: slope and scatter of short series, and the verdicts of the
// open-path gas stage against the limits.
#include "frame_bytes.h"
#include "online/stability.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace online;
using online_testing::FrameBytes;

namespace {

using Series = std::vector<std::pair<double, double>>;

// Readings every half second over the given seconds.
Series series(double seconds, const std::function<double(double)>& value) {
  Series s;
  for (double t = 100; t <= 100 + seconds + 1e-9; t += 0.5) s.emplace_back(t, value(t));
  return s;
}

TEST(SeriesStats, TableOfShortSeries) {
  const struct {
    const char* name;
    Series points;
    bool enough;
    double slope, sd;  // per minute; NAN: not checked
  } cases[] = {
      {"flat", series(30, [](double) { return 380.0; }), true, 0, 0},
      {"rising 2 ppm/min", series(30, [](double t) { return 380 + 2 * (t - 100) / 60; }), true, 2.0, NAN},
      {"falling 0.6/min", series(30, [](double t) { return 50 - 0.6 * (t - 100) / 60; }), true, -0.6, NAN},
      // +-1 alternating: SD just above 1 (n-1), no slope over an even count.
      {"noisy", series(29.5, [](double t) { return 400 + (std::fmod(t * 2, 2) < 1 ? 1.0 : -1.0); }), true, NAN,
       std::sqrt(60.0 / 59.0)},
      {"too short in time", series(20, [](double) { return 1.0; }), false, 0, 0},
      {"too few readings", Series{{0, 1}, {30, 2}}, false, 0, 0},
      {"empty", Series{}, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SeriesStats s = seriesStats(c.points);
    EXPECT_EQ(s.enough, c.enough);
    if (!std::isnan(c.slope)) {
      EXPECT_NEAR(s.slopePerMinute, c.slope, 1e-9);
    }
    if (!std::isnan(c.sd)) {
      EXPECT_NEAR(s.sd, c.sd, 1e-9);
    }
  }
}

TEST(StabilityLimit, BothLimitsAreInclusiveAndBothCount) {
  const StabilityLimit l{1.0, 0.5};
  const struct {
    SeriesStats s;
    bool stable;
  } cases[] = {
      {{true, 0.0, 0.0}, true},    {{true, 1.0, 0.5}, true},   {{true, -1.0, 0.5}, true},  {{true, 1.01, 0.1}, false},
      {{true, -1.01, 0.1}, false}, {{true, 0.1, 0.51}, false}, {{false, 0.0, 0.0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(withinLimit(c.s, l), c.stable) << c.s.slopePerMinute << " " << c.s.sd;
}

// Open-path gas frames with the given readings at t seconds.
LiveFrame gasFrame(double t, uint16_t co2a, uint16_t co2b, uint16_t rhb, uint16_t stage = StageOpenGas) {
  FrameBytes b(stage);
  b.u16(frame_offset::CO2A, co2a).u16(frame_offset::CO2B, co2b).u16(frame_offset::RHA, 420).u16(frame_offset::RHB, rhb);
  b.u16(frame_offset::PAR, 1200).u16(frame_offset::AirTemp, 250);
  LiveFrame f;
  f.seconds = t;
  f.session = 1;
  f.payload = b.b;
  return f;
}

TEST(StabilityWatch, SteadyDriftingAndNoisyReadingsAgainstTheDefaults) {
  const StabilityLimits limits;
  const struct {
    const char* name;
    std::function<LiveFrame(double)> frame;
    std::array<bool, kQuantityCount> stable;  // sample CO2, difference, sample RH
  } cases[] = {
      {"steady", [](double t) { return gasFrame(t, 400, 375, 550); }, {true, true, true}},
      // Sample CO2 falls 2 ppm/min: its slope and the difference's are out.
      {"CO2 drifting",
       [](double t) { return gasFrame(t, 400, uint16_t(std::lround(375 - 2 * t / 60)), 550); },
       {false, false, true}},
      // RH rises 0.1 % every 3 s: 2 %/min.
      {"RH drifting", [](double t) { return gasFrame(t, 400, 375, uint16_t(550 + int(t / 3))); }, {true, true, false}},
      // Reference noise of +-1 ppm reaches only the difference.
      {"reference noisy",
       [](double t) { return gasFrame(t, uint16_t(int(t * 2) % 2 ? 401 : 399), 375, 550); },
       {true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StabilityWatch w;
    for (double t = 0; t <= 60; t += 0.5) w.add(c.frame(t));
    ASSERT_TRUE(w.judging());
    for (int q = 0; q < kQuantityCount; ++q)
      EXPECT_EQ(w.verdict(Quantity(q), limits).stable, c.stable[size_t(q)]) << "quantity " << q;
  }
}

TEST(StabilityWatch, LimitsOfTheRunDecideAndOnlyTheLast30SecondsCount) {
  StabilityWatch w;
  // A step at 20 s, then 40 s steady: the step is out of the window.
  for (double t = 0; t <= 60; t += 0.5) w.add(gasFrame(t, 400, t < 20 ? 360 : 375, 550));
  StabilityLimits limits;
  EXPECT_TRUE(w.verdict(Quantity::SampleCO2, limits).stable);
  w.add(gasFrame(60.5, 400, 379, 550));
  EXPECT_FALSE(w.verdict(Quantity::SampleCO2, limits).stable) << "a jump of 4 ppm";
  limits.of[size_t(Quantity::SampleCO2)] = {20, 5};
  EXPECT_TRUE(w.verdict(Quantity::SampleCO2, limits).stable) << "wider limits for the run";
}

TEST(StabilityWatch, NoJudgementOutsideTheOpenPathGasStage) {
  StabilityWatch w;
  for (double t = 0; t <= 40; t += 0.5) w.add(gasFrame(t, 400, 375, 550));
  ASSERT_TRUE(w.verdict(Quantity::SampleCO2, {}).stable);
  for (uint16_t stage : {StageClosedGas, StageOpenResults, StageWarmUp}) {
    w.add(gasFrame(41, 400, 375, 550, stage));
    EXPECT_FALSE(w.judging()) << stage;
    EXPECT_FALSE(w.verdict(Quantity::SampleCO2, {}).stats.enough) << stage;
  }
  // Back in the stage, the window starts afresh.
  for (double t = 50; t <= 60; t += 0.5) w.add(gasFrame(t, 400, 375, 550));
  EXPECT_TRUE(w.judging());
  EXPECT_FALSE(w.verdict(Quantity::SampleCO2, {}).stats.enough);
}

// Switched off and on again in the same gas stage: the poll clock starts
// again at 0 and the last session's readings are no part of the window.
TEST(StabilityWatch, ANewSessionInTheSameStageStartsTheWindowAfresh) {
  StabilityWatch w;
  for (double t = 0; t <= 40; t += 0.5) w.add(gasFrame(t, 400, 360, 550));
  ASSERT_TRUE(w.verdict(Quantity::SampleCO2, {}).stable);
  for (double t = 0; t <= 26; t += 0.5) {
    LiveFrame f = gasFrame(t, 400, 375, 550);
    f.session = 2;
    w.add(f);
  }
  EXPECT_TRUE(w.judging());
  const Verdict v = w.verdict(Quantity::SampleCO2, {});
  EXPECT_TRUE(v.stats.enough);
  EXPECT_EQ(v.stats.sd, 0) << "only the new session's 375 ppm";
  EXPECT_TRUE(v.stable);
}

}  // namespace
