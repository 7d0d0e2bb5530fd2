// The live status frame: recognition by the whole tag, the stage as a whole
// 16-bit value, and every field read at its place in the 64 bytes.
#include "online/live_status_frame.h"

#include "frame_bytes.h"

#include <gtest/gtest.h>

using online::LiveStatusFrame;
using online_testing::FrameBytes;

namespace {

TEST(LiveStatusFrame, RecognisedByTheWholeTag) {
  const struct {
    uint8_t bytes[6];
    bool frame;
  } cases[] = {
      {{0xF0, 0xDA, 0xFF, 0xFF, 2, 0}, true},
      {{0xF0, 0xDA, 0xFF, 0xFF, 0x34, 0x12}, true},  // a stage nobody uses is still a frame
      {{0xF0, 0xDA, 0xFF, 0xFF, 0, 0}, true},
      {{0xF0, 0xDA, 0x00, 0x00, 2, 0}, false},
      {{0x00, 0x00, 0xF0, 0xDA, 2, 0}, false},
      {{0xFF, 0xFF, 0xDA, 0xF0, 2, 0}, false},  // big-endian tag
      {{0xF0, 0xDA, 0xFF, 0xFE, 2, 0}, false},
      {{0x55, 0, 0, 0, 0, 0}, false},
      {{0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 64> p{};
    std::copy(std::begin(c.bytes), std::end(c.bytes), p.begin());
    EXPECT_EQ(LiveStatusFrame::isStatusFrame(p.data()), c.frame)
        << int(c.bytes[0]) << ' ' << int(c.bytes[1]) << ' ' << int(c.bytes[2]) << ' ' << int(c.bytes[3]);
  }
}

TEST(LiveStatusFrame, StageIsTheWhole16BitWord) {
  const struct {
    uint8_t lo, hi;
    uint16_t stage;
  } cases[] = {{2, 0, 2}, {0x02, 0x01, 0x0102}, {10, 0, 10}, {0, 2, 0x0200}, {0xFF, 0xFF, 65535}};
  for (const auto& c : cases) {
    FrameBytes f(0);
    f.b[4] = c.lo;
    f.b[5] = c.hi;
    EXPECT_EQ(f.frame().WorkStage(), c.stage);
  }
}

// Every field at its byte offset, little-endian, unsigned.
TEST(LiveStatusFrame, FieldsAtTheirOffsets) {
  std::array<uint8_t, 64> p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i);
  const LiveStatusFrame f(p.data());
  auto le16 = [](int at) { return uint16_t(at | ((at + 1) << 8)); };
  EXPECT_EQ(f.FileNumber(), le16(6));
  EXPECT_EQ(f.PAR(), le16(16));
  EXPECT_EQ(f.TimerSeconds(), le16(18));
  EXPECT_EQ(f.Pressure(), le16(20));
  EXPECT_EQ(f.CO2A(), le16(22));
  EXPECT_EQ(f.CO2B(), le16(24));
  EXPECT_EQ(f.RHA(), le16(26));
  EXPECT_EQ(f.RHB(), le16(28));
  EXPECT_EQ(f.LeafTemp(), le16(30));
  EXPECT_EQ(f.AirTemp(), le16(32));

  const struct {
    size_t at;
    float (LiveStatusFrame::*read)() const;
  } floats[] = {{36, &LiveStatusFrame::FlowOrVolume}, {40, &LiveStatusFrame::LeafArea}, {44, &LiveStatusFrame::Pn},
                {48, &LiveStatusFrame::Tr},           {52, &LiveStatusFrame::Gs},       {56, &LiveStatusFrame::Ci}};
  float value = -1.25f;
  for (const auto& c : floats) {
    std::array<uint8_t, 64> q{};
    std::memcpy(&q[c.at], &value, 4);
    EXPECT_EQ((LiveStatusFrame(q.data()).*c.read)(), value) << c.at;
    value *= 3.5f;
  }
}

TEST(LiveStatusFrame, SixteenBitValuesAreUnsigned) {
  FrameBytes f(5);
  f.u16(24, 65535).u16(22, 32768);
  EXPECT_EQ(f.frame().CO2B(), 65535);
  EXPECT_EQ(f.frame().CO2A(), 32768);
}

// float(v) * 0.001f, not v * 0.001 in double: 5 and 9 tell the two apart.
TEST(LiveStatusFrame, ScaledFieldsInSinglePrecision) {
  for (uint16_t v :
       {uint16_t(5), uint16_t(9), uint16_t(13), uint16_t(253), uint16_t(1000), uint16_t(1013), uint16_t(65535)}) {
    FrameBytes f(5);
    f.u16(20, v).u16(26, v).u16(28, v).u16(30, v).u16(32, v);
    const LiveStatusFrame fr = f.frame();
    const float milli = float(v) * 0.001f, deci = float(v) * 0.1f;
    EXPECT_EQ(fr.pressureBar(), milli) << v;
    EXPECT_EQ(fr.rhaPercent(), deci) << v;
    EXPECT_EQ(fr.rhbPercent(), deci) << v;
    EXPECT_EQ(fr.leafTempC(), deci) << v;
    EXPECT_EQ(fr.airTempC(), deci) << v;
  }
}

TEST(LiveStatusFrame, FileNameUpToTheFirstNul) {
  const struct {
    std::string bytes;  // bytes 8 to 15, NUL-padded by the builder
    QString name;
  } cases[] = {
      {"AB", QStringLiteral("AB")},
      {"LEAF0001", QStringLiteral("LEAF0001")},  // eight bytes, no terminator
      {std::string("\0ABC", 4), QString()},
      {std::string("AB\0CD", 5), QStringLiteral("AB")},
      {"\xD3\xF1\xC3\xD7", QStringLiteral("玉米")},  // GB2312
      {"A1\xB2\xE2\xCA\xD4XY", QStringLiteral("A1测试XY")},
  };
  for (const auto& c : cases) {
    FrameBytes f(4);
    f.name(c.bytes);
    f.b[16] = 'Z';  // the byte after the name is not part of it
    EXPECT_EQ(f.frame().FileName(), c.name) << c.bytes;
  }
}

}  // namespace
