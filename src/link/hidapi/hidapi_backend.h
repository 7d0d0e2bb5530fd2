// The backend over hidapi 0.13 (hidraw).
#pragma once

#include "link/hidapi/hid_backend.h"

struct hid_device_info;

namespace ilink::hidapi {

std::shared_ptr<HidBackend> createHidapiBackend();

// Copies hidapi's device list into our own values; the caller frees the list.
std::vector<HidDeviceInfo> copyDeviceList(const hid_device_info* list);

}  // namespace ilink::hidapi
