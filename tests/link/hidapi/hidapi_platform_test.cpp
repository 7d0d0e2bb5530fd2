// The hidapi platform over a fake hidapi: device list and device changes,
// delivery of reports, release, and nodes that cannot be opened.
#include "platform_fixture.h"

#include <QMetaObject>
#include <thread>

namespace fake_hid {
namespace {

using ilink::HidDevice;
using ilink::HidDeviceInfo;

class HidapiPlatformList : public PlatformFixture {};

TEST_F(HidapiPlatformList, ListIsBuiltByTheFirstDeviceChangeAfterStart) {
  makePlatform();
  int offered = 0;
  // The comma operator counts the call and then returns true, which asks for the next device.
  platform->Enumerate([&](const HidDeviceInfo&, int) { return ++offered, true; });
  EXPECT_EQ(offered, 0);
  EXPECT_EQ(platform->CheckOutByIndex(0), nullptr);
  pump();
  EXPECT_EQ(changes, 0);  // nothing before the window is shown

  platform->start();
  // A second start must not bring a second device change; the count below stays at 1.
  platform->start();
  pump();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(indexOf(kInstrumentPath), 0);
}

TEST_F(HidapiPlatformList, OffersEveryNodeOnceInPathOrderWithItsAttributes) {
  // Attached out of order and with a duplicate: four attached entries besides or including the
  // instrument must come out as three devices, with the instrument between hidraw0 and hidraw10.
  fake->attach("/dev/hidraw10", 0x046D, 0xC077, QStringLiteral("USB Optical Mouse"));
  fake->attach("/dev/hidraw0", 0x046D, 0xC31C, QStringLiteral("USB Keyboard"));
  fake->attach("/dev/hidraw0", 0x046D, 0xC31C, QStringLiteral("USB Keyboard"));  // second usage
  startPlatform();

  std::vector<HidDeviceInfo> offered;
  std::vector<int> indexes;
  platform->Enumerate([&](const HidDeviceInfo& d, int i) {
    offered.push_back(d);
    indexes.push_back(i);
    return true;
  });
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(offered[0].path, "/dev/hidraw0");
  EXPECT_EQ(offered[0].product, QStringLiteral("USB Keyboard"));
  EXPECT_EQ(offered[1].path, kInstrumentPath);
  EXPECT_EQ(offered[1].VendorID, ilink::InstrumentVendorID);
  EXPECT_EQ(offered[1].ProductID, ilink::InstrumentProductID);
  EXPECT_EQ(offered[2].path, "/dev/hidraw10");

  int calls = 0;
  // Returning false ends the walk, so one call is made although three devices are listed.
  platform->Enumerate([&](const HidDeviceInfo&, int) { return ++calls, false; });
  EXPECT_EQ(calls, 1);

  // Checking out by an index gives that device.
  HidDevice* d = platform->CheckOutByIndex(1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Attributes().path, kInstrumentPath);
  EXPECT_EQ(d->Caps().InputReportByteLength, 65);  // no sysfs here
  // A device that is already checked out is returned again, not replaced by a second object.
  EXPECT_EQ(platform->CheckOutByIndex(1), d);
  // The indexes run from 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(platform->CheckOutByIndex(3), nullptr);
}

TEST_F(HidapiPlatformList, DeviceChangeComesOnlyWhenTheSetChangedAndSeesTheNewList) {
  startPlatform();
  // The same nodes as before, so the count stays at the one change that start brought.
  platform->checkDeviceSet();
  EXPECT_EQ(changes, 1);

  // -2 means that the handler has not run; -1 is what indexOf gives for a path that is not listed.
  int keyboardIndexSeen = -2;
  // Looks the node up from inside the handler, so the platform must have replaced its list before
  // it raises the change.
  onChange = [&] { keyboardIndexSeen = indexOf("/dev/hidraw0"); };
  fake->attach("/dev/hidraw0", 0x046D, 0xC31C);
  platform->checkDeviceSet();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(keyboardIndexSeen, 0);

  // Hot-plug notices of one burst make one device change.
  fake->detach("/dev/hidraw0");
  platform->noteHotplugEvent();
  platform->noteHotplugEvent();
  platform->noteHotplugEvent();
  pump();
  // Three notices add one change, from 2 to 3. With one change per notice it would be 5.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(keyboardIndexSeen, -1);
}

// The user's reconnect: a device change at once, over a list read afresh
// (a node that came without a hot-plug notice is seen); none before start.
TEST_F(HidapiPlatformList, DeviceChangeNowListsAfreshAtOnce) {
  makePlatform();
  platform->deviceChangeNow();
  EXPECT_EQ(changes, 0);
  startPlatform();
  ASSERT_EQ(changes, 1);

  int keyboardIndexSeen = -2;
  onChange = [&] { keyboardIndexSeen = indexOf("/dev/hidraw0"); };
  fake->attach("/dev/hidraw0", 0x046D, 0xC31C);
  // No pump() between this call and the checks: the change has to be raised before the call
  // returns.
  platform->deviceChangeNow();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(keyboardIndexSeen, 0);
}

class HidapiPlatformDelivery : public PlatformFixture {};

TEST_F(HidapiPlatformDelivery, EveryReportRaisesOneEventInOrderWithReportIdZero) {
  startPlatform();
  HidDevice* d = checkOut();
  ASSERT_TRUE(d->isOpen());
  fake->feed(kInstrumentPath, 0, 300);
  // The fed reports pass through the reader thread first. Once it is idle all 300 are queued, and
  // what remains is handing them over while this thread pumps.
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 300; }));
  // Gives surplus events a chance to arrive, so that the exact comparison below would catch a
  // report delivered twice.
  pump();

  EXPECT_EQ(sequences(), range(0, 300));
  for (auto& e : events) {
    EXPECT_EQ(e.device, d);
    EXPECT_EQ(e.reportId, 0);
    EXPECT_EQ(e.lastByte, 0xA5);
    EXPECT_TRUE(e.secondReadFailed);  // one report per event
  }
}

