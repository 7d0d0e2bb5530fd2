// The bytes on the wire of every command form.
#include "session/session.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

using namespace ilink;

namespace {

// Runs a real Session and its Link against simulated hardware, so that a test sends a command
// through link and reads back the report the instrument received. Declaration order matters:
// session is built from platform and window, and link refers into session.
struct Wire : ::testing::Test {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  session::Session session{platform, window, window};
  Link& link = session.link;

  void SetUp() override {
    platform.plugInstrument(&instrument);
    session.FormShow();
    platform.processPending();
    ASSERT_TRUE(link.DeviceConnected);
    // Drops anything received while connecting, so that last() and the empty check see only what
    // the test itself sends.
    instrument.clearReceived();
  }
  // Byte 0 stays 0 as the report ID and the values start at byte 1. The rest stays zero, so
  // comparing whole arrays also checks the padding.
  std::array<uint8_t, 65> expected(std::initializer_list<uint8_t> bytes1to8) {
    std::array<uint8_t, 65> r{};
    size_t i = 1;
    for (uint8_t b : bytes1to8) r[i++] = b;
    return r;
  }
  // Needs at least one received report, since back() on an empty container is undefined.
  std::array<uint8_t, 65> last() { return instrument.received().back(); }
};

TEST_F(Wire, EveryCommandFormIsOneFullReport) {
  struct Case {
    uint32_t code;
    bool withArg;
    uint32_t arg;
    std::initializer_list<uint8_t> bytes;
  };
  const Case cases[] = {
      {CmdReadBlock, true, 0, {0x11, 0, 0, 0, 0, 0, 0, 0}},
      {CmdReadBlock, true, 32, {0x11, 0, 0, 0, 0x20, 0, 0, 0}},
      {CmdOnline, true, OnlineArgStart, {0xF0, 0xDA, 0xFF, 0xFF, 0, 0, 0, 0}},
      {CmdOnline, true, OnlineArgPoll, {0xF0, 0xDA, 0xFF, 0xFF, 0x11, 0x11, 0x11, 0x11}},
      {CmdOnline, true, OnlineArgStop, {0xF0, 0xDA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    // The code fills bytes 1 to 4 and the argument bytes 5 to 8, low byte first: argument 32 gives
    // 0x20 in byte 5.
    link.SendCommand(c.code, c.arg);
    EXPECT_EQ(last(), expected(c.bytes)) << std::hex << c.code << " " << c.arg;
    EXPECT_EQ(link.CommandReport, last());
  }
}

TEST_F(Wire, QueryCountCarriesTheArgumentOfTheCommandBefore) {
  link.SendCommand(CmdQueryCount);
  EXPECT_EQ(last(), expected({0x10, 0, 0, 0, 0, 0, 0, 0})) << "first query after start";

  struct Case {
    uint32_t code, arg;
    std::initializer_list<uint8_t> queryBytes;
  };
  // The cases share one link, so order counts: the last one leaves 0xFFFFFFFF staged for the check
  // after the loop. Argument 0x1230 shows the byte order, arriving as 0x30, 0x12.
  const Case before[] = {
      {CmdReadBlock, 0x1230, {0x10, 0, 0, 0, 0x30, 0x12, 0, 0}},
      {CmdOnline, OnlineArgStart, {0x10, 0, 0, 0, 0, 0, 0, 0}},
      {CmdOnline, OnlineArgPoll, {0x10, 0, 0, 0, 0x11, 0x11, 0x11, 0x11}},
      {CmdOnline, OnlineArgStop, {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : before) {
    link.SendCommand(c.code, c.arg);
    link.SendCommand(CmdQueryCount);
    EXPECT_EQ(last(), expected(c.queryBytes)) << std::hex << c.code << " " << c.arg;
  }
  // Two queries in a row keep the argument too.
  link.SendCommand(CmdQueryCount);
  EXPECT_EQ(last(), expected({0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Wire, NothingIsWrittenWithoutAnInstrumentButTheStagingPairKeepsTheCommand) {
  platform.unplug(platform.checkedOutPath());
  platform.processPending();
  ASSERT_FALSE(link.DeviceConnected);
  link.SendCommand(CmdReadBlock, 16);
  EXPECT_TRUE(instrument.received().empty());
  // The pair is stored even though no report goes out.
  EXPECT_EQ(link.CommandCode, CmdReadBlock);
  EXPECT_EQ(link.CommandArgument, 16u);
}

}  // namespace
