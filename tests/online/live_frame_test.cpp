// Online work hands each frame it shows to its listeners: every shown frame,
// in order, with the stage's fields scaled as the page shows them.
#include "common/number_format.h"
#include "online/live_frame.h"
#include "session/session.h"
#include "sim/online_script.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>
#include <set>

using common::Ctl;
using online::Field;
using online::LiveFrame;
using sim::OnlineScript;

namespace {

// Switches online work on against a simulated instrument and collects the frames that its listener
// receives. A tick moves the hand-driven clock, polls through Timer1Timer and lets processPending
// deliver the answer, which the listener appends to frames. The tests then compare those frames
// with the instrument's script and with the text in the fake window. runUntil reads frames.back(),
// so on() must have produced a first frame before it is called.
struct Listening : ::testing::Test {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  // Starting far from zero shows that a frame's seconds count from the switch-on: the first frame
  // is expected at 0.0 while this clock reads 1000.
  double clock = 1000;
  session::Session session{platform, window, window};
  std::vector<LiveFrame> frames;

  void SetUp() override {
    // The lambda reads the member on each call, so a change made in tick() reaches the instrument
    // without setting the clock again.
    instrument.setClock([this] { return clock; });
    session.exitAction = [] {};
    platform.plugInstrument(&instrument);
    session.FormShow();
    platform.processPending();
    session.online.addFrameListener([this](const LiveFrame& f) { frames.push_back(f); });
  }
  void on() {
    session.online.BtnOnLineClick();
    // Delivers the answer to the start command, so a start that succeeds leaves one frame in the
    // list before the first tick.
    platform.processPending();
  }
  void tick() {
    // The clock moves before the poll so that the answer describes the new instant.
    clock += 0.5;
    session.online.Timer1Timer();
    platform.processPending();
  }
  // Ticks until the run is at t seconds.
  void runUntil(double t) {
    while (frames.back().seconds < t) tick();
  }
};

QString shown(double v, common::Pattern p) { return common::formatPattern(v, p); }
// The cast drops the fraction, so 12.9 reads as 12. The value must not be negative, because
// converting a negative whole number of this type to unsigned is undefined.
QString whole(double v) { return common::formatUnsigned(uint64_t(v)); }

TEST_F(Listening, EveryShownFrameComesOnceInOrderWithThePollTime) {
  on();
  for (int i = 0; i < 20; ++i) tick();
  // One frame answers the start and twenty answer the ticks.
  ASSERT_EQ(frames.size(), 21u);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frame 20 is therefore at 10 s. Halves are exact in binary, so no rounding builds up over the
    // ticks.
    EXPECT_DOUBLE_EQ(frames[i].seconds, 0.5 * double(i));
    EXPECT_EQ(frames[i].payload, instrument.script().frameAt(0.5 * double(i))) << i;
    EXPECT_EQ(frames[i].session, frames[0].session);
  }
  // Off: the answer to the stop is dropped; on again: a new session from 0 s.
  session.online.BtnOnLineClick();
  platform.processPending();
  EXPECT_EQ(frames.size(), 21u);
  on();
  EXPECT_EQ(frames.back().seconds, 0.0);
  // Seconds restart at 0 with each switch-on, so the session number is what tells the frames of
  // two runs apart.
  EXPECT_EQ(frames.back().session, frames[0].session + 1);
}

TEST_F(Listening, ARefusedStartGivesNoFrameButTellsTheFailureListeners) {
  // On this screen the instrument's answer is not a status frame, which ends online work.
  instrument.setScreen(sim::SimInstrument::Screen::Elsewhere);
  int failures = 0;
  const int id = session.online.addFailureListener([&] { ++failures; });
  on();
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(failures, 1);
  session.online.removeListener(id);
  // The refusal left online work off, so this is a second start and a second refusal. A listener
  // still registered would bring the count to 2.
  on();
  EXPECT_EQ(failures, 1) << "removed";
}

