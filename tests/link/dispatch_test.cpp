// Each arriving report goes to the one step its LinkState names.
#include "link/link.h"
#include "link/trace.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ilink;

namespace {

struct Dispatch : ::testing::Test {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  Link link{platform, window};
  std::vector<std::pair<std::string, std::array<uint8_t, 64>>> calls;

  void SetUp() override {
    auto record = [this](const char* step) {
      return [this, step](const uint8_t* p) {
        std::array<uint8_t, 64> a;
        std::copy(p, p + 64, a.begin());
        calls.emplace_back(step, a);
      };
    };
    link.setSteps({record("count"), record("packet"), record("status")});
    platform.OnDeviceChange = [this] { link.HidDev1DeviceChange(); };
    platform.OnDeviceData = [this](HidDevice&) { link.HidDev1DeviceData(); };
    platform.plugInstrument(&instrument);
    platform.start();
    platform.processPending();
    ASSERT_TRUE(link.DeviceConnected);
  }

  // The instrument sends one report whose payload starts with tag.
  void arrive(uint8_t tag) {
    sim::Payload p{};
    p[0] = tag;
    p[63] = 0xEE;
    instrument.send(p);
    platform.processPending();
  }
};

TEST_F(Dispatch, EachStateRoutesToItsStep) {
  const struct {
    int32_t state;
    const char* step;  // nullptr: read and dropped
  } cases[] = {
      {StateAwaitCount, "count"},
      {StateReceiving, "packet"},
      {StateOnline, "status"},
      {StateIdle, nullptr},
      {0, nullptr},
      {18, nullptr},
  };
  uint8_t tag = 1;
  for (const auto& c : cases) {
    calls.clear();
    link.setLinkState(c.state);
    arrive(tag);
    // The report is consumed whatever the state.
    EXPECT_EQ(link.InputReport[0], 0) << "report ID";
    EXPECT_EQ(link.InputReport[1], tag);
    EXPECT_EQ(link.InputReport[64], 0xEE);
    if (c.step) {
      ASSERT_EQ(calls.size(), 1u) << c.state;
      EXPECT_EQ(calls[0].first, c.step);
      EXPECT_EQ(calls[0].second[0], tag) << "payload byte i is report byte i + 1";
      EXPECT_EQ(calls[0].second[63], 0xEE);
    } else {
      EXPECT_TRUE(calls.empty()) << c.state;
    }
    ++tag;
  }
}

TEST_F(Dispatch, AStepThatChangesTheStateAffectsOnlyLaterReports) {
  link.setSteps({[this](const uint8_t*) {
                   calls.push_back({"count", {}});
                   link.setLinkState(StateReceiving);
                 },
                 [this](const uint8_t*) {
                   calls.push_back({"packet", {}});
                 },
                 nullptr});
  link.setLinkState(StateAwaitCount);
  sim::Payload p{};
  instrument.send(p);
  instrument.send(p);
  platform.processPending();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, "count");
  EXPECT_EQ(calls[1].first, "packet");
}

// The link is the one owner of LinkState: each listener hears a change once,
// with the new state already in place, and nothing when the state stays.
TEST_F(Dispatch, EachStateChangeIsToldOnceAfterItIsMade) {
  std::vector<std::pair<int32_t, int32_t>> heard;  // told, LinkState as the listener saw it
  const int first = link.addStateListener([&](int32_t s) { heard.emplace_back(s, link.LinkState); });
  int second = 0;
  int secondHeard = 0;
  second = link.addStateListener([&](int32_t) {
    ++secondHeard;
    link.removeStateListener(second);  // a listener may leave while it is told
  });
  link.setLinkState(StateAwaitCount);
  link.setLinkState(StateReceiving);
  link.setLinkState(StateReceiving);  // each block request asks again
  link.setLinkState(StateIdle);
  EXPECT_EQ(heard, (std::vector<std::pair<int32_t, int32_t>>{
                       {StateAwaitCount, StateAwaitCount}, {StateReceiving, StateReceiving}, {StateIdle, StateIdle}}));
  EXPECT_EQ(secondHeard, 1);
  link.removeStateListener(first);
  link.setLinkState(StateOnline);
  EXPECT_EQ(heard.size(), 3u) << "a removed listener hears nothing";
  EXPECT_EQ(link.LinkState, StateOnline);
}

TEST_F(Dispatch, ReportsOfAnUnpluggedInstrumentNeverArrive) {
  link.setLinkState(StateReceiving);
  sim::Payload p{};
  instrument.send(p);
  platform.unplug(platform.checkedOutPath());
  platform.processPending();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(link.LinkState, StateReceiving) << "a device change leaves the link state alone";
}

// Every report exchanged is kept for the diagnostic report, without a trace
// file as with one; with one, the kept lines are the file's lines.
TEST_F(Dispatch, TheExchangeIsKeptWithOrWithoutATraceFile) {
  ilink::clearRecentTrace();
  link.SendCommand(0x11);  // the simulated instrument may answer it: those reports are kept too
  arrive(0x42);
  QList<QByteArray> kept = ilink::recentTraceLines();
  ASSERT_GE(kept.size(), 2);
  EXPECT_TRUE(kept.first().contains(" OUT 00 11 00 00 00")) << kept.first().toStdString();
  EXPECT_TRUE(kept.last().contains(" IN 00 42 ")) << kept.last().toStdString();
  EXPECT_TRUE(kept.last().endsWith(" ee")) << kept.last().toStdString();

  QTemporaryDir dir;
  ilink::Trace trace;
  ASSERT_TRUE(trace.open(dir.filePath("trace.txt").toStdString()));
  link.setTrace(&trace);
  link.SendCommand(0x12);
  arrive(0x43);
  link.setTrace(nullptr);
  QFile f(dir.filePath("trace.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QByteArray> written = f.readAll().split('\n');
  ASSERT_TRUE(written.last().isEmpty());  // the last line ends too
  written.removeLast();
  const QList<QByteArray> before = kept;
  kept = ilink::recentTraceLines();
  ASSERT_GE(written.size(), 2);
  EXPECT_EQ(kept.mid(0, before.size()), before);
  EXPECT_EQ(kept.mid(before.size()), written);
}

}  // namespace
