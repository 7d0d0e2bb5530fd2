// Builds instrument memory for tests: 64-byte records with chosen fields and
// 256-byte skip blocks, laid one after the other.
#pragma once

#include "download/stored_record.h"

#include <QByteArray>
#include <cstring>

namespace testing_support {

struct RecordBytes {
  QByteArray b = QByteArray(64, '\0');

  explicit RecordBytes(uint8_t flags = download::FlagOpenPath, const QByteArray& name = "A1", uint16_t number = 1) {
    // Every byte past the name and number is non-zero and differs from its
    // neighbours: a field read with the wrong width or offset shows.
    for (size_t at = download::rec::Year; at < download::kRecordSize; ++at) b[qsizetype(at)] = char(0xC0 | at);
    b[0] = char(download::RecordMark);
    b[1] = char(flags);
    std::memcpy(b.data() + download::rec::FileName, name.constData(), size_t(std::min<qsizetype>(8, name.size())));
    u16(download::rec::FileNumber, number);
  }
  RecordBytes& u8(size_t at, uint8_t v) {
    b[qsizetype(at)] = char(v);
    return *this;
  }
  RecordBytes& u16(size_t at, uint16_t v) {
    b[qsizetype(at)] = char(v & 0xFF);
    b[qsizetype(at) + 1] = char(v >> 8);
    return *this;
  }
  RecordBytes& f32(size_t at, float v) {
    std::memcpy(b.data() + at, &v, 4);
    return *this;
  }
  RecordBytes& when(uint16_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s) {
    u16(download::rec::Year, y);
    u8(download::rec::Month, mo).u8(download::rec::Day, d).u8(download::rec::Hour, h);
    return u8(download::rec::Minute, mi).u8(download::rec::Second, s);
  }
  operator QByteArray() const { return b; }
};

inline QByteArray skipBlock(uint8_t mark, char filler = char(0xFF)) {
  QByteArray s(256, filler);
  s[0] = char(mark);
  return s;
}

}  // namespace testing_support
