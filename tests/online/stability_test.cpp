// Stability: slope and scatter of series, the rule that allows for the
// readings' resolution, and the verdict of the open-path gas stage with how
// long it has held.
#include "frame_bytes.h"
#include "online/stability.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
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

TEST(SeriesStats, TableOfSeries) {
  const struct {
    const char* name;
    Series points;
    bool enough;
    double slope, sd, range;  // per minute; NAN: not checked
  } cases[] = {
      {"flat", series(60, [](double) { return 380.0; }), true, 0, 0, 0},
      {"rising 2 ppm/min", series(60, [](double t) { return 380 + 2 * (t - 100) / 60; }), true, 2.0, NAN, 2.0},
      {"falling 0.6/min", series(60, [](double t) { return 50 - 0.6 * (t - 100) / 60; }), true, -0.6, NAN, 0.6},
      // +-1 alternating: SD just above 1 (n-1), no slope over an even count.
      {"noisy", series(59.5, [](double t) { return 400 + (std::fmod(t * 2, 2) < 1 ? 1.0 : -1.0); }), true, NAN,
       std::sqrt(120.0 / 119.0), 2},
      {"too short in time", series(45, [](double) { return 1.0; }), false, 0, 0, 0},
      {"too few readings", Series{{0, 1}, {60, 2}}, false, 0, 0, 0},
      {"empty", Series{}, false, 0, 0, 0},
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
    EXPECT_NEAR(s.range, c.range, 1e-9);
  }
}

