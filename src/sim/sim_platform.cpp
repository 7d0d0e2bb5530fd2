/*
 * Presents simulated devices to the program as HID devices and moves their reports on Qt's event
 * loop. What an instrument sends waits in its entry's queue until a posted drain hands it, one
 * report at a time, to OnDeviceData, where ReadFile() picks it up. Plugging and unplugging change
 * entries_ at once, but the notice follows as a queued event. Until the event posted by start()
 * has run, nothing can be enumerated or checked out.
 */
#include "sim/sim_platform.h"

#include "common/log_categories.h"
#include "link/protocol.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace sim {

using ilink::HidDeviceInfo;

// One attached device, found by info.path. It is held through a unique_ptr because Device::entry
// and the instrument's send callback keep its address while entries_ grows and shrinks. The
// instrument is not owned and must live until it is unplugged or the platform is gone.
struct SimPlatform::Entry {
  HidDeviceInfo info;
  SimInstrument* instrument = nullptr;
  bool openable = true;
  std::unique_ptr<Device> device;  // while checked out
  bool releasing = false;          // checked in, handle kept until the event ends
  std::deque<Payload> queue;       // reports on their way to the program
  int unplugAfter = -1;            // reports to send before going away
};

// The handle the program holds. It has its own copy of the info, so Attributes() still works after
// an unplug has erased the entry.
class SimPlatform::Device : public ilink::HidDevice {
 public:
  explicit Device(Entry* e) : entry(e) {}
  const HidDeviceInfo& Attributes() const override { return info; }
  ilink::HidCaps Caps() const override { return {}; }
  bool isOpen() const override { return open; }
  bool WriteFile(const uint8_t* report, size_t length) override {
    if (!open || !entry || !entry->instrument) return false;
    // The instrument answers inside this call, but its reports are only queued, so OnDeviceData
    // never runs from within a write.
    entry->instrument->receive(report, length);
    return true;
  }
  bool ReadFile(uint8_t* report, size_t length) override {
    // Each delivered report can be read once. A full one needs 65 bytes, the report ID and 64 of
    // payload; a shorter buffer gets the beginning.
    if (!hasCurrent || length == 0) return false;
    report[0] = 0;
    std::memcpy(report + 1, current.data(), std::min(length - 1, current.size()));
    hasCurrent = false;
    return true;
  }

  Entry* entry;
  HidDeviceInfo info;
  bool open = true;
  Payload current{};
  bool hasCurrent = false;
};

SimPlatform::SimPlatform(QObject* parent) : QObject(parent) {}

SimPlatform::~SimPlatform() {
  // The send callbacks capture this platform, and an instrument may outlive it.
  for (auto& e : entries_)
    if (e->instrument) e->instrument->send = nullptr;
}

std::string SimPlatform::plug(const HidDeviceInfo& info, SimInstrument* instrument, bool openable) {
  auto e = std::make_unique<Entry>();
  e->info = info;
  if (e->info.path.empty()) e->info.path = "sim:" + std::to_string(nextId_);
  ++nextId_;
  e->instrument = instrument;
  e->openable = openable;
  Entry* raw = e.get();
  if (instrument) {
    instrument->send = [this, raw](const Payload& p) {
      // The kernel queues reports only for an open handle.
      if (raw->device || raw->releasing) {
        // After unplugAfterReports(path, 3), a 16-packet answer has its first 3 reports queued;
        // the third brings the count to 0 and posts the unplug, and the other 13 are dropped here.
        if (raw->unplugAfter == 0) return;  // on its way out
        raw->queue.push_back(p);
        postDrain();
        if (raw->unplugAfter > 0 && --raw->unplugAfter == 0) {
          // Not from inside the instrument's own send: after the reports it sent.
          const std::string path = raw->info.path;
          // The event carries the path, not the entry, which may be erased before it runs;
          // unplug() ignores a path it cannot find.
          QMetaObject::invokeMethod(
              this, [this, path] { unplug(path); }, Qt::QueuedConnection);
        }
      }
    };
  }
  entries_.push_back(std::move(e));
  qCDebug(common::lcSim) << "plugged" << raw->info.product << "at" << raw->info.path.c_str();
  postDeviceChange();
  return raw->info.path;
}

