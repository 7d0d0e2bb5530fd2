// Builds live status frames byte by byte for the online tests.
#pragma once

#include "online/live_status_frame.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace online_testing {

struct FrameBytes {
  std::array<uint8_t, 64> b{};

  explicit FrameBytes(uint16_t stage) {
    b[0] = 0xF0;
    b[1] = 0xDA;
    b[2] = 0xFF;
    b[3] = 0xFF;
    u16(online::frame_offset::WorkStage, stage);
  }
  FrameBytes& u16(size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
    return *this;
  }
  FrameBytes& f32(size_t at, float v) {
    std::memcpy(&b[at], &v, 4);  // little-endian host
    return *this;
  }
  // Raw name bytes, at most 8; the rest stays NUL.
  FrameBytes& name(const std::string& bytes) {
    std::memcpy(&b[online::frame_offset::FileName], bytes.data(), std::min<size_t>(8, bytes.size()));
    return *this;
  }
  const uint8_t* data() const { return b.data(); }
  online::LiveStatusFrame frame() const { return online::LiveStatusFrame(b.data()); }
};

}  // namespace online_testing