// Both limits are inclusive and both count; a scatter beyond its limit
// passes when the readings stay within one step.
TEST(StabilityLimit, SlopeAndScatterWithTheReadingsStep) {
  const StabilityLimit l{1.0, 0.5};
  const struct {
    SeriesStats s;
    double step;
    bool stable;
  } cases[] = {
      {{true, 0.0, 0.0, 0}, 1, true},           {{true, 1.0, 0.5, 2}, 1, true},    {{true, -1.0, 0.5, 2}, 1, true},
      {{true, 1.01, 0.1, 1}, 1, false},         {{true, -1.01, 0.1, 1}, 1, false}, {{true, 0.1, 0.51, 2}, 1, false},
      {{true, 0.1, 0.51, 1}, 1, true},           // two neighbouring whole ppm
      {{true, 0.1, 0.7, 0.1000003}, 0.1, true},  // 55.2 % - 55.1 % as floats
      {{true, 0.1, 0.7, 0.2}, 0.1, false},       // two steps of RH
      {{true, 1.5, 0.0, 1}, 1, false},           // one step does not excuse the slope
      {{false, 0.0, 0.0, 0}, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(withinLimit(c.s, l, c.step), c.stable) << c.s.slopePerMinute << " " << c.s.sd << " " << c.s.range;
}

// An open-path gas frame with the given readings at t seconds.
LiveFrame gasFrame(double t, double co2a, double co2b, double rhb, uint16_t stage = StageOpenGas) {
  FrameBytes b(stage);
  b.u16(frame_offset::CO2A, uint16_t(std::lround(co2a)))
      .u16(frame_offset::CO2B, uint16_t(std::lround(co2b)))
      .u16(frame_offset::RHA, 420)
      .u16(frame_offset::RHB, uint16_t(std::lround(rhb * 10)));
  b.u16(frame_offset::PAR, 1200).u16(frame_offset::AirTemp, 250);
  LiveFrame f;
  f.seconds = t;
  f.session = 1;
  f.payload = b.b;
  return f;
}

// The analyser's own scatter, a few tenths of a ppm, the same every run; the
// instrument reads once a second.
double noise(double t) {
  const double s = std::floor(t);
  return 0.3 * std::sin(s * 1.7) + 0.2 * std::sin(s * 0.61 + 1);
}

// Series as the instrument reads them, against the default limits: at every
// listed time, the verdict of each quantity (sample CO2, difference, RH).
TEST(StabilityWatch, SeriesAsTheInstrumentReadsThemAgainstTheDefaults) {
  using Stable = std::array<bool, kQuantityCount>;
  const struct {
    const char* name;
    std::function<LiveFrame(double)> frame;
    std::vector<std::pair<double, Stable>> checks;  // (from this time on, until the next)
  } cases[] = {
      // A level between 369 and 370 ppm: the last digit flips every second.
      {"flipping between two whole ppm",
       [](double t) { return gasFrame(t, 400, int(std::floor(t)) % 2 ? 370 : 369, 55); },
       {{0, {false, false, false}}, {50, {true, true, true}}}},
      {"drifting 1 ppm/min",
       [](double t) { return gasFrame(t, 400 + noise(t + 7), 369.5 + t / 60 + noise(t), 55); },
       {{0, {false, false, false}}, {50, {false, false, true}}}},
      // 10 ppm down at 100 s: unstable until the step has left the window.
      {"a step",
       [](double t) { return gasFrame(t, 400, (t < 100 ? 380 : 370) + noise(t), 55); },
       {{50, {true, true, true}}, {100, {false, false, true}}, {160, {true, true, true}}}},
      // RH read to 0.1 %, flipping between 55.1 and 55.2.
      {"RH flipping between two tenths",
       [](double t) { return gasFrame(t, 400, 375, int(std::floor(t)) % 2 ? 55.2 : 55.1); },
       {{50, {true, true, true}}}},
      {"RH drifting 2 %/min",
       [](double t) { return gasFrame(t, 400, 375, 55 + 2 * t / 60); },
       {{50, {true, true, false}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StabilityWatch w;
    size_t next = 0;
    Stable expected{};
    bool checking = false;
    for (double t = 0; t <= 200; t += 0.5) {
      while (next < c.checks.size() && t >= c.checks[next].first) {
        expected = c.checks[next++].second;
        checking = true;
      }
      w.add(c.frame(t));
      ASSERT_TRUE(w.judging());
      if (!checking) continue;
      for (int q = 0; q < kQuantityCount; ++q)
        ASSERT_EQ(w.verdict(Quantity(q)).stable, expected[size_t(q)]) << "quantity " << q << " at " << t << " s";
      ASSERT_EQ(w.current().stable, expected[0] && expected[1] && expected[2]) << t;
    }
  }
}

TEST(StabilityWatch, TheVerdictHoldsFromItsLastChangeAndLimitsJudgeAgainAtOnce) {
  StabilityWatch w;
  for (double t = 0; t <= 40; t += 0.5) w.add(gasFrame(t, 400, 375, 55));
  EXPECT_FALSE(w.current().stable);
  EXPECT_DOUBLE_EQ(w.current().heldSeconds, 40) << "unstable since the stage began";
  for (double t = 40.5; t <= 80; t += 0.5) w.add(gasFrame(t, 400, 375, 55));
  EXPECT_TRUE(w.current().stable);
  EXPECT_DOUBLE_EQ(w.current().heldSeconds, 30) << "stable from 50 s, once the window covered 50 s";

  StabilityLimits strict;
  strict.of[size_t(Quantity::SampleCO2)] = {-1, 0};  // no slope can meet it
  w.setLimits(strict);
  EXPECT_FALSE(w.current().stable);
  EXPECT_DOUBLE_EQ(w.current().heldSeconds, 0);
  w.add(gasFrame(80.5, 400, 375, 55));
  EXPECT_DOUBLE_EQ(w.current().heldSeconds, 0.5);
  w.setLimits(StabilityLimits());
  EXPECT_TRUE(w.current().stable);
}

TEST(StabilityWatch, NoJudgementOutsideTheOpenPathGasStage) {
  StabilityWatch w;
  for (double t = 0; t <= 60; t += 0.5) w.add(gasFrame(t, 400, 375, 55));
  ASSERT_TRUE(w.current().stable);
  for (uint16_t stage : {StageClosedGas, StageOpenResults, StageWarmUp}) {
    w.add(gasFrame(61, 400, 375, 55, stage));
    EXPECT_FALSE(w.judging()) << stage;
    EXPECT_FALSE(w.current().stable) << stage;
    EXPECT_FALSE(w.verdict(Quantity::SampleCO2).stats.enough) << stage;
  }
  // Back in the stage, the window and the held time start afresh.
  for (double t = 70; t <= 100; t += 0.5) w.add(gasFrame(t, 400, 375, 55));
  EXPECT_TRUE(w.judging());
  EXPECT_FALSE(w.verdict(Quantity::SampleCO2).stats.enough);
  EXPECT_DOUBLE_EQ(w.current().heldSeconds, 30);
}

// Switched off and on again in the same gas stage: the poll clock starts
// again at 0 and the last session's readings are no part of the window.
TEST(StabilityWatch, ANewSessionInTheSameStageStartsTheWindowAfresh) {
  StabilityWatch w;
  for (double t = 0; t <= 60; t += 0.5) w.add(gasFrame(t, 400, 360, 55));
  ASSERT_TRUE(w.current().stable);
  for (double t = 0; t <= 51; t += 0.5) {
    LiveFrame f = gasFrame(t, 400, 375, 55);
    f.session = 2;
    w.add(f);
  }
  const Verdict v = w.verdict(Quantity::SampleCO2);
  EXPECT_TRUE(v.stats.enough);
  EXPECT_EQ(v.stats.sd, 0) << "only the new session's 375 ppm";
  EXPECT_TRUE(w.current().stable);
  EXPECT_DOUBLE_EQ(w.current().heldSeconds, 1) << "stable from 50 s of the new session";
}

}  // namespace