TEST_F(HidapiPlatformDelivery, WriteFileSendsTheReportAsGiven) {
  startPlatform();
  HidDevice* d = checkOut();
  uint8_t report[ilink::kReportSize] = {0, 0x11, 0, 0, 0, 0x20};
  EXPECT_TRUE(d->WriteFile(report, sizeof report));
  // The reader thread of the open device uses the same Wire, so the mutex is held while the record
  // is read.
  std::lock_guard lock(fake->wire->mutex);
  ASSERT_EQ(fake->wire->written.size(), 1u);
  // The leading zero and the trailing zeros count too: the report must reach the wire whole, with
  // nothing stripped.
  EXPECT_EQ(fake->wire->written[0], Report(report, report + sizeof report));
}

// Part of a command is no command: a write that takes fewer bytes fails.
TEST_F(HidapiPlatformDelivery, AShortWriteIsNoWrite) {
  startPlatform();
  HidDevice* d = checkOut();
  // One byte less than a full report, the smallest shortfall there is.
  fake->wire->writeLimit = int(ilink::kReportSize) - 1;
  uint8_t report[ilink::kReportSize] = {0, 0x11, 0, 0, 0, 0x20};
  EXPECT_FALSE(d->WriteFile(report, sizeof report));
}

TEST_F(HidapiPlatformDelivery, ALongBurstLetsOtherEventsInBetweenBatches) {
  startPlatform();
  checkOut();
  // One and a half batches, so the delivery cannot finish in one go.
  const int total = 3 * ilink::hidapi::HidapiPlatform::kDrainBatch / 2;
  fake->feed(kInstrumentPath, 0, total);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  size_t deliveredBeforeOther = 0;
  // Queued after the reports' wake-up, so it runs behind the first batch. The remaining half batch
  // has to come after it; a delivery that emptied the queue in one go would give total here
  // instead of kDrainBatch.
  QMetaObject::invokeMethod(
      platform.get(), [&] { deliveredBeforeOther = events.size(); }, Qt::QueuedConnection);
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= size_t(total); }));

  EXPECT_EQ(deliveredBeforeOther, size_t(ilink::hidapi::HidapiPlatform::kDrainBatch));
  EXPECT_EQ(sequences(), range(0, uint32_t(total)));
}

class HidapiPlatformRelease : public PlatformFixture {};

