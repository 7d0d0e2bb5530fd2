// The simulated HID controller: device changes, check-out and report delivery.
#include "link/protocol.h"
#include "sim/sim_platform.h"

#include <gtest/gtest.h>

namespace {

// Drives a simulated HID platform by hand and checks what its callbacks see. Tests plug devices,
// call start(), then pump events with processPending(), which raises the change notices and report
// deliveries counted here. The instrument sends through its own callback, which this fixture never
// assigns, so tests plug it in before calling send().
struct SimPlatformTest : ::testing::Test {
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  int changes = 0;
  std::vector<uint8_t> delivered;  // first payload byte of each report read
  ilink::HidDevice* device = nullptr;

  void SetUp() override {
    platform.OnDeviceChange = [this] { ++changes; };
    platform.OnDeviceData = [this](ilink::HidDevice& d) {
      uint8_t r[65];
      // A failed ASSERT leaves only this lambda, so the test goes on with nothing added to
      // delivered.
      ASSERT_TRUE(d.ReadFile(r, 65));
      EXPECT_EQ(r[0], 0) << "report ID";
      delivered.push_back(r[1]);
    };
  }
  void send(uint8_t tag) {
    sim::Payload p{};
    p[0] = tag;
    instrument.send(p);
  }
  std::vector<ilink::HidDeviceInfo> list() {
    std::vector<ilink::HidDeviceInfo> l;
    platform.Enumerate([&](const ilink::HidDeviceInfo& d, int) {
      l.push_back(d);
      // True asks for the next device, so the whole list is collected.
      return true;
    });
    return l;
  }
};

TEST_F(SimPlatformTest, TheListIsBuiltByTheFirstNoticeAndEachChangeRaisesOne) {
  platform.plugKeyboard();
  platform.plugInstrument(&instrument);
  EXPECT_TRUE(list().empty()) << "no list before the first device-change notice";
  platform.start();
  platform.processPending();
  // Two devices were plugged before start(), yet they share a single notice.
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(list().size(), 2u);
  // Entries follow plug order: the keyboard is 0 and the instrument 1.
  EXPECT_EQ(list()[1].VendorID, ilink::InstrumentVendorID);
  EXPECT_EQ(list()[1].ProductID, ilink::InstrumentProductID);

  const std::string mouse = platform.plugMouse();
  platform.processPending();
  EXPECT_EQ(changes, 2);
  platform.unplug(mouse);
  platform.processPending();
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(SimPlatformTest, EnumerationStopsWhenTheCallbackAnswersFalse) {
  platform.plugKeyboard();
  platform.plugMouse();
  platform.start();
  platform.processPending();
  int offered = 0;
  // The first call makes offered 1, and 1 < 1 is false; with two devices listed, a loop that
  // ignored the answer would reach 2.
  platform.Enumerate([&](const ilink::HidDeviceInfo&, int) { return ++offered < 1; });
  EXPECT_EQ(offered, 1);
}

TEST_F(SimPlatformTest, ReportsArriveInOrderOnlyWhileCheckedOut) {
  platform.plugInstrument(&instrument);
  platform.start();
  platform.processPending();
  send(1);  // nobody holds the device: lost, as on the wire
  device = platform.CheckOutByIndex(0);
  ASSERT_NE(device, nullptr);
  for (uint8_t t = 2; t < 6; ++t) send(t);
  platform.processPending();
  EXPECT_EQ(delivered, (std::vector<uint8_t>{2, 3, 4, 5}));

  platform.CheckIn(device);
  send(6);
  platform.processPending();
  // Still the four reports 2 to 5: events ran while the device was released, so 6 was not
  // delivered.
  EXPECT_EQ(delivered.size(), 4u) << "nothing after a release";
}

TEST_F(SimPlatformTest, ReleaseAndCheckOutInOneEventLoseNoReport) {
  platform.plugInstrument(&instrument);
  platform.start();
  platform.processPending();
  device = platform.CheckOutByIndex(0);
  for (uint8_t t = 1; t <= 16; ++t) send(t);
  // Delivers reports 1 to 5 and leaves 6 to 16 waiting across the release.
  platform.deliverReports(5);
  // A keyboard came: the controller releases and checks out in one handler.
  platform.CheckIn(device);
  // Sent while released, but it still arrives because the device is checked out again before
  // events are processed.
  send(17);
  device = platform.CheckOutByIndex(0);
  platform.processPending();
  ASSERT_EQ(delivered.size(), 17u);
  // Checks order as well as count: the eleven waiting reports must come before 17.
  for (uint8_t t = 1; t <= 17; ++t) EXPECT_EQ(delivered[t - 1], t);
}

TEST_F(SimPlatformTest, WritesReachTheInstrumentOnlyWhenOpen) {
  platform.plugInstrument(&instrument, /*openable=*/false);
  platform.start();
  platform.processPending();
  device = platform.CheckOutByIndex(0);
  // Check-out succeeds even for a device that can't be opened, so a non-null pointer doesn't mean
  // writes will work; isOpen() tells.
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->isOpen());
  uint8_t report[65] = {};
  EXPECT_FALSE(device->WriteFile(report, 65));
  EXPECT_TRUE(instrument.received().empty());
}

}  // namespace