std::string SimPlatform::plugInstrument(SimInstrument* instrument, bool openable) {
  HidDeviceInfo info;
  info.VendorID = ilink::InstrumentVendorID;
  info.ProductID = ilink::InstrumentProductID;
  info.product = QStringLiteral("Photosynthesis instrument (simulated)");
  // plug() uses the same nextId_ for the path, so number 7 gives serial SIM0007 and path sim:7.
  info.serial = QStringLiteral("SIM%1").arg(nextId_, 4, 10, QLatin1Char('0'));
  return plug(info, instrument, openable);
}

std::string SimPlatform::plugKeyboard() {
  HidDeviceInfo info;
  info.VendorID = 0x046D;
  info.ProductID = 0xC31C;
  info.product = QStringLiteral("USB Keyboard");
  return plug(info);
}

std::string SimPlatform::plugMouse() {
  HidDeviceInfo info;
  info.VendorID = 0x046D;
  info.ProductID = 0xC077;
  info.product = QStringLiteral("USB Optical Mouse");
  return plug(info);
}

std::string SimPlatform::plugOtherProduct() {
  HidDeviceInfo info;
  info.VendorID = ilink::InstrumentVendorID;
  info.ProductID = 0x5740;
  info.product = QStringLiteral("Other device of the same vendor");
  return plug(info);
}

void SimPlatform::unplug(const std::string& path) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e->info.path == path; });
  if (it == entries_.end()) return;
  Entry* e = it->get();
  qCDebug(common::lcSim) << "unplugged" << e->info.product << "at" << path.c_str();
  if (e->instrument) e->instrument->send = nullptr;
  if (e->device) {
    // The program still holds the object until its device-change handler lets go.
    e->device->entry = nullptr;
    e->device->open = false;
    retired_.push_back(std::move(e->device));
  }
  entries_.erase(it);
  postDeviceChange();
}

// Counts reports sent from now on while the handle is held; those already queued are not included.
void SimPlatform::unplugAfterReports(const std::string& path, int reports) {
  if (Entry* e = find(path)) e->unplugAfter = reports;
}

bool SimPlatform::isAttached(const std::string& path) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](auto& e) { return e->info.path == path; });
}

std::string SimPlatform::checkedOutPath() const {
  for (auto& e : entries_)
    if (e->device) return e->info.path;
  return {};
}

SimPlatform::Entry* SimPlatform::find(const std::string& path) {
  for (auto& e : entries_)
    if (e->info.path == path) return e.get();
  return nullptr;
}

void SimPlatform::Enumerate(const EnumerateCallback& onEnumerate) {
  if (!listBuilt_) return;
  // Copy the paths: a callback may check a device out.
  std::vector<HidDeviceInfo> list;
  for (auto& e : entries_) list.push_back(e->info);
  for (int i = 0; i < int(list.size()); ++i)
    if (!onEnumerate(list[size_t(i)], i)) break;
}

// The index is a position in entries_ now, so one from Enumerate() holds only until the next plug
// or unplug. A device that is not openable is still returned, but with isOpen() false.
ilink::HidDevice* SimPlatform::CheckOutByIndex(int index) {
  if (!listBuilt_ || index < 0 || index >= int(entries_.size())) return nullptr;
  Entry* e = entries_[size_t(index)].get();
  if (e->device) return e->device.get();
  e->device = std::make_unique<Device>(e);
  e->device->info = e->info;
  e->device->open = e->openable;
  if (e->releasing) {
    // Checked out again in the same event: the handle and its queue were kept.
    e->releasing = false;
  } else {
    e->queue.clear();
  }
  // A drain passes over entries without a device, so one that ran between check-in and this
  // check-out left the kept reports waiting.
  if (!e->queue.empty()) postDrain();
  return e->device.get();
}

