// The few hidapi calls the platform makes, behind an interface so that the
// platform can be driven by a fake in tests.
#pragma once

#include "link/hid_platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ilink::hidapi {

// One opened hidraw node. The reader thread calls only readTimeout, the GUI
// thread only write; destroying the connection closes the node, which the
// platform does only after its reader has been joined.
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  // One output report, report ID in byte 0. Bytes written, or -1.
  virtual int write(const uint8_t* report, size_t length) = 0;
  // Waits up to timeoutMs for one input report: bytes read, 0 on time-out,
  // kReadInterrupted when a signal ended the wait (reader_wake.h), -1 when the
  // device is gone or failed.
  virtual int readTimeout(uint8_t* buffer, size_t length, int timeoutMs) = 0;
  static constexpr int kReadInterrupted = -2;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Every attached HID device, copied out of the library's list.
  virtual std::vector<HidDeviceInfo> enumerate() = 0;
  // Null when the node cannot be opened for reading and writing.
  virtual std::unique_ptr<HidConnection> open(const std::string& path) = 0;
};

}  // namespace ilink::hidapi
