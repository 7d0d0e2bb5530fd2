// The real HID controller over hidapi (hidraw, or the Windows backend) with hot-plug notices: every
// attached HID device in a stable order, one reader thread per checked-out
// device, reports handed to the GUI thread in order.
#pragma once

#include "link/hid_platform.h"
#include "link/hidapi/hid_backend.h"
#include "link/hidapi/reader_wake.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ilink::hidapi {

class HidapiDevice;
class OpenHandle;
class HotplugMonitor;

enum class HotplugWatch {
  Udev,  // the system's notices (udev; Windows: device change); polling without them
  Poll,  // compare the attached nodes every pollIntervalMs
  None,  // only what checkDeviceSet() / noteHotplugEvent() are told
};

struct PlatformOptions {
  std::shared_ptr<HidBackend> backend;  // hidapi when empty
  std::string sysfsRoot = "/sys/class/hidraw";
  HotplugWatch watch = HotplugWatch::Udev;
  int firstChangeDelayMs = 50;
  int coalesceMs = 200;
  int pollIntervalMs = 1000;
  int openRetryIntervalMs = 200;
  int openRetries = 10;  // with the interval: about 2 s for udev to apply the node's permissions
  int readTimeoutMs = reader_wake::defaultReadTimeoutMs();
};

class HidapiPlatform : public QObject, public HidPlatform {
 public:
  explicit HidapiPlatform(PlatformOptions options = {}, QObject* parent = nullptr);
  ~HidapiPlatform() override;

  void Enumerate(const EnumerateCallback& onEnumerate) override;
  HidDevice* CheckOutByIndex(int index) override;
  void CheckIn(HidDevice* device) override;
  void start() override;
  void deviceChangeNow() override;

  // Compares the attached nodes with the list (and notices a checked-out
  // device whose node failed); raises a device change when they differ.
  void checkDeviceSet();
  // One hot-plug notice; a burst within coalesceMs raises one device change.
  void noteHotplugEvent();
  bool watchingUdev() const { return udev_ != nullptr; }

  // Reports delivered per wake-up before other events get their turn.
  static constexpr int kDrainBatch = 4096;

 private:
  void raiseDeviceChange(std::optional<std::vector<HidDeviceInfo>> attached = std::nullopt);
  OpenHandle* open(const HidDeviceInfo& info);
  void attach(HidapiDevice& device, OpenHandle& handle);
  OpenHandle* handleFor(uint64_t generation) const;
  OpenHandle* handleFor(const std::string& path) const;
  void dropHandle(OpenHandle* handle);
  void postDrain(uint64_t generation);  // any thread
  void drain(uint64_t generation);
  void postCloseReleased();
  void closeReleased();
  void retryOpens();

  PlatformOptions options_;
  // Everything below belongs to the GUI thread; the reader threads reach the
  // platform only through postDrain.
  std::vector<HidDeviceInfo> list_;
  bool listBuilt_ = false;
  bool started_ = false;
  bool closePosted_ = false;
  int deliveryDepth_ = 0;  // data events in progress (the handler may pump events)
  uint64_t nextGeneration_ = 1;
  std::vector<std::unique_ptr<OpenHandle>> handles_;
  std::vector<std::unique_ptr<HidapiDevice>> checkedOut_;
  std::vector<std::unique_ptr<HidapiDevice>> retired_;  // released; freed when no data event is running
  QTimer coalesceTimer_;
  QTimer pollTimer_;
  QTimer retryTimer_;
  std::unique_ptr<HotplugMonitor> udev_;
};

// The real platform. The caller owns it; parent, if given, must outlive it.
std::unique_ptr<ilink::HidPlatform> createHidapiPlatform(QObject* parent = nullptr);

}  // namespace ilink::hidapi
