// The HID layer the instrument link stands on: a controller that lists the
// attached HID devices, checks one out, and raises a device-change event and a
// data event on the GUI thread. Implemented over hidapi and by the simulator.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ilink {

// One attached HID device as the controller lists it.
struct HidDeviceInfo {
  std::string path;
  uint16_t VendorID = 0;
  uint16_t ProductID = 0;
  QString serial;
  QString product;
};

struct HidCaps {
  uint16_t InputReportByteLength = 65;  // report ID byte included
  uint16_t OutputReportByteLength = 65;
};

class HidDevice {
 public:
  virtual ~HidDevice() = default;
  virtual const HidDeviceInfo& Attributes() const = 0;
  virtual HidCaps Caps() const = 0;
  // False when the device is listed but could not be opened for reading and
  // writing (on Linux: no permission on its hidraw node).
  virtual bool isOpen() const = 0;
  // One output report, report ID in byte 0. Blocking.
  virtual bool WriteFile(const uint8_t* report, size_t length) = 0;
  // Copies the input report that raised the current data event, report ID
  // first, into report. Exactly one report is consumed per data event.
  virtual bool ReadFile(uint8_t* report, size_t length) = 0;
};

class HidPlatform {
 public:
  // Answer false to stop the enumeration early.
  using EnumerateCallback = std::function<bool(const HidDeviceInfo& device, int index)>;

  virtual ~HidPlatform() = default;

  // Offers every listed device, in list order, synchronously on this thread.
  virtual void Enumerate(const EnumerateCallback& onEnumerate) = 0;
  // Reserves the listed device at index; from then on each of its input
  // reports raises OnDeviceData. The device object belongs to the platform.
  virtual HidDevice* CheckOutByIndex(int index) = 0;
  // Stops the data events of a checked-out device and lets it go.
  virtual void CheckIn(HidDevice* device) = 0;
  // Arranges the first device-change event; called once the window is shown.
  virtual void start() = 0;
  // The user's reconnect: lists the attached devices afresh and raises the
  // device-change event now, as a hot-plug would. Nothing before start().
  virtual void deviceChangeNow() {
    if (OnDeviceChange) OnDeviceChange();
  }

  std::function<void()> OnDeviceChange;
  std::function<void(HidDevice& device)> OnDeviceData;
};

}  // namespace ilink
