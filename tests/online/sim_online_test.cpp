// The simulated instrument's online side: its run looks like a real one, is
// the same for the same time, and it answers only after a start from its
// warm-up screen.
#include "online/live_status_frame.h"
#include "sim/online_script.h"
#include "sim/sim_instrument.h"

#include <gtest/gtest.h>
#include <cmath>

using online::LiveStatusFrame;
using sim::OnlineScript;
using namespace ilink;

namespace {

// Two full runs plus one second are sampled every half second, and a stage is noted only when it
// differs from the one before. The eight stages therefore give 17 entries: the run twice, then the
// first stage again, which shows that the script wraps round.
TEST(OnlineScript, RunGoesThroughEveryStageInOrderAndAgain) {
  const OnlineScript script;
  std::vector<uint16_t> stages;
  for (double t = 0; t < 2 * OnlineScript::kRunSeconds + 1; t += 0.5) {
    const auto f = script.frameAt(t);
    ASSERT_TRUE(LiveStatusFrame::isStatusFrame(f.data())) << t;
    const uint16_t s = LiveStatusFrame(f.data()).WorkStage();
    if (stages.empty() || stages.back() != s) stages.push_back(s);
  }
  // The order is the one in time, not by number: 10 comes second, between 2 and 4.
  const std::vector<uint16_t> run = {2, 10, 4, 5, 6, 7, 8, 9};
  std::vector<uint16_t> twice = run;
  twice.insert(twice.end(), run.begin(), run.end());
  twice.push_back(2);
  EXPECT_EQ(stages, twice);
}

// Two separate scripts are compared, so a frame that depended on earlier calls or on the object
// itself would show up as a difference.
TEST(OnlineScript, SameTimeSameFrame) {
  const OnlineScript a, b;
  for (double t : {0.0, 21.3, 60.0, 60.7, 100.0, 1e5}) EXPECT_EQ(a.frameAt(t), b.frameAt(t)) << t;
  EXPECT_EQ(a.frameAt(60.0), a.frameAt(60.9)) << "one reading a second";
}

TEST(OnlineScript, TimersCountSeconds) {
  const OnlineScript s;
  auto at = [&](double t) { return s.frameAt(t); };
  // The frame that at(t) returns lives until the end of this expression, so the timer is read
  // while its bytes still exist.
  auto timer = [&](double t) { return LiveStatusFrame(at(t).data()).TimerSeconds(); };
  EXPECT_EQ(timer(0), 0);
  EXPECT_EQ(timer(7.5), 7);
  // The calibration stage has two parts: the timer stays at 0 after kCalibration and is already
  // running at kCalibrationRead.
  EXPECT_EQ(timer(OnlineScript::kCalibration + 1), 0) << "instructions first";
  EXPECT_GT(timer(OnlineScript::kCalibrationRead), 0);
  // Differences are compared, so the value the timer starts from does not matter, only that it
  // gains one a second.
  EXPECT_EQ(timer(OnlineScript::kCalibrationRead + 5) - timer(OnlineScript::kCalibrationRead), 5);
  EXPECT_EQ(timer(OnlineScript::kClosedGas + 12) - timer(OnlineScript::kClosedGas + 2), 10);
}

// The readings a plant physiologist would expect, drifting slowly.
TEST(OnlineScript, ReadingsArePlausibleAndDriftSlowly) {
  const OnlineScript s;
  for (int run = 0; run < 6; ++run) {
    const double base = run * OnlineScript::kRunSeconds;
    SCOPED_TRACE(run);
    const auto setUp = s.frameAt(base + OnlineScript::kOpenSetUp);
    EXPECT_EQ(LiveStatusFrame(setUp.data()).FileName(), QStringLiteral("LEAF"));
    const auto closedSetUp = s.frameAt(base + OnlineScript::kClosedSetUp);
    EXPECT_FALSE(LiveStatusFrame(closedSetUp.data()).FileName().isEmpty());

    // Holds the reading before the current one. It has no real content on the first pass, which is
    // why the drift checks below skip that pass.
    std::array<uint8_t, 64> prev{};
    for (double t = base + OnlineScript::kOpenGas; t < base + OnlineScript::kOpenResults; t += 1) {
      const auto b = s.frameAt(t);
      const LiveStatusFrame f(b.data());
      ASSERT_EQ(f.WorkStage(), online::StageOpenGas);
      // Files are numbered by run from 1: run 0 has file 1 and run 5 has file 6.
      EXPECT_EQ(f.FileNumber(), run + 1);
      EXPECT_NEAR(f.FlowOrVolume(), 0.5, 0.02);
      EXPECT_NEAR(f.pressureBar(), 1.005, 0.01);
      EXPECT_NEAR(f.airTempC(), 25, 2);
      EXPECT_NEAR(f.leafTempC(), f.airTempC(), 2);
      EXPECT_NEAR(f.CO2A(), 400, 10);
      // With 400 ppm in A, B may lie from 355 to 402; the 2 ppm on top leave room for scatter.
      EXPECT_LE(f.CO2B(), f.CO2A() + 2) << "a leaf in light takes CO2 up";
      EXPECT_GE(f.CO2B(), f.CO2A() - 45);
      // RH is compared in its raw tenths of a percent, so the 5 allows RHB to read 0.5 % below
      // RHA.
      EXPECT_GE(f.RHB() + 5, f.RHA()) << "the leaf adds water";
      if (t > base + OnlineScript::kOpenGas) {
        const LiveStatusFrame p(prev.data());
        EXPECT_LE(std::abs(f.CO2A() - p.CO2A()), 4);
        EXPECT_LE(std::abs(f.AirTemp() - p.AirTemp()), 3);
      }
      prev = b;
    }
    for (double stage : {OnlineScript::kOpenResults, OnlineScript::kClosedResults}) {
      const auto b = s.frameAt(base + stage);
      const LiveStatusFrame r(b.data());
      EXPECT_GT(r.Pn(), 2);
      EXPECT_LT(r.Pn(), 25);
      EXPECT_GT(r.Tr(), 0.5);
      EXPECT_LT(r.Tr(), 8);
      EXPECT_GT(r.Gs(), 50);
      EXPECT_LT(r.Gs(), 600);
      EXPECT_GT(r.Ci(), 150);
      EXPECT_LT(r.Ci(), 350);
    }
    // Closed path: the sealed chamber loses CO2 while the timer runs.
    const auto first = s.frameAt(base + OnlineScript::kClosedGas + 3);
    // The last reading before the results is compared with one taken 3 s into the stage, because
    // at the very start the end gas still reads 0 and could not show a fall.
    const auto last = s.frameAt(base + OnlineScript::kClosedResults - 1);
    const LiveStatusFrame f0(first.data()), f1(last.data());
    EXPECT_EQ(f1.CO2A(), f0.CO2A()) << "the start gas stays";
    EXPECT_LT(f1.CO2B(), f0.CO2B() - 5);
    EXPECT_GT(f1.RHB(), f0.RHB());
    EXPECT_EQ(LiveStatusFrame(s.frameAt(base + OnlineScript::kClosedGas).data()).CO2B(), 0) << "no end gas yet";
  }
}

struct SimOnline : ::testing::Test {
  sim::SimInstrument instrument{QByteArray()};
  // Starts away from 0, so a script that ran on the absolute clock instead of the time since the
  // start command would give the wrong frame.
  double clock = 50;
  std::vector<sim::Payload> answers;

