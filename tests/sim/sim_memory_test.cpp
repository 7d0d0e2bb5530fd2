// The simulated instrument's memory image: count word, announced records and packets.
#include "sim/sim_instrument.h"

#include <gtest/gtest.h>

namespace {

// Checks how a simulated instrument derives its answers from a raw byte image, first through
// direct calls and then through 65-byte reports. This helper builds images by joining slots filled
// with 0x01, so only the marks at slot starts steer the record walk; other images are plain fills.
QByteArray slots(std::initializer_list<std::pair<uint8_t, int>> marks) {
  // Each pair: the first byte of a slot and the slot's size (64 or 256).
  QByteArray image;
  for (auto [mark, size] : marks) {
    QByteArray s(size, '\x01');
    s[0] = char(mark);
    image += s;
  }
  return image;
}

TEST(SimMemory, CountWordAndAnnouncedRecords) {
  const struct {
    const char* name;
    QByteArray image;
    // Image size in 256-byte units, rounded up: 256 + 64 = 320 bytes give 2.
    uint32_t countWord;
    // The walk counts a 0x5A slot and moves 64 bytes, passes 256 bytes uncounted at 0xA5 or 0xAA,
    // and ends at another mark.
    int32_t records;
  } cases[] = {
      {"empty", {}, 0, 0},
      {"one record", slots({{0x5A, 64}}), 1, 1},
      {"a skip block then a record", slots({{0xA5, 256}, {0x5A, 64}}), 2, 1},
      {"two skip blocks", slots({{0xAA, 256}, {0xA5, 256}, {0x5A, 64}, {0x5A, 64}}), 3, 2},
      {"records of every flag count", slots({{0x5A, 64}, {0x5A, 64}, {0x5A, 64}, {0x5A, 64}, {0x5A, 64}}), 2, 5},
      {"the walk ends at the first other byte", slots({{0x5A, 64}, {0x00, 64}, {0x5A, 64}}), 1, 1},
      {"257 bytes round up", QByteArray(257, '\0'), 2, 0},
      {"a skip block at the very end", slots({{0x5A, 64}, {0xAA, 256}}), 2, 1},
  };
  for (const auto& c : cases) {
    sim::SimInstrument s(c.image);
    EXPECT_EQ(s.countWord(), c.countWord) << c.name;
    EXPECT_EQ(s.recordCount(), c.records) << c.name;
  }
}

TEST(SimMemory, PacketsArePaddedWith0xFFPastTheImage) {
  QByteArray image(100, '\x07');
  sim::SimInstrument s(image);
  const sim::Payload p0 = s.packet(0), p1 = s.packet(1), p9 = s.packet(9);
  EXPECT_EQ(p0[63], 7);
  EXPECT_EQ(p1[35], 7);
  // Packet 1 starts at byte 64, so the image's last byte, 99, lands at index 35 and padding begins
  // at 36.
  EXPECT_EQ(p1[36], 0xFF) << "short last packet padded";
  for (uint8_t b : p9) EXPECT_EQ(b, 0xFF);
}

TEST(SimMemory, AnswersSixteenPacketsPerBlockRequestAndLogsEveryReport) {
  QByteArray image(64 * 40, '\0');
  // Tags each 64-byte packet with its own number, so a reply's first byte tells which packet it
  // is.
  for (int i = 0; i < 40; ++i) image[i * 64] = char(i);
  sim::SimInstrument s(image);
  std::vector<sim::Payload> sent;
  // Must be set before receive(), which answers through it before returning.
  s.send = [&](const sim::Payload& p) { sent.push_back(p); };
  uint8_t query[65] = {0, 0x10};
  s.receive(query, 65);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 10) << "count word: 2560 bytes in 256-byte units";
  uint8_t block[65] = {0, 0x11, 0, 0, 0, 16};
  s.receive(block, 65);
  // One count reply plus sixteen packets, numbered 16 to 31.
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(sent[1][0], 16);
  EXPECT_EQ(sent[16][0], 31);
  ASSERT_EQ(s.received().size(), 2u);
  // Index 5 matches block[5], so the log keeps the leading report ID byte.
  EXPECT_EQ(s.received()[1][5], 16);
}

}  // namespace
