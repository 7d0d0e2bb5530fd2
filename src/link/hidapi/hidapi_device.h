// The device object the program holds between check-out and release.
#pragma once

#include "link/hidapi/open_handle.h"

namespace ilink::hidapi {

class HidapiDevice : public HidDevice {
 public:
  HidapiDevice(HidDeviceInfo info, HidCaps caps) : info_(std::move(info)), caps_(caps) {}

  const HidDeviceInfo& Attributes() const override { return info_; }
  HidCaps Caps() const override { return caps_; }
  bool isOpen() const override { return handle_ != nullptr; }
  bool WriteFile(const uint8_t* report, size_t length) override;
  bool ReadFile(uint8_t* report, size_t length) override;

  OpenHandle* handle() const { return handle_; }
  void attach(OpenHandle* handle) { handle_ = handle; }
  // The report of the data event about to be raised.
  void setCurrent(const Payload& report);

  int openRetriesLeft = 0;  // the node may get its permissions a moment after it appears

 private:
  HidDeviceInfo info_;
  HidCaps caps_;
  OpenHandle* handle_ = nullptr;
  Payload current_{};
  bool hasCurrent_ = false;
};

}  // namespace ilink::hidapi
