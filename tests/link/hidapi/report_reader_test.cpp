// The reader thread with a read time-out far longer than any test: a release
// and every report must come through the wake and the data, never through
// the time-out (a missed wake shows as a hang, caught by a generous guard).
#include "fake_hid_backend.h"
#include "link/hidapi/reader_wake.h"
#include "link/hidapi/report_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>

namespace fake_hid {
namespace {

using ilink::hidapi::Payload;
using ilink::hidapi::ReportReader;
namespace reader_wake = ilink::hidapi::reader_wake;

const std::string kPath = "/dev/hidraw3";
constexpr int kHour = 3600 * 1000;
// Against a hung test only: a woken reader ends in microseconds.
constexpr auto kGuard = std::chrono::seconds(10);

class ReaderWithLongTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!reader_wake::available()) GTEST_SKIP() << "no wake for a blocked read on this system";
    fake.attach(kPath, ilink::InstrumentVendorID, ilink::InstrumentProductID);
    connection = fake.open(kPath);
    ASSERT_TRUE(connection);
  }

  // A reader left running must not hang the test at its end when the wake fails.
  void TearDown() override {
    if (reader && reader->alive()) {
      EXPECT_TRUE(stopsWithoutItsTimeout());
    }
  }

  void startReader() {
    reader = std::make_unique<ReportReader>(
        *connection, [this] { wakes.fetch_add(1); }, kHour);
  }

  // Stops the reader on another thread; when the guard runs out, the node
  // fails so that the blocked read ends and the test can report the hang.
  bool stopsWithoutItsTimeout() {
    auto stopped = std::async(std::launch::async, [this] { reader->stop(); });
    if (stopped.wait_for(kGuard) == std::future_status::ready) return true;
    fake.setFailed(kPath, true);
    stopped.wait();
    return false;
  }

  template <class Done>
  bool waitOnWire(Done done) {
    std::unique_lock lock(fake.wire->mutex);
    return fake.wire->changed.wait_for(lock, kGuard, done);
  }

  int interrupted() {
    std::lock_guard lock(fake.wire->mutex);
    return fake.wire->interruptedReads[kPath];
  }
  int timedOut() {
    std::lock_guard lock(fake.wire->mutex);
    return fake.wire->timedOutReads[kPath];
  }

  std::vector<uint32_t> takeSequences() {
    std::vector<Payload> out;
    reader->takeAll(out);
    std::vector<uint32_t> s;
    for (auto& p : out) s.push_back(sequenceOf(p.data()));
    return s;
  }

  FakeBackend fake;
  std::unique_ptr<ilink::hidapi::HidConnection> connection;
  std::unique_ptr<ReportReader> reader;
  std::atomic<int> wakes{0};
};

// When the release comes: in the middle of a long wait, the instant the thread
// starts (the wake may land before the read begins), or right after reports.
enum class ReleaseAt { WhileWaiting, AtOnce, AfterReports };

class ReaderRelease : public ReaderWithLongTimeout, public ::testing::WithParamInterface<ReleaseAt> {};

