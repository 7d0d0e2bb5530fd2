// The emulated instrument node as the kernel would show it: its report
// descriptor, identity and the environment that ties the preloaded kernel side
// to the far end that plays the instrument. Shared by both halves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hidemu {

// Vendor page, 64-byte input and output reports, no report IDs.
inline constexpr uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x03,        //   Usage (3)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

inline constexpr uint32_t kBusUsb = 3;
inline constexpr uint16_t kVendor = 0x0483;
inline constexpr uint16_t kProduct = 0x3C21;
inline constexpr size_t kReportBytes = 64;  // on the wire, without a report number
inline constexpr const char* kName = "Phylomet emulated instrument";
inline constexpr const char* kPhys = "hidemu-0/input0";
inline constexpr unsigned kMajor = 241;

// Environment read by the preloaded library.
inline constexpr const char* kEnvNode = "HIDEMU_NODE";      // the node path it answers, e.g. /dev/hidraw0
inline constexpr const char* kEnvSocket = "HIDEMU_SOCKET";  // where the far end listens
inline constexpr const char* kEnvStats = "HIDEMU_STATS";    // counters file, rewritten on each change
inline constexpr const char* kEnvFaults = "HIDEMU_FAULTS";  // eacces, short-write:N (comma separated)

}  // namespace hidemu
