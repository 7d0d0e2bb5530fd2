// The download against the simulated instrument, behind a recording window:
// packet arithmetic, window states, the mends and the instrument's faults.
#include "session/session.h"
#include "download/download.h"
#include "record_bytes.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

using namespace download;
using common::Ctl;
using download::PathMode;

namespace {

constexpr const char* kDone = "数据传输完成。";

struct DownloadFixture : ::testing::Test {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument instrument{QByteArray()};
  session::Session session{platform, window, window};
  Download& dl = session.download;
  std::string path;

  void SetUp() override {
    session.exitAction = [] {};
    path = platform.plugInstrument(&instrument);
    session.FormShow();
    platform.processPending();
    ASSERT_TRUE(session.link.DeviceConnected);
    instrument.clearReceived();
  }

  void announce(uint32_t countWord, int32_t records) {
    instrument.faults().overrideCount = true;
    instrument.faults().countWordOverride = countWord;
    instrument.faults().recordCountOverride = records;
  }

  // Arguments of the block requests the instrument received.
  std::vector<uint32_t> blockRequests() const {
    std::vector<uint32_t> args;
    for (const auto& r : instrument.received())
      if (ilink::readU32(&r[1]) == ilink::CmdReadBlock) args.push_back(ilink::readU32(&r[5]));
    return args;
  }

  void replug() {
    platform.unplug(path);
    platform.processPending();
    path = platform.plugInstrument(&instrument);
    platform.processPending();
  }

  bool bufferAllZero() const {
    return std::all_of(dl.buffer(), dl.buffer() + kDownloadBufferSize, [](uint8_t b) { return b == 0; });
  }
};

TEST_F(DownloadFixture, PacketArithmeticOverTheCountWords) {
  const uint32_t kFull = uint32_t(kBufferPackets);
  const struct {
    uint32_t countWord;
    uint32_t requests;  // arguments 0, 16, ... 16 * (requests - 1)
    uint32_t packets;   // at completion
    bool instrumentHoldsMore;
  } cases[] = {
      {0, 1, 16, false},
      {1, 1, 16, false},
      {3, 1, 16, false},
      {4, 2, 32, false},
      {5, 2, 32, false},
      {8, 3, 48, false},
      {32767, 8192, 131072, false},
      {32768, 8193, 131088, false},
      {32783, 8196, kFull, false},
      // Beyond the buffer: the packet that fills it ends the download.
      {32784, 8196, kFull, false},  // exactly the buffer's worth announced
      {32785, 8196, kFull, true},
      {100000, 8196, kFull, true},
      {0x3FFFFFFF, 8196, kFull, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.countWord);
    instrument.clearReceived();
    window.fills.clear();
    announce(c.countWord, 10);
    dl.BtnTransClick();
    platform.processPending();

    const std::vector<uint32_t> args = blockRequests();
    ASSERT_EQ(args.size(), c.requests);
    for (uint32_t i = 0; i < c.requests; ++i) ASSERT_EQ(args[i], 16 * i);
    EXPECT_EQ(dl.ExpectedPackets, uint32_t(c.countWord << 2));
    EXPECT_EQ(dl.PacketsReceived, c.packets);
    EXPECT_EQ(size_t(dl.DownloadLength), size_t(c.packets) * 64);
    EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
    EXPECT_EQ(window.progress, window.progressMax);
    EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
    const QStringList lines = window.messageLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("仪器内部光合数据个数:10"));
    EXPECT_EQ(lines[1], QString::fromUtf8(kDone));
    EXPECT_EQ(lines.size(), c.instrumentHoldsMore ? 3 : 2);
    if (c.instrumentHoldsMore) {
      EXPECT_EQ(lines[2], textInstrumentHoldsMore());
    }
  }
}

