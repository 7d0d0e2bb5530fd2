// The controller's device list: one entry per hidraw node in a stable order.
#pragma once

#include "link/hid_platform.h"

#include <vector>

namespace ilink::hidapi {

// hidapi lists a node once per top-level usage; keep its first entry and order
// the nodes by path, numbers by value (hidraw2 before hidraw10).
std::vector<HidDeviceInfo> orderDeviceList(std::vector<HidDeviceInfo> devices);

// Whether both lists name the same nodes.
bool samePaths(const std::vector<HidDeviceInfo>& a, const std::vector<HidDeviceInfo>& b);

}  // namespace ilink::hidapi
