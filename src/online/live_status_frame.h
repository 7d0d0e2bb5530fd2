// The instrument's live status frame: the 64-byte answer to every online
// command, its field offsets, stage codes and readers.
#pragma once

#include "common/gb_text.h"
#include "link/protocol.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace online {

// Field offsets from the first payload byte. All values little-endian.
namespace frame_offset {
inline constexpr size_t StatusTag = 0;      // uint32, always ilink::StatusTag
inline constexpr size_t WorkStage = 4;      // uint16
inline constexpr size_t FileNumber = 6;     // uint16
inline constexpr size_t FileName = 8;       // 8 bytes, NUL-padded, no terminator at full length
inline constexpr size_t PAR = 16;           // uint16, umol/(m2s)
inline constexpr size_t TimerSeconds = 18;  // uint16, s
inline constexpr size_t Pressure = 20;      // uint16, 0.001 bar
inline constexpr size_t CO2A = 22;          // uint16, ppm
inline constexpr size_t CO2B = 24;          // uint16, ppm
inline constexpr size_t RHA = 26;           // uint16, 0.1 %
inline constexpr size_t RHB = 28;           // uint16, 0.1 %
inline constexpr size_t LeafTemp = 30;      // uint16, 0.1 degC
inline constexpr size_t AirTemp = 32;       // uint16, 0.1 degC
inline constexpr size_t FlowOrVolume = 36;  // float32, L/min (open path) or L (closed path)
inline constexpr size_t LeafArea = 40;      // float32, cm2
inline constexpr size_t Pn = 44;            // float32, umol/(m2s)
inline constexpr size_t Tr = 48;            // float32, mmol/(m2s)
inline constexpr size_t Gs = 52;            // float32, mmol/(m2s)
inline constexpr size_t Ci = 56;            // float32, ppm
}  // namespace frame_offset

inline constexpr size_t kFileNameBytes = 8;

// WorkStage values; compared as whole 16-bit values.
inline constexpr uint16_t StageWarmUp = 2;
inline constexpr uint16_t StageOpenParams = 4;
inline constexpr uint16_t StageOpenGas = 5;
inline constexpr uint16_t StageOpenResults = 6;
inline constexpr uint16_t StageClosedParams = 7;
inline constexpr uint16_t StageClosedGas = 8;
inline constexpr uint16_t StageClosedResults = 9;
inline constexpr uint16_t StageCalibration = 10;

// A read-only view of one payload; the bytes must outlive it.
class LiveStatusFrame {
 public:
  explicit LiveStatusFrame(const uint8_t* payload) : p_(payload) {}

  // A payload is a frame exactly when its first 32-bit word is the tag.
  static bool isStatusFrame(const uint8_t* payload) {
    return ilink::readU32(payload + frame_offset::StatusTag) == ilink::StatusTag;
  }

  uint16_t WorkStage() const { return u16(frame_offset::WorkStage); }
  uint16_t FileNumber() const { return u16(frame_offset::FileNumber); }
  uint16_t PAR() const { return u16(frame_offset::PAR); }
  uint16_t TimerSeconds() const { return u16(frame_offset::TimerSeconds); }
  uint16_t Pressure() const { return u16(frame_offset::Pressure); }
  uint16_t CO2A() const { return u16(frame_offset::CO2A); }
  uint16_t CO2B() const { return u16(frame_offset::CO2B); }
  uint16_t RHA() const { return u16(frame_offset::RHA); }
  uint16_t RHB() const { return u16(frame_offset::RHB); }
  uint16_t LeafTemp() const { return u16(frame_offset::LeafTemp); }
  uint16_t AirTemp() const { return u16(frame_offset::AirTemp); }
  float FlowOrVolume() const { return f32(frame_offset::FlowOrVolume); }
  float LeafArea() const { return f32(frame_offset::LeafArea); }
  float Pn() const { return f32(frame_offset::Pn); }
  float Tr() const { return f32(frame_offset::Tr); }
  float Gs() const { return f32(frame_offset::Gs); }
  float Ci() const { return f32(frame_offset::Ci); }

  // Scaled in single precision, as the instrument's own display does.
  float pressureBar() const { return float(Pressure()) * 0.001f; }
  float rhaPercent() const { return float(RHA()) * 0.1f; }
  float rhbPercent() const { return float(RHB()) * 0.1f; }
  float leafTempC() const { return float(LeafTemp()) * 0.1f; }
  float airTempC() const { return float(AirTemp()) * 0.1f; }

  // The instrument's file name: up to the first NUL, at most 8 bytes of GB2312.
  QString FileName() const {
    const auto* name = reinterpret_cast<const char*>(p_ + frame_offset::FileName);
    qsizetype n = 0;
    while (n < qsizetype(kFileNameBytes) && name[n] != '\0') ++n;
    return common::fromGb(name, n);
  }

 private:
  uint16_t u16(size_t at) const { return ilink::readU16(p_ + at); }
  float f32(size_t at) const { return ilink::readF32(p_ + at); }

  const uint8_t* p_;
};

}  // namespace online