TEST_F(DownloadFixture, WindowStatesThroughADownload) {
  announce(4, 10);
  window[Ctl::BtnOnLine].enabled = true;
  window.timerEnabled = true;
  session.online.OnlineActive = true;
  window.activePage = Ctl::TabSheet2;
  window.setChecked(Ctl::RdBtnClose, true);
  window.fills.clear();

  dl.BtnTransClick();
  // After the press, before the count reply.
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
  EXPECT_FALSE(window[Ctl::BtnOnLine].enabled);
  EXPECT_EQ(window.activePage, Ctl::TabSheet1);
  EXPECT_TRUE(window[Ctl::TabSheet1].enabled);
  EXPECT_FALSE(window[Ctl::TabSheet2].enabled);
  EXPECT_FALSE(window.timerEnabled);
  EXPECT_FALSE(session.online.OnlineActive);
  EXPECT_EQ(session.link.LinkState, ilink::StateAwaitCount);
  ASSERT_EQ(instrument.received().size(), 1u);
  EXPECT_EQ(ilink::readU32(&instrument.received()[0][1]), ilink::CmdQueryCount);

  platform.deliverReports(1);  // the count reply
  EXPECT_EQ(window.message, QStringLiteral("仪器内部光合数据个数:10"));
  EXPECT_EQ(window.progressMin, 0);
  EXPECT_EQ(window.progressMax, 10);
  EXPECT_EQ(window.progress, 0);
  EXPECT_EQ(session.link.LinkState, ilink::StateReceiving);
  EXPECT_EQ(dl.DownloadLength, 0);

  platform.deliverReports(16);  // packet 16 == ExpectedPackets: a request, not completion
  EXPECT_EQ(blockRequests(), (std::vector<uint32_t>{0, 16}));
  EXPECT_EQ(window.progress, 16);
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
  EXPECT_TRUE(window.fills.empty());

  platform.processPending();
  EXPECT_EQ(dl.PacketsReceived, 32u);
  EXPECT_EQ(dl.DownloadLength, 2048);
  EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
  EXPECT_FALSE(window[Ctl::BtnOnLine].enabled);
  EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
  EXPECT_TRUE(window.isChecked(Ctl::RdBtnOpen));
  EXPECT_FALSE(window.isChecked(Ctl::RdBtnClose));
  // The radio's own refill, then the download's.
  EXPECT_EQ(window.fills, (std::vector<PathMode>{PathMode::OpenPath, PathMode::OpenPath}));
  EXPECT_EQ(window.message, QStringLiteral("仪器内部光合数据个数:10\n数据传输完成。"));
}

TEST_F(DownloadFixture, ACountOfZeroRecordsEndsAtOnce) {
  dl.DownloadLength = 4096;  // from an earlier download
  announce(5, 0);
  dl.BtnTransClick();
  platform.processPending();
  EXPECT_EQ(window.message, QStringLiteral("仪器内部光合数据个数:0"));
  EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
  EXPECT_FALSE(window[Ctl::BtnOnLine].enabled);
  EXPECT_EQ(session.link.LinkState, ilink::StateAwaitCount);
  EXPECT_EQ(dl.DownloadLength, 4096);
  EXPECT_TRUE(blockRequests().empty());
  EXPECT_TRUE(window.fills.empty());
}

TEST_F(DownloadFixture, APacketPastTheExpectedCountOffABlockBoundaryWaits) {
  announce(0, 3);  // ExpectedPackets 0: every packet is past it
  instrument.faults().cutBlockAfter = 5;
  dl.BtnTransClick();
  platform.processPending();
  EXPECT_EQ(dl.PacketsReceived, 5u);
  EXPECT_EQ(blockRequests(), std::vector<uint32_t>{0});
  EXPECT_EQ(session.link.LinkState, ilink::StateReceiving);
  EXPECT_TRUE(window.fills.empty());
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
}

TEST_F(DownloadFixture, ASecondDownloadStartsFromAClearedBuffer) {
  instrument.setMemory(QByteArray(testing_support::RecordBytes()).repeated(40));
  dl.BtnTransClick();
  platform.processPending();
  EXPECT_EQ(dl.PacketsReceived, 48u);
  // Something in the last 4 KiB, as a full earlier download would leave.
  dl.DownloadBuffer[kDownloadBufferSize - 1] = 0x5A;

  instrument.faults().stallNextAnswer = true;
  dl.BtnTransClick();
  EXPECT_TRUE(bufferAllZero());
  EXPECT_EQ(dl.StoredRecordCount, 0);
  EXPECT_EQ(dl.DownloadLength, 48 * 64) << "reset only by a count reply that announces records";

  replug();
  dl.BtnTransClick();
  platform.processPending();
  EXPECT_EQ(dl.PacketsReceived, 48u);
  EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
}

TEST_F(DownloadFixture, NoRecordOfALongerEarlierDownloadReappears) {
  // First a full buffer of open-path records, then a memory that ends exactly at 8 MiB.
  const QByteArray older = QByteArray(testing_support::RecordBytes(0x10, "OLD")).repeated(int(kBufferPackets));
  instrument.setMemory(older);
  dl.BtnTransClick();
  platform.processPending();
  ASSERT_EQ(size_t(dl.DownloadLength), kDownloadBufferSize);

  const int newer = int(kBufferPackets) - 64;  // 131,072 records, 8 MiB
  instrument.setMemory(QByteArray(testing_support::RecordBytes(0x10, "NEW")).repeated(newer));
  announce(32767, newer);  // the count word that keeps the download within 8 MiB
  dl.BtnTransClick();
  platform.processPending();
  ASSERT_EQ(dl.DownloadLength, 8388608);

  size_t records = 0, old = 0;
  WalkStoredRecords(dl.buffer(), kDownloadBufferSize, PathMode::OpenPath, [&](const StoredRecord& r) {
    ++records;
    if (r.FileName() == QByteArrayView("OLD")) ++old;
  });
  EXPECT_EQ(records, size_t(newer));
  EXPECT_EQ(old, 0u);
}

