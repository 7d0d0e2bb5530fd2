#include "link/hidapi/hidapi_platform.h"

#include "link/hidapi/device_list.h"
#include "link/hidapi/hidapi_backend.h"
#include "link/hidapi/hidapi_device.h"
#include "link/hidapi/report_caps.h"
#include "link/hidapi/hotplug_monitor.h"

#include "common/log_categories.h"

#include <QMetaObject>
#include <algorithm>

namespace ilink::hidapi {

HidapiPlatform::HidapiPlatform(PlatformOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  if (!options_.backend) options_.backend = createHidapiBackend();
  coalesceTimer_.setSingleShot(true);
  coalesceTimer_.setInterval(options_.coalesceMs);
  connect(&coalesceTimer_, &QTimer::timeout, this, [this] { raiseDeviceChange(); });
  pollTimer_.setInterval(options_.pollIntervalMs);
  connect(&pollTimer_, &QTimer::timeout, this, [this] { checkDeviceSet(); });
  retryTimer_.setInterval(options_.openRetryIntervalMs);
  connect(&retryTimer_, &QTimer::timeout, this, [this] { retryOpens(); });
}

HidapiPlatform::~HidapiPlatform() {
  // Join every reader before the object that their wake-ups post to goes.
  handles_.clear();
}

void HidapiPlatform::start() {
  if (started_) return;
  started_ = true;
  if (options_.watch == HotplugWatch::Udev) udev_ = HotplugMonitor::create(this, [this] { noteHotplugEvent(); });
  if (options_.watch == HotplugWatch::Poll || (options_.watch == HotplugWatch::Udev && !udev_)) pollTimer_.start();
  if (udev_) qCDebug(common::lcHid) << "watching udev for HID devices";
  else if (pollTimer_.isActive()) qCDebug(common::lcHid) << "polling the HID devices, ms:" << options_.pollIntervalMs;
  QTimer::singleShot(options_.firstChangeDelayMs, this, [this] { raiseDeviceChange(); });
}

void HidapiPlatform::deviceChangeNow() {
  if (listBuilt_) raiseDeviceChange();
}

void HidapiPlatform::noteHotplugEvent() {
  if (!listBuilt_) return;  // the first device change lists everything anyway
  if (!coalesceTimer_.isActive()) coalesceTimer_.start();
}

void HidapiPlatform::checkDeviceSet() {
  if (!listBuilt_) return;
  std::vector<HidDeviceInfo> attached = orderDeviceList(options_.backend->enumerate());
  bool changed = !samePaths(attached, list_);
  // A node unplugged and back within one poll keeps its path; its reader saw the failure.
  for (auto& h : handles_)
    if (h->device && !h->readerAlive()) changed = true;
  if (changed) raiseDeviceChange(std::move(attached));
}

void HidapiPlatform::raiseDeviceChange(std::optional<std::vector<HidDeviceInfo>> attached) {
  coalesceTimer_.stop();
  list_ = attached ? std::move(*attached) : orderDeviceList(options_.backend->enumerate());
  listBuilt_ = true;
  qCDebug(common::lcHid) << "device change:" << list_.size() << "HID devices attached";
  if (OnDeviceChange) OnDeviceChange();
}

void HidapiPlatform::Enumerate(const EnumerateCallback& onEnumerate) {
  if (!listBuilt_ || !onEnumerate) return;
  // A copy: the callback checks devices out, and a pumped event may rebuild the list.
  const std::vector<HidDeviceInfo> list = list_;
  for (size_t i = 0; i < list.size(); ++i)
    if (!onEnumerate(list[i], int(i))) break;
}

HidDevice* HidapiPlatform::CheckOutByIndex(int index) {
  if (!listBuilt_ || index < 0 || size_t(index) >= list_.size()) return nullptr;
  const HidDeviceInfo info = list_[size_t(index)];
  for (auto& d : checkedOut_)
    if (d->Attributes().path == info.path) return d.get();

  auto device = std::make_unique<HidapiDevice>(info, capsForPath(info.path, options_.sysfsRoot));
  OpenHandle* handle = handleFor(info.path);
  const bool keep = handle && !handle->device && handle->readerAlive() && handle->info.VendorID == info.VendorID &&
                    handle->info.ProductID == info.ProductID && handle->info.serial == info.serial;
  if (keep) qCDebug(common::lcHid) << "check-out of" << info.path.c_str() << "keeps its handle, reader and reports";
  if (!keep) {
    // A node released in this event that failed meanwhile (or is another
    // device on the same path) is closed now and opened afresh.
    if (handle) dropHandle(handle);
    handle = open(info);
  }
  if (handle) {
    attach(*device, *handle);
  } else {
    device->openRetriesLeft = options_.openRetries;
    qCDebug(common::lcHid) << "cannot open" << info.path.c_str() << "yet: retrying" << options_.openRetries
                           << "times, every" << options_.openRetryIntervalMs << "ms";
    if (!retryTimer_.isActive()) retryTimer_.start();
  }
  checkedOut_.push_back(std::move(device));
  return checkedOut_.back().get();
}

void HidapiPlatform::CheckIn(HidDevice* device) {
  auto it = std::find_if(checkedOut_.begin(), checkedOut_.end(), [&](auto& d) { return d.get() == device; });
  if (it == checkedOut_.end()) return;
  std::unique_ptr<HidapiDevice> released = std::move(*it);
  checkedOut_.erase(it);
  released->openRetriesLeft = 0;
  if (OpenHandle* handle = released->handle()) {
    // The real close waits for a queued call: if the same node is checked out
    // again within this event, its handle, reader and undelivered reports go
    // to the new device object and a running download loses nothing.
    handle->device = nullptr;
    released->attach(nullptr);
  }
  retired_.push_back(std::move(released));
  postCloseReleased();
}

OpenHandle* HidapiPlatform::open(const HidDeviceInfo& info) {
  std::unique_ptr<HidConnection> connection = options_.backend->open(info.path);
  if (!connection) return nullptr;
  const uint64_t generation = nextGeneration_++;
  handles_.push_back(std::make_unique<OpenHandle>(
      generation, info, std::move(connection), [this, generation] { postDrain(generation); }, options_.readTimeoutMs));
  return handles_.back().get();
}

void HidapiPlatform::attach(HidapiDevice& device, OpenHandle& handle) {
  device.attach(&handle);
  handle.device = &device;
  postDrain(handle.generation);  // reports kept from the release, if any
}

OpenHandle* HidapiPlatform::handleFor(uint64_t generation) const {
  for (auto& h : handles_)
    if (h->generation == generation) return h.get();
  return nullptr;
}

OpenHandle* HidapiPlatform::handleFor(const std::string& path) const {
  for (auto& h : handles_)
    if (h->info.path == path) return h.get();
  return nullptr;
}

void HidapiPlatform::dropHandle(OpenHandle* handle) {
  auto it = std::find_if(handles_.begin(), handles_.end(), [&](auto& h) { return h.get() == handle; });
  if (it != handles_.end()) handles_.erase(it);  // joins the reader, then closes
}

void HidapiPlatform::postDrain(uint64_t generation) {
  QMetaObject::invokeMethod(
      this, [this, generation] { drain(generation); }, Qt::QueuedConnection);
}

void HidapiPlatform::drain(uint64_t generation) {
  ++deliveryDepth_;
  int delivered = 0;
  for (;;) {
    // Looked up anew for every report: the handler may release the device,
    // check it out again or close it while it pumps events.
    OpenHandle* handle = handleFor(generation);
    if (!handle || !handle->device) break;
    if (delivered == kDrainBatch) {
      postDrain(generation);
      break;
    }
    Payload report;
    if (!handle->next(report)) break;
    HidapiDevice* device = handle->device;
    device->setCurrent(report);
    ++delivered;
    if (OnDeviceData) OnDeviceData(*device);
  }
  if (--deliveryDepth_ == 0) retired_.clear();
}

void HidapiPlatform::postCloseReleased() {
  if (closePosted_) return;
  closePosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { closeReleased(); }, Qt::QueuedConnection);
}

