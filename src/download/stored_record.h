// The instrument's 64-byte measurement record as it lies in the downloaded
// bytes: its layout, field readers, the flags that pick a table, and the walk
// that finds the records between the skip blocks.
#pragma once

#include "download/path_mode.h"
#include "link/protocol.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace download {

inline constexpr size_t kRecordSize = 64;
inline constexpr size_t kSkipBlockSize = 256;

// First byte of a 64-byte slot.
inline constexpr uint8_t RecordMark = 0x5A;
inline constexpr uint8_t SkipMarkA5 = 0xA5;
inline constexpr uint8_t SkipMarkAA = 0xAA;

// RecordFlags bits; the others mean nothing to the program.
inline constexpr uint8_t FlagOpenPath = 0x10;
inline constexpr uint8_t FlagClosedPath = 0x20;
inline constexpr uint8_t FlagExcluded = 0x08;

// Byte offsets of the fields (little-endian, unsigned).
namespace rec {
inline constexpr size_t Mark = 0;
inline constexpr size_t Flags = 1;
inline constexpr size_t FileName = 2;
inline constexpr size_t FileNameSize = 8;
inline constexpr size_t FileNumber = 10;
inline constexpr size_t Year = 12;
inline constexpr size_t Month = 14;
inline constexpr size_t Day = 15;
inline constexpr size_t Hour = 16;
inline constexpr size_t Minute = 17;
inline constexpr size_t Second = 18;
inline constexpr size_t Flow = 19;           // u8, L/min x 100 (open path)
inline constexpr size_t LeafArea = 20;       // float32, cm2
inline constexpr size_t ChamberVolume = 24;  // float32, L (closed path)
inline constexpr size_t Pressure = 28;       // float32, bar
inline constexpr size_t CO2i = 32;
inline constexpr size_t CO2o = 34;
inline constexpr size_t PAR = 36;
inline constexpr size_t DeltaT = 38;  // s (closed path)
inline constexpr size_t RHi = 40;     // % x 10
inline constexpr size_t RHo = 42;     // % x 10
inline constexpr size_t Tleaf = 44;   // degC x 10 (open path)
inline constexpr size_t Ta = 46;      // degC x 10
inline constexpr size_t Pn = 48;      // float32
inline constexpr size_t Tr = 52;      // float32
inline constexpr size_t Gs = 56;      // float32 (open path)
inline constexpr size_t Ci = 60;      // float32 (open path)
}  // namespace rec

inline bool isSkipMark(uint8_t b) { return b == SkipMarkA5 || b == SkipMarkAA; }
inline bool isSlotMark(uint8_t b) { return b == RecordMark || isSkipMark(b); }

inline uint8_t modeFlag(PathMode mode) { return mode == PathMode::OpenPath ? FlagOpenPath : FlagClosedPath; }

// A read-only view of one record's 64 bytes.
class StoredRecord {
 public:
  explicit StoredRecord(const uint8_t* bytes) : p_(bytes) {}
  const uint8_t* bytes() const { return p_; }

  uint8_t RecordFlags() const { return p_[rec::Flags]; }
  bool shownIn(PathMode mode) const {
    return (RecordFlags() & modeFlag(mode)) != 0 && (RecordFlags() & FlagExcluded) == 0;
  }

  // The name bytes up to the first 0x00, at most 8.
  QByteArrayView FileName() const {
    size_t n = 0;
    while (n < rec::FileNameSize && p_[rec::FileName + n] != 0) ++n;
    return QByteArrayView(reinterpret_cast<const char*>(p_ + rec::FileName), qsizetype(n));
  }
  uint16_t FileNumber() const { return u16(rec::FileNumber); }
  uint16_t Year() const { return u16(rec::Year); }
  uint8_t Month() const { return p_[rec::Month]; }
  uint8_t Day() const { return p_[rec::Day]; }
  uint8_t Hour() const { return p_[rec::Hour]; }
  uint8_t Minute() const { return p_[rec::Minute]; }
  uint8_t Second() const { return p_[rec::Second]; }

  uint8_t FlowRaw() const { return p_[rec::Flow]; }
  float Flow() const { return scaled(FlowRaw(), 0.01L); }
  float LeafArea() const { return f32(rec::LeafArea); }
  float ChamberVolume() const { return f32(rec::ChamberVolume); }
  float Pressure() const { return f32(rec::Pressure); }
  uint16_t CO2i() const { return u16(rec::CO2i); }
  uint16_t CO2o() const { return u16(rec::CO2o); }
  uint16_t PAR() const { return u16(rec::PAR); }
  uint16_t DeltaT() const { return u16(rec::DeltaT); }
  uint16_t RHiRaw() const { return u16(rec::RHi); }
  uint16_t RHoRaw() const { return u16(rec::RHo); }
  uint16_t TleafRaw() const { return u16(rec::Tleaf); }
  uint16_t TaRaw() const { return u16(rec::Ta); }
  float RHi() const { return scaled(RHiRaw(), 0.1L); }
  float RHo() const { return scaled(RHoRaw(), 0.1L); }
  float Tleaf() const { return scaled(TleafRaw(), 0.1L); }
  float Ta() const { return scaled(TaRaw(), 0.1L); }
  float Pn() const { return f32(rec::Pn); }
  float Tr() const { return f32(rec::Tr); }
  float Gs() const { return f32(rec::Gs); }
  float Ci() const { return f32(rec::Ci); }

 private:
  uint16_t u16(size_t at) const { return ilink::readU16(p_ + at); }
  float f32(size_t at) const { return ilink::readF32(p_ + at); }
  static float scaled(unsigned raw, long double scale) { return float(raw * scale); }

  const uint8_t* p_;
};

// Walks the downloaded bytes slot by slot from the first byte: a skip mark
// jumps 256 bytes, and a record right behind it belongs to the same step; every
// record moves the cursor 64 bytes and goes to onRecord; onStep runs at the
// end of every step. The walk ends at the first slot that starts with no mark,
// and never reads past size: a skip block that reaches the end ends the walk,
// and so does a record cut short by it.
template <class OnRecord, class OnStep>
void WalkRecordSlots(const uint8_t* buffer, size_t size, OnRecord&& onRecord, OnStep&& onStep) {
  size_t at = 0;
  while (at < size && isSlotMark(buffer[at])) {
    if (isSkipMark(buffer[at])) at += kSkipBlockSize;
    if (at < size && buffer[at] == RecordMark) {
      if (size - at < kRecordSize) return;
      onRecord(StoredRecord(buffer + at));
      at += kRecordSize;
    }
    onStep();
  }
}

// The same walk, handing on only the records of the mode that are not excluded.
template <class OnRecord, class OnStep>
void WalkStoredRecords(const uint8_t* buffer, size_t size, PathMode mode, OnRecord&& onRecord, OnStep&& onStep) {
  WalkRecordSlots(
      buffer, size,
      [&](const StoredRecord& r) {
        if (r.shownIn(mode)) onRecord(r);
      },
      std::forward<OnStep>(onStep));
}

template <class OnRecord>
void WalkStoredRecords(const uint8_t* buffer, size_t size, PathMode mode, OnRecord&& onRecord) {
  WalkStoredRecords(buffer, size, mode, std::forward<OnRecord>(onRecord), [] {});
}

}  // namespace download