TEST_P(ReaderRelease, EndsTheBlockedReadThroughTheWakeNotTheTimeout) {
  startReader();
  if (GetParam() == ReleaseAt::WhileWaiting) {
    ASSERT_TRUE(fake.waitIdle(kPath));
  }
  if (GetParam() == ReleaseAt::AfterReports) fake.feed(kPath, 0, 3);

  ASSERT_TRUE(stopsWithoutItsTimeout()) << "the release waited for the read's time-out";
  EXPECT_FALSE(reader->alive());
  EXPECT_EQ(timedOut(), 0);
  std::lock_guard lock(fake.wire->mutex);
  EXPECT_EQ(fake.wire->readsInProgress[kPath], 0);
  if (GetParam() == ReleaseAt::WhileWaiting) {
    EXPECT_GE(fake.wire->interruptedReads[kPath], 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, ReaderRelease,
                         ::testing::Values(ReleaseAt::WhileWaiting, ReleaseAt::AtOnce, ReleaseAt::AfterReports),
                         [](const auto& info) {
                           switch (info.param) {
                             case ReleaseAt::WhileWaiting: return "WhileWaiting";
                             case ReleaseAt::AtOnce: return "AtOnce";
                             case ReleaseAt::AfterReports: return "AfterReports";
                           }
                           return "";
                         });

TEST_F(ReaderWithLongTimeout, ReportsLeaveTheMomentTheyArriveInOrder) {
  startReader();
  ASSERT_TRUE(fake.waitIdle(kPath));
  fake.feed(kPath, 0, 1);
  ASSERT_TRUE(fake.waitIdle(kPath));
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_EQ(takeSequences(), (std::vector<uint32_t>{0}));

  fake.feed(kPath, 1, 5);
  ASSERT_TRUE(fake.waitIdle(kPath));
  fake.feed(kPath, 6, 2);
  ASSERT_TRUE(fake.waitIdle(kPath));
  EXPECT_EQ(takeSequences(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_GE(wakes.load(), 2);
  EXPECT_EQ(timedOut(), 0);
  EXPECT_TRUE(reader->alive());
}

// A report that is not 64 bytes (cut short, or with a report ID in front) is
// dropped whole: neither padded nor cut, and the reports around it arrive.
TEST_F(ReaderWithLongTimeout, AReportOfAnotherLengthIsDroppedWhole) {
  startReader();
  ASSERT_TRUE(fake.waitIdle(kPath));
  fake.feed(kPath, 1, 1);
  fake.feedRaw(kPath, Report(ilink::kPayloadSize - 1, 0x55));
  Report withId(ilink::kPayloadSize + 1, 0x55);
  withId[0] = 0x01;  // the report ID, then what would pass for report 99 if cut to 64 bytes
  ilink::writeU32(withId.data() + 1, 99);
  fake.feedRaw(kPath, withId);
  fake.feedRaw(kPath, Report(1, 0x55));
  fake.feed(kPath, 2, 1);
  ASSERT_TRUE(fake.waitIdle(kPath));
  EXPECT_EQ(takeSequences(), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(reader->alive());
}

#ifndef _WIN32
// A stray wake (no release asked) ends one read; the reader reads on and the
// instrument is not taken for unplugged.
TEST_F(ReaderWithLongTimeout, AnInterruptedReadWithoutAReleaseReadsOn) {
  startReader();
  ASSERT_TRUE(fake.waitIdle(kPath));
  pthread_t thread;
  {
    std::lock_guard lock(fake.wire->mutex);
    thread = fake.wire->readerThread[kPath];
  }
  // The reader counts as idle a moment before it sleeps: a signal landing in
  // between ends no read, so it is sent until one read was interrupted.
  const auto guardEnd = std::chrono::steady_clock::now() + kGuard;
  for (;;) {
    ASSERT_EQ(pthread_kill(thread, reader_wake::wakeSignal()), 0);
    std::unique_lock lock(fake.wire->mutex);
    if (fake.wire->changed.wait_for(lock, std::chrono::milliseconds(2),
                                    [&] { return fake.wire->interruptedReads[kPath] >= 1; }))
      break;
    ASSERT_LT(std::chrono::steady_clock::now(), guardEnd) << "no read was interrupted";
  }
  ASSERT_TRUE(waitOnWire([&] { return fake.wire->interruptedReads[kPath] >= 1 && fake.wire->idleReaders[kPath] > 0; }))
      << "the reader did not read again after the interruption";
  EXPECT_TRUE(reader->alive());

  fake.feed(kPath, 40, 2);
  ASSERT_TRUE(fake.waitIdle(kPath));
  EXPECT_EQ(takeSequences(), (std::vector<uint32_t>{40, 41}));
  EXPECT_GE(interrupted(), 1);
  ASSERT_TRUE(stopsWithoutItsTimeout());
}
#endif

}  // namespace
}  // namespace fake_hid