void HidapiPlatform::closeReleased() {
  closePosted_ = false;
  // Reports of a released device still queued die with its handle.
  std::erase_if(handles_, [](const std::unique_ptr<OpenHandle>& h) { return h->device == nullptr; });
  if (deliveryDepth_ == 0) retired_.clear();
}

void HidapiPlatform::retryOpens() {
  bool waiting = false;
  bool opened = false;
  for (auto& d : checkedOut_) {
    if (d->handle() || d->openRetriesLeft <= 0) continue;
    --d->openRetriesLeft;
    if (OpenHandle* handle = open(d->Attributes())) {
      attach(*d, *handle);
      opened = true;
      qCDebug(common::lcHid) << "opened" << d->Attributes().path.c_str() << "retried," << d->openRetriesLeft << "left";
    } else if (d->openRetriesLeft > 0) {
      waiting = true;
    } else {
      qCDebug(common::lcHid) << "gave up opening" << d->Attributes().path.c_str() << "after" << options_.openRetries
                             << "retries";
    }
  }
  if (!waiting) retryTimer_.stop();
  // The program told the user the node could not be opened; one more device
  // change lets it find the instrument again, now open (the handle is kept).
  if (opened) noteHotplugEvent();
}

std::unique_ptr<ilink::HidPlatform> createHidapiPlatform(QObject* parent) {
  return std::make_unique<HidapiPlatform>(PlatformOptions{}, parent);
}

}  // namespace ilink::hidapi