TEST_F(HidapiPlatformRelease, ReportsOfAReleasedDeviceAreNeverDelivered) {
  startPlatform();
  HidDevice* d = checkOut();
  fake->feed(kInstrumentPath, 0, 50);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));  // queued, wake-up posted, reader inside a read

  platform->CheckIn(d);
  // CheckIn does not promise that the node is closed on return, so the test pumps until the
  // connection is gone.
  ASSERT_TRUE(pumpUntil([&] { return openConnections() == 0; }));
  // No connection is left to read these five, and neither they nor the 50 queued before the
  // release may raise an event.
  fake->feed(kInstrumentPath, 50, 5);
  pump();

  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(closedDuringRead());
  platform->CheckIn(d);  // a second release of the same object is ignored
}

TEST_F(HidapiPlatformRelease, ReleasedInsideADataEventThatPumpsNothingMoreArrives) {
  startPlatform();
  HidDevice* d = checkOut();
  onData = [&](HidDevice&) {
    // The tenth event carries number 9. Releasing there leaves 40 reports queued, and the nested
    // pump gives them every chance to slip through.
    if (events.size() != 10) return;
    platform->CheckIn(d);
    pump(3);  // the real close runs in here
  };
  fake->feed(kInstrumentPath, 0, 50);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  ASSERT_TRUE(pumpUntil([&] { return openConnections() == 0; }));
  pump();
  // Numbers 0 to 9: the event that made the release is the last one.
  EXPECT_EQ(sequences(), range(0, 10));
  EXPECT_FALSE(closedDuringRead());
}

TEST_F(HidapiPlatformRelease, DestroyingThePlatformJoinsItsReaders) {
  startPlatform();
  checkOut();
  fake->feed(kInstrumentPath, 0, 10);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  // Nothing was pumped since the feed, so ten reports are still waiting when the platform goes.
  // They must be dropped, not delivered.
  platform.reset();
  // Runs what may still be posted; nothing of it may reach the destroyed platform.
  pump();
  EXPECT_EQ(openConnections(), 0);
  EXPECT_FALSE(closedDuringRead());
  EXPECT_TRUE(events.empty());
}

// Where the instrument is released and checked out again while a keyboard
// comes: the program sees two device objects, the wire sees no gap.
enum class Swap { BetweenEvents, InsideDataEvent, InEventPumpedByDataEvent };

// Runs the same test once for each moment of the swap; GetParam() tells which.
class HidapiPlatformSwap : public PlatformFixture, public ::testing::WithParamInterface<Swap> {
 protected:
  HidDevice* current = nullptr;
  // Release and check-out follow each other with no event loop between them, which gives the
  // platform the chance to keep the node open. The index is looked up again because it depends on
  // the current list.
  void swapDevice() {
    platform->CheckIn(current);
    current = platform->CheckOutByIndex(indexOf(kInstrumentPath));
  }
};

TEST_P(HidapiPlatformSwap, ReleaseAndCheckOutOfTheSameNodeKeepEveryReport) {
  startPlatform();
  current = checkOut();
  HidDevice* first = current;
  constexpr uint32_t kSwapAt = 40;
  if (GetParam() == Swap::InsideDataEvent) {
    onData = [&](HidDevice&) {
      // Chosen by report number, so the swap happens once, in the event of report 40. Reports 41
      // to 99 are queued by then and must go to the new object.
      if (events.back().sequence == kSwapAt) swapDevice();
    };
  } else if (GetParam() == Swap::InEventPumpedByDataEvent) {
    onData = [&](HidDevice&) {
      if (events.back().sequence != kSwapAt) return;
      // Posted instead of called, so the swap runs from the event loop that pump() turns inside
      // this data event.
      QMetaObject::invokeMethod(
          platform.get(), [&] { swapDevice(); }, Qt::QueuedConnection);
      pump(3);  // as the results table does while it fills
    };
  }

  fake->feed(kInstrumentPath, 0, 100);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  // Here all 100 reports are queued and none has been delivered, so the new object has to receive
  // them all.
  if (GetParam() == Swap::BetweenEvents) swapDevice();
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 100; }));
  // A second hundred shows that the reader still works after the swap, beyond what was already
  // queued.
  fake->feed(kInstrumentPath, 100, 100);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 200; }));
  pump();

  EXPECT_EQ(sequences(), range(0, 200));
  EXPECT_NE(current, first);
  EXPECT_TRUE(current->isOpen());
  EXPECT_EQ(events.back().device, current);
  EXPECT_EQ(openConnections(), 1);  // the node was never closed
}

