// The instrument's command words, link states and identity.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ilink {

inline constexpr uint16_t InstrumentVendorID = 0x0483;
inline constexpr uint16_t InstrumentProductID = 0x3C21;

inline constexpr uint32_t CmdQueryCount = 0x00000010;
inline constexpr uint32_t CmdReadBlock = 0x00000011;
inline constexpr uint32_t CmdOnline = 0xFFFFDAF0;
inline constexpr uint32_t OnlineArgStart = 0x00000000;
inline constexpr uint32_t OnlineArgPoll = 0x11111111;
inline constexpr uint32_t OnlineArgStop = 0xFFFFFFFF;

// The first four bytes of every live status answer: CmdOnline, little-endian.
inline constexpr uint32_t StatusTag = 0xFFFFDAF0;

// The three working states equal the low byte of their command: 16 is 0x10 of CmdQueryCount, 17 is
// 0x11 of CmdReadBlock, 240 is 0xF0 of CmdOnline.
inline constexpr int32_t StateIdle = 255;
inline constexpr int32_t StateAwaitCount = 16;
inline constexpr int32_t StateReceiving = 17;
inline constexpr int32_t StateOnline = 240;

inline constexpr size_t kReportSize = 65;  // report ID + 64 payload bytes
inline constexpr size_t kPayloadSize = 64;

inline uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would not fit. Working bytewise also allows unaligned addresses.
inline uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// The inverse of readU32: CmdOnline is stored as F0 DA FF FF.
inline void writeU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
float readF32(const uint8_t* p);

}  // namespace ilink