  void SetUp() override {
    instrument.setClock([this] { return clock; });
    instrument.send = [this](const sim::Payload& p) { answers.push_back(p); };
  }
  // Sends one 65-byte report: byte 0 stays zero, the command word begins at byte 1 and its
  // argument at byte 5.
  void command(uint32_t argument) {
    std::array<uint8_t, 65> r{};
    writeU32(&r[1], CmdOnline);
    writeU32(&r[5], argument);
    instrument.receive(r.data(), r.size());
  }
  bool lastIsFrame() const { return !answers.empty() && LiveStatusFrame::isStatusFrame(answers.back().data()); }
  // Needs at least one answer, since back() on an empty vector is undefined; lastIsFrame() checks
  // for that itself.
  uint16_t lastStage() const { return LiveStatusFrame(answers.back().data()).WorkStage(); }
};

TEST_F(SimOnline, AnswersFramesOnItsClockFromTheStart) {
  command(OnlineArgPoll);
  EXPECT_FALSE(lastIsFrame()) << "not started";
  command(OnlineArgStart);
  ASSERT_TRUE(lastIsFrame());
  EXPECT_EQ(lastStage(), online::StageWarmUp);
  EXPECT_EQ(LiveStatusFrame(answers.back().data()).TimerSeconds(), 0);
  clock += OnlineScript::kCalibration + 0.5;
  command(OnlineArgPoll);
  ASSERT_TRUE(lastIsFrame());
  EXPECT_EQ(lastStage(), online::StageCalibration);
  // The clock moved by kCalibration + 0.5 since the start, so the answer must equal the script's
  // frame at exactly that time.
  EXPECT_EQ(answers.back(), instrument.script().frameAt(OnlineScript::kCalibration + 0.5));

  // A new start begins the run again.
  command(OnlineArgStart);
  // The clock has not moved since the last poll, so only the new start can have put the run back
  // to its first stage.
  EXPECT_EQ(lastStage(), online::StageWarmUp);

  // The stop is answered once more; then the instrument has left online mode.
  command(OnlineArgStop);
  EXPECT_TRUE(lastIsFrame());
  EXPECT_FALSE(instrument.online());
  command(OnlineArgPoll);
  EXPECT_FALSE(lastIsFrame());
  // Six commands, six answers: polls outside online mode are answered too, but not with a status
  // frame.
  EXPECT_EQ(answers.size(), 6u);
}

TEST_F(SimOnline, OutsideItsWarmUpScreenItRefuses) {
  instrument.setScreen(sim::SimInstrument::Screen::Elsewhere);
  command(OnlineArgStart);
  // The refused start still gets one answer, which is not a status frame.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(lastIsFrame());
  EXPECT_FALSE(instrument.online());
  command(OnlineArgStop);
  EXPECT_EQ(answers.size(), 1u) << "a stop outside online mode goes unanswered";
}

}  // namespace
