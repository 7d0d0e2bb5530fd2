// A device's report lengths (report ID byte included) from its HID report
// descriptor, as the kernel shows it in sysfs.
#pragma once

#include "link/hid_platform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ilink::hidapi {

// Longest input and output report of the descriptor, +1 for the report ID
// byte. A direction without reports is given the instrument's 65. Nothing
// when the descriptor is malformed.
std::optional<HidCaps> capsFromDescriptor(const uint8_t* descriptor, size_t size);

// Reads <sysfsRoot>/hidrawN/device/report_descriptor for the node at path
// ("/dev/hidrawN"); 65/65 when it is missing or malformed.
HidCaps capsForPath(const std::string& path, const std::string& sysfsRoot = "/sys/class/hidraw");

}  // namespace ilink::hidapi