// For each stage, the fields it carries read as the page shows them, and no other.
TEST_F(Listening, EachStageCarriesItsFieldsScaledAsThePageShowsThem) {
  struct Shown {
    Field field;
    // Ctl::Count stands for no control to compare: the field must be carried, but its text is not
    // checked.
    Ctl control;
    std::function<QString(double)> text;
  };
  // The pattern is captured by value because the returned lambda outlives the call that made it.
  auto p = [](common::Pattern pat) { return [pat](double v) { return shown(v, pat); }; };
  const std::function<QString(double)> w = whole;
  struct Case {
    // An instant inside the stage, late enough for its readings: the closed path still lacks its
    // end gas 0.5 s in, so its row looks at 12 s.
    double at;
    uint16_t stage;
    std::vector<Shown> fields;
  } cases[] = {
      {OnlineScript::kWarmUp + 3, online::StageWarmUp, {{Field::Timer, Ctl::Count, w}}},
      {OnlineScript::kCalibrationRead + 4,
       online::StageCalibration,
       {{Field::Timer, Ctl::Count, w}, {Field::CO2A, Ctl::Count, w}, {Field::CO2B, Ctl::Count, w}}},
      {OnlineScript::kOpenSetUp + 1,
       online::StageOpenParams,
       {{Field::Flow, Ctl::EditD2, p(common::kP0_00)},
        {Field::LeafArea, Ctl::EditD4, p(common::kP0_00)},
        {Field::PAR, Ctl::EditD6, w}}},
      {OnlineScript::kOpenGas + 10,
       online::StageOpenGas,
       {{Field::Flow, Ctl::EditD2, p(common::kP0_00)},
        {Field::LeafArea, Ctl::EditD3, p(common::kP0_00)},
        {Field::Pressure, Ctl::EditD4, p(common::kP0_000)},
        {Field::PAR, Ctl::EditD5, w},
        {Field::AirTemp, Ctl::EditD6, p(common::kP0_0)},
        {Field::LeafTemp, Ctl::EditD7, p(common::kP0_0)},
        {Field::CO2A, Ctl::EditCO2A, w},
        {Field::CO2B, Ctl::EditCO2B, w},
        {Field::RHA, Ctl::EditRHA, p(common::kP0_0)},
        {Field::RHB, Ctl::EditRHB, p(common::kP0_0)}}},
      {OnlineScript::kOpenResults + 2,
       online::StageOpenResults,
       {{Field::Pn, Ctl::EditPn, p(common::kP0_00)},
        {Field::Tr, Ctl::EditTr, p(common::kP0_00)},
        {Field::Gs, Ctl::EditGs, p(common::kP0_00)},
        {Field::Ci, Ctl::EditCi, p(common::kP0_0)}}},
      {OnlineScript::kClosedSetUp + 1,
       online::StageClosedParams,
       {{Field::Volume, Ctl::EditD2, p(common::kP0_00)},
        {Field::LeafArea, Ctl::EditD4, p(common::kP0_00)},
        {Field::PAR, Ctl::EditD6, w}}},
      {OnlineScript::kClosedGas + 12,
       online::StageClosedGas,
       {{Field::Volume, Ctl::EditD2, p(common::kP0_00)},
        {Field::LeafArea, Ctl::EditD3, p(common::kP0_00)},
        {Field::Pressure, Ctl::EditD4, p(common::kP0_000)},
        {Field::PAR, Ctl::EditD5, w},
        {Field::AirTemp, Ctl::EditD6, p(common::kP0_0)},
        {Field::Timer, Ctl::EditD7, w},
        {Field::CO2A, Ctl::EditCO2A, w},
        {Field::CO2B, Ctl::EditCO2B, w},
        {Field::RHA, Ctl::EditRHA, p(common::kP0_0)},
        {Field::RHB, Ctl::EditRHB, p(common::kP0_0)}}},
      {OnlineScript::kClosedResults + 2,
       online::StageClosedResults,
       {{Field::Pn, Ctl::EditPn, p(common::kP0_00)}, {Field::Tr, Ctl::EditTr, p(common::kP0_00)}}},
  };
  on();
  // The rows must stay in rising order of time. runUntil only goes forward, so an earlier instant
  // would leave the previous row's frame in place.
  for (const Case& c : cases) {
    runUntil(c.at);
    const LiveFrame& f = frames.back();
    SCOPED_TRACE(c.stage);
    ASSERT_EQ(f.stage(), c.stage);
    std::set<Field> carried;
    for (const Shown& s : c.fields) {
      carried.insert(s.field);
      const auto v = f.value(s.field);
      ASSERT_TRUE(v.has_value()) << int(s.field);
      if (s.control != Ctl::Count) {
        EXPECT_EQ(s.text(*v), window[s.control].text) << int(s.field);
      }
    }
    // Going through the whole range of fields catches one that a stage carries without being
    // listed in its row.
    for (int i = 0; i < online::kFieldCount; ++i)
      if (!carried.count(Field(i))) {
        EXPECT_FALSE(f.carries(Field(i))) << "field " << i;
      }
    if (online::isGasStage(c.stage)) {
      EXPECT_EQ(f.fileName, window[Ctl::EditD1].text);
    }
  }
}

TEST_F(Listening, NoEndGasYetMeansNoEndGasFields) {
  on();
  // One tick into the closed gas stage the first gas has been read and the second has not, so the
  // A fields are present while the B fields and their group box are absent.
  runUntil(OnlineScript::kClosedGas + 0.5);
  ASSERT_EQ(frames.back().stage(), online::StageClosedGas);
  EXPECT_FALSE(window[Ctl::GroupBox4].visible);
  EXPECT_FALSE(frames.back().carries(Field::CO2B));
  EXPECT_FALSE(frames.back().carries(Field::RHB));
  EXPECT_TRUE(frames.back().carries(Field::RHA));
}

}  // namespace