void SimPlatform::CheckIn(ilink::HidDevice* device) {
  for (auto& r : retired_)
    if (r.get() == device) return;  // unplugged already
  for (auto& e : entries_) {
    if (e->device.get() != device) continue;
    // Moved, not destroyed: the object lives in retired_ until the next device change has been
    // handled.
    retired_.push_back(std::move(e->device));
    e->releasing = true;
    if (!releasePosted_) {
      releasePosted_ = true;
      QMetaObject::invokeMethod(
          this, [this] { finishReleases(); }, Qt::QueuedConnection);
    }
    return;
  }
}

void SimPlatform::finishReleases() {
  releasePosted_ = false;
  for (auto& e : entries_) {
    if (e->releasing) {
      e->releasing = false;
      e->queue.clear();
    }
  }
}

// listBuilt_ turns true only inside the event, just before the first notice, so devices plugged
// earlier are covered by that one notice.
void SimPlatform::start() {
  if (listBuilt_) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        listBuilt_ = true;
        raiseDeviceChange();
      },
      Qt::QueuedConnection);
}

void SimPlatform::deviceChangeNow() {
  if (listBuilt_) raiseDeviceChange();
}

void SimPlatform::postDeviceChange() {
  if (!listBuilt_) return;  // the first notice builds the list anyway
  ++pendingChanges_;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (pendingChanges_ == 0) return;
        --pendingChanges_;
        raiseDeviceChange();
      },
      Qt::QueuedConnection);
}

void SimPlatform::raiseDeviceChange() {
  if (OnDeviceChange) OnDeviceChange();
  // Cleared only after the handler, which may still use an unplugged device or check it in. The
  // program must let go of such pointers before the handler returns.
  retired_.clear();
}

// Keeps at most one drain outstanding. The flag drops before drain() runs, so that reports left
// over or newly sent can post the next one. With a delay of 5 ms, a 16-packet block takes 16
// timers, about 80 ms.
void SimPlatform::postDrain() {
  if (drainPosted_) return;
  drainPosted_ = true;
  if (reportDelayMs_ > 0) {
    // A slow wire: one report per delay.
    QTimer::singleShot(reportDelayMs_, this, [this] {
      drainPosted_ = false;
      drain(1);
    });
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this] {
        drainPosted_ = false;
        drain(kDrainBatch);
      },
      Qt::QueuedConnection);
}

int SimPlatform::drain(int maxReports) {
  int delivered = 0;
  while (delivered < maxReports) {
    Entry* target = nullptr;
    // Searched afresh for each report, since the handler may check devices in or out or unplug
    // them. For the same reason the report leaves the queue before the callback, and dev is not
    // touched after it.
    for (auto& e : entries_)
      if (e->device && !e->queue.empty()) {
        target = e.get();
        break;
      }
    if (!target) return delivered;
    Device* dev = target->device.get();
    dev->current = target->queue.front();
    dev->hasCurrent = true;
    target->queue.pop_front();
    ++delivered;
    if (OnDeviceData) OnDeviceData(*dev);
  }
  for (auto& e : entries_)
    if (e->device && !e->queue.empty()) postDrain();
  return delivered;
}

// Runs everything outstanding without returning to the event loop and without waiting for the
// report delay. Handlers may cause new reports or notices, hence the rounds; their limit ends the
// loop even if the work never runs out.
void SimPlatform::processPending() {
  // Device changes and releases are queued events; reports are drained directly.
  for (int round = 0; round < 1 << 20; ++round) {
    QCoreApplication::sendPostedEvents(this);
    drain(1 << 30);
    if (queuedReports() == 0 && pendingChanges_ == 0) break;
  }
}

int SimPlatform::deliverReports(int maxReports) { return drain(maxReports); }

// Counts by the same condition as drain(), so 0 means that there is nothing it could deliver.
size_t SimPlatform::queuedReports() const {
  size_t n = 0;
  for (auto& e : entries_)
    if (e->device) n += e->queue.size();
  return n;
}

}  // namespace sim
