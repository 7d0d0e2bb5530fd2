// A platform over the fake hidapi, with every delay at zero, recording the
// events it raises.
#pragma once

#include "fake_hid_backend.h"
#include "link/hidapi/hidapi_platform.h"
#include "link/protocol.h"
#include "pump.h"

#include <gtest/gtest.h>

namespace fake_hid {

// Runs a HidapiPlatform over a shared FakeBackend and turns its callbacks into data that tests can
// inspect. SetUp attaches one instrument before any platform exists; a test then starts the
// platform and checks a device out by path. The callbacks count changes and append events before
// passing control to the optional onChange and onData hooks. A test that needs another retry count
// calls makePlatform before startPlatform, which builds a default platform only when there is
// none.
inline const std::string kInstrumentPath = "/dev/hidraw3";

class PlatformFixture : public ::testing::Test {
 protected:
  struct Event {
    ilink::HidDevice* device;
    uint32_t sequence;
    uint8_t reportId;
    uint8_t lastByte;
    bool secondReadFailed;
  };

  void SetUp() override { fake->attach(kInstrumentPath, ilink::InstrumentVendorID, ilink::InstrumentProductID); }

  void makePlatform(int openRetries = 10) {
    ilink::hidapi::PlatformOptions o;
    o.backend = fake;
    o.watch = ilink::hidapi::HotplugWatch::None;
    o.firstChangeDelayMs = 0;
    o.coalesceMs = 0;
    o.openRetryIntervalMs = 0;
    o.openRetries = openRetries;
    o.readTimeoutMs = 5;
    o.sysfsRoot = "/nonexistent";
    platform = std::make_unique<ilink::hidapi::HidapiPlatform>(o);
    platform->OnDeviceChange = [this] {
      ++changes;
      if (onChange) onChange();
    };
    platform->OnDeviceData = [this](ilink::HidDevice& d) {
      uint8_t report[ilink::kReportSize] = {0xFF};
      // These values remain when the first read fails, so such an event shows sequence 0 with
      // report ID 0xFF.
      Event e{&d, 0, 0xFF, 0, false};
      if (d.ReadFile(report, sizeof report)) {
        e.sequence = sequenceOf(report + 1);
        e.reportId = report[0];
        e.lastByte = report[ilink::kReportSize - 1];
      }
      // Records whether the callback had a second report to give; the read reuses the buffer, so
      // the fields above are taken first.
      e.secondReadFailed = !d.ReadFile(report, sizeof report);
      events.push_back(e);
      if (onData) onData(d);
    };
  }

  // Waits for a count of exactly one, so nothing else may raise a change before it. A failed wait
  // returns from this helper only, not from the calling test.
  void startPlatform() {
    if (!platform) makePlatform();
    platform->start();
    ASSERT_TRUE(pumpUntil([&] { return changes == 1; }));
  }

  // Gives -1 when the path is not listed, and checkOut hands that on to CheckOutByIndex.
  int indexOf(const std::string& path) {
    int found = -1;
    platform->Enumerate([&](const ilink::HidDeviceInfo& d, int i) {
      if (d.path == path) found = i;
      return true;
    });
    return found;
  }

  // Checks the node out and lets the platform settle before any report is fed.
  ilink::HidDevice* checkOut(const std::string& path = kInstrumentPath) {
    ilink::HidDevice* d = platform->CheckOutByIndex(indexOf(path));
    pump(3);
    return d;
  }

  std::vector<uint32_t> sequences() const {
    std::vector<uint32_t> s;
    for (auto& e : events) s.push_back(e.sequence);
    return s;
  }

  static std::vector<uint32_t> range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> s;
    for (uint32_t i = 0; i < count; ++i) s.push_back(first + i);
    return s;
  }

  int openConnections() {
    std::lock_guard lock(fake->wire->mutex);
    return fake->wire->openConnections;
  }
  bool closedDuringRead() {
    std::lock_guard lock(fake->wire->mutex);
    return fake->wire->closedDuringRead;
  }

  std::shared_ptr<FakeBackend> fake = std::make_shared<FakeBackend>();
  std::unique_ptr<ilink::hidapi::HidapiPlatform> platform;
  std::vector<Event> events;
  int changes = 0;
  std::function<void()> onChange;
  std::function<void(ilink::HidDevice&)> onData;
};

}  // namespace fake_hid