TEST_F(DownloadFixture, ALateStatusAnswerIsNotTakenForTheCount) {
  announce(1, 4);
  // A status answer of online work is still on its way when the button is pressed.
  sim::Payload status{};
  ilink::writeU32(status.data(), ilink::StatusTag);
  status[4] = 1;
  instrument.send(status);
  const QString before = window.message;
  dl.BtnTransClick();
  platform.deliverReports(1);
  EXPECT_EQ(session.link.LinkState, ilink::StateAwaitCount);
  EXPECT_EQ(window.message, before) << "the wait goes on, nothing shown";
  platform.processPending();
  EXPECT_EQ(window.messageLines().value(0), QStringLiteral("仪器内部光合数据个数:4"));
  EXPECT_EQ(dl.ExpectedPackets, 4u);
  EXPECT_EQ(dl.PacketsReceived, 16u);
  EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
}

TEST_F(DownloadFixture, TheLinkTellsADownloadsStatesInOrderAndOnlineWorkEnds) {
  announce(4, 10);
  session.online.OnlineActive = true;
  std::vector<int32_t> states;
  session.link.addStateListener([&](int32_t s) { states.push_back(s); });
  dl.BtnTransClick();
  EXPECT_FALSE(session.online.OnlineActive) << "a download takes the link from online work";
  platform.processPending();
  EXPECT_EQ(blockRequests(), (std::vector<uint32_t>{0, 16}));
  EXPECT_EQ(states, (std::vector<int32_t>{ilink::StateAwaitCount, ilink::StateReceiving, ilink::StateIdle}));
}

TEST_F(DownloadFixture, APacketThatFindsTheBufferFullIsNotStored) {
  session.link.setLinkState(ilink::StateReceiving);
  dl.DownloadLength = int32_t(kDownloadBufferSize);
  dl.PacketsReceived = uint32_t(kBufferPackets);
  dl.ExpectedPackets = 0xFFFFFFFC;
  sim::Payload p;
  p.fill(0x5A);
  dl.packetStep(p.data());
  EXPECT_EQ(size_t(dl.DownloadLength), kDownloadBufferSize);
  EXPECT_EQ(dl.PacketsReceived, uint32_t(kBufferPackets));
  EXPECT_TRUE(window.fills.empty());
}

TEST_F(DownloadFixture, AStalledCountReplyWaitsUntilAReplugLetsTheUserStartOver) {
  announce(1, 2);
  instrument.faults().stallNextAnswer = true;
  dl.BtnTransClick();
  platform.processPending();
  EXPECT_EQ(session.link.LinkState, ilink::StateAwaitCount);
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);

  replug();
  EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
  EXPECT_EQ(session.link.LinkState, ilink::StateAwaitCount) << "a device change leaves the link state";
  dl.BtnTransClick();
  platform.processPending();
  EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
  EXPECT_EQ(dl.PacketsReceived, 16u);
}

TEST_F(DownloadFixture, ABlockCutShortLeavesTheDownloadWaiting) {
  announce(8, 20);
  dl.BtnTransClick();
  platform.deliverReports(1 + 16);  // count reply and the first block
  instrument.faults().cutBlockAfter = 7;
  platform.processPending();
  EXPECT_EQ(dl.PacketsReceived, 16u + 16u + 7u);
  EXPECT_EQ(session.link.LinkState, ilink::StateReceiving);
  EXPECT_EQ(blockRequests(), (std::vector<uint32_t>{0, 16, 32}));
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
}

TEST_F(DownloadFixture, MoreThanSixteenPacketsPerRequestStayWithinTheBuffer) {
  instrument.setMemory(QByteArray(testing_support::RecordBytes()).repeated(100));
  instrument.faults().extraPacketsPerBlock = 3;
  dl.BtnTransClick();
  platform.processPending();
  // The surplus counts as packets of the next block: the download ends early
  // and its data are out of step, but it ends and nothing overruns.
  EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
  EXPECT_EQ(dl.PacketsReceived % 16, 0u);
  EXPECT_LE(size_t(dl.DownloadLength), kDownloadBufferSize);
  EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
  platform.processPending();  // surplus arriving in StateIdle is dropped
  EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
}

