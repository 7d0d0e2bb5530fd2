// An opened device node with its reader thread and the reports read but not
// yet delivered. It outlives the device object when the same instrument is
// released and checked out again within one event.
#pragma once

#include "link/hidapi/report_reader.h"

#include <cstdint>
#include <memory>

namespace ilink::hidapi {

class HidapiDevice;

class OpenHandle {
 public:
  OpenHandle(uint64_t generation, HidDeviceInfo info, std::unique_ptr<HidConnection> connection,
             std::function<void()> wake, int readTimeoutMs);
  // Stops and joins the reader before the node is closed: never close while
  // the reader is inside a read.
  ~OpenHandle();
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;

  // GUI thread: the oldest report not yet delivered.
  bool next(Payload& report);
  bool readerAlive() const { return reader_->alive(); }
  HidConnection& connection() { return *connection_; }

  const uint64_t generation;  // tags the wake-ups posted for this opening
  const HidDeviceInfo info;
  HidapiDevice* device = nullptr;  // the checked-out object; none while released

 private:
  std::unique_ptr<HidConnection> connection_;
  std::unique_ptr<ReportReader> reader_;
  std::vector<Payload> ready_;  // taken from the reader, GUI thread only
  size_t readyPos_ = 0;
};

}  // namespace ilink::hidapi
