#include "link/hidapi/hidapi_device.h"

#include "common/log_categories.h"

#include <algorithm>
#include <cstring>

namespace ilink::hidapi {

// Input report layout as the program reads it: report ID, then the payload.
constexpr size_t kReportIdOffset = 0;
constexpr size_t kPayloadOffset = 1;

bool HidapiDevice::WriteFile(const uint8_t* report, size_t length) {
  if (!handle_ || length == 0) return false;
  // A report is written whole or not at all: part of a command is no command.
  const int written = handle_->connection().write(report, length);
  if (written == int(length)) return true;
  qCDebug(common::lcHid) << "report written short:" << written << "of" << length << "bytes";
  return false;
}

bool HidapiDevice::ReadFile(uint8_t* report, size_t length) {
  if (!hasCurrent_ || length == 0) return false;
  report[kReportIdOffset] = 0;
  std::memcpy(report + kPayloadOffset, current_.data(), std::min(length - kPayloadOffset, current_.size()));
  hasCurrent_ = false;
  return true;
}

void HidapiDevice::setCurrent(const Payload& report) {
  current_ = report;
  hasCurrent_ = true;
}

}  // namespace ilink::hidapi