TEST_F(DownloadFixture, GarbageCountRepliesEndOrWaitButNeverOverrun) {
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    instrument.faults().garbageCountReply = true;
    session.link.DeviceConnected = true;
    dl.BtnTransClick();
    platform.processPending();
    EXPECT_LE(size_t(dl.DownloadLength), kDownloadBufferSize);
    EXPECT_LE(size_t(dl.PacketsReceived), kBufferPackets);
    // Either finished (idle) or waiting for the count again after a count of 0.
    const bool idle = session.link.LinkState == ilink::StateIdle;
    const bool zero = session.link.LinkState == ilink::StateAwaitCount && dl.StoredRecordCount == 0;
    EXPECT_TRUE(idle || zero) << session.link.LinkState;
    EXPECT_TRUE(window[Ctl::BtnTrans].enabled);
  }
}

}  // namespace

namespace {

// The window's notice of a silent instrument, on a clock the test turns.
struct StallFixture : DownloadFixture {
  int64_t now = 5000;
  void SetUp() override {
    DownloadFixture::SetUp();
    session.clockMs = [this] { return now; };
    session.enableStallNotice(true);
  }
  // Turns the clock and looks, as the notice's timer does every second.
  void pass(int64_t ms) {
    now += ms;
    session.checkStall();
  }
  int told() const { return int(window.messageLines().count(textInstrumentSilent())); }
};

TEST_F(StallFixture, ASilenceIsToldOnceAndNothingElseChanges) {
  announce(4, 10);
  instrument.faults().cutBlockAfter = 5;
  session.BtnTransClick();
  pass(9999);
  EXPECT_EQ(told(), 0) << "not yet 10 s";
  pass(1);
  EXPECT_EQ(told(), 1);
  pass(60000);
  EXPECT_EQ(told(), 1) << "once per silence";
  EXPECT_EQ(session.link.LinkState, ilink::StateAwaitCount);

  // The late count reply (its line replaces the panel) and the five packets
  // of the cut block: heard, a new silence after them.
  platform.processPending();
  EXPECT_EQ(dl.PacketsReceived, 5u);
  pass(9999);
  EXPECT_EQ(told(), 0);
  const QStringList before = window.messageLines();
  pass(1);
  EXPECT_EQ(told(), 1);
  // Only the line: the link waits on as it did.
  EXPECT_EQ(session.link.LinkState, ilink::StateReceiving);
  EXPECT_EQ(dl.PacketsReceived, 5u);
  EXPECT_EQ(window.messageLines().mid(0, before.size()), before);
  EXPECT_EQ(window.messageLines().size(), before.size() + 1);
  EXPECT_FALSE(window[Ctl::BtnTrans].enabled);
}

// Online work's last status answer comes in while the download waits for the
// count that never comes: it is not the count, and the silence goes on.
TEST_F(StallFixture, ALateStatusAnswerLeavesTheSilenceToBeTold) {
  announce(1, 4);
  instrument.faults().stallNextAnswer = true;
  session.BtnTransClick();
  pass(4000);
  sim::Payload status{};
  ilink::writeU32(status.data(), ilink::StatusTag);
  status[4] = 1;
  instrument.send(status);
  platform.processPending();
  ASSERT_EQ(session.link.LinkState, ilink::StateAwaitCount);
  pass(5999);
  EXPECT_EQ(told(), 0);
  pass(1);
  EXPECT_EQ(told(), 1) << "10 s after the press, not after the status answer";
}

// The window's timer looks every second: a silence that has reached its limit
// is told within that second (2 s would be a second late).
TEST_F(StallFixture, TheTimerTellsTheSilenceWithinASecondOfItsLimit) {
  announce(1, 4);
  instrument.faults().stallNextAnswer = true;
  session.BtnTransClick();
  session.enableStallNotice(true);  // the timer's second starts now
  now += StallWatch::kSilenceMs;
  QElapsedTimer waited;
  waited.start();
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (told() > 0 || waited.elapsed() > 1900) loop.quit();
  });
  look.start(10);
  loop.exec();
  EXPECT_EQ(told(), 1) << "nothing told after " << waited.elapsed() << " ms";
}

TEST_F(StallFixture, NoNoticeAfterAnEmptyMemoryOrACompletedDownload) {
  const struct {
    const char* what;
    uint32_t countWord;
    int32_t records;
  } cases[] = {{"count reply of 0 records", 0, 0}, {"completed download", 4, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    announce(c.countWord, c.records);
    session.BtnTransClick();
    platform.processPending();
    pass(10000);
    pass(60000);
    EXPECT_EQ(told(), 0);
  }
}

}  // namespace