INSTANTIATE_TEST_SUITE_P(Swaps, HidapiPlatformSwap,
                         ::testing::Values(Swap::BetweenEvents, Swap::InsideDataEvent, Swap::InEventPumpedByDataEvent));

TEST_F(HidapiPlatformRelease, AFailedNodeIsNoticedAndOpenedAfreshWhenItComesBack) {
  startPlatform();
  HidDevice* d = checkOut();
  fake->setFailed(kInstrumentPath, true);  // unplugged and back within one poll: same path
  // The reader thread has to meet the failure before a check can notice it, and when that happens
  // is up to the scheduler. The bound only keeps a broken build from looping forever. The paths
  // are unchanged, so the second change can come from the failure alone.
  for (int i = 0; i < 1000000 && changes < 2; ++i) {
    platform->checkDeviceSet();
    std::this_thread::yield();
  }
  ASSERT_EQ(changes, 2);
  // Cleared before the check-out, or reads on the new connection would fail as well.
  fake->setFailed(kInstrumentPath, false);

  platform->CheckIn(d);
  HidDevice* again = checkOut();
  fake->feed(kInstrumentPath, 0, 5);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 5; }));
  EXPECT_EQ(sequences(), range(0, 5));
  EXPECT_EQ(events.back().device, again);
  // The failed connection is closed and the fresh one is open; 2 would mean that the old one was
  // left behind.
  EXPECT_EQ(openConnections(), 1);
  EXPECT_FALSE(closedDuringRead());
}

class HidapiPlatformOpen : public PlatformFixture {};

TEST_F(HidapiPlatformOpen, AnUnopenableNodeGivesAClosedDeviceUntilARetryOpensIt) {
  // Set before the start, so the first attempt to open the node fails.
  fake->unopenable.insert(kInstrumentPath);
  startPlatform();
  HidDevice* d = platform->CheckOutByIndex(0);
  ASSERT_NE(d, nullptr);
  // The check-out still gives an object, so the caller must ask isOpen(); reads and writes on a
  // closed device return false.
  EXPECT_FALSE(d->isOpen());
  uint8_t report[ilink::kReportSize] = {};
  EXPECT_FALSE(d->WriteFile(report, sizeof report));
  EXPECT_FALSE(d->ReadFile(report, sizeof report));

  // udev applies the node's permissions a moment after announcing it.
  fake->unopenable.clear();
  ASSERT_TRUE(pumpUntil([&] { return d->isOpen(); }));
  EXPECT_TRUE(pumpUntil([&] { return changes == 2; }));  // so the program looks again
  fake->feed(kInstrumentPath, 0, 3);
  ASSERT_TRUE(fake->waitIdle(kInstrumentPath));
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 3; }));
  EXPECT_EQ(sequences(), range(0, 3));
  // The object handed out earlier has become usable; the caller need not check out again to get
  // the reports.
  EXPECT_EQ(events[0].device, d);
}

TEST_F(HidapiPlatformOpen, RetriesEndAndAReleaseStopsThem) {
  fake->unopenable.insert(kInstrumentPath);
  makePlatform(3);
  startPlatform();
  HidDevice* d = platform->CheckOutByIndex(0);
  pump(50);
  // By now the attempts have run out. Making the node openable must change nothing: no connection,
  // and no second device change.
  fake->unopenable.clear();
  pump(50);
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(openConnections(), 0);
  EXPECT_EQ(changes, 1);

  // Released while still retrying: it is not opened behind the program's back.
  fake->unopenable.insert(kInstrumentPath);
  // The spent device is released and a new one checked out, then released at once while its node
  // still cannot be opened.
  platform->CheckIn(d);
  HidDevice* again = platform->CheckOutByIndex(0);
  platform->CheckIn(again);
  fake->unopenable.clear();
  // Time enough for a leftover attempt to show itself; it would succeed now and leave a connection
  // open.
  pump(50);
  EXPECT_EQ(openConnections(), 0);
}

}  // namespace
}  // namespace fake_hid
