// Memory images into the download buffer: the raw bytes a download leaves,
// opened again; partial packets, images beyond the capacity and files that
// are no image.
#include "session/session.h"
#include "download/csv_export.h"
#include "download/download.h"
#include "download/results_table.h"
#include "record_bytes.h"
#include "sim/sim_instrument.h"
#include "sim/sim_platform.h"
#include "support/fake_window.h"
#include "support/locale_pin.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>

using namespace download;
using download::PathMode;
using testing_support::RecordBytes;

namespace {

// A session on the simulated platform, driven without a real window. Member order matters:
// platform and window come before the session that is built on them, and dl is a reference into
// the session, so it has to follow it.
struct Image : ::testing::Test {
  testing_support::FakeWindow window;
  sim::SimPlatform platform;
  sim::SimInstrument instrument;  // the sample memory
  session::Session session{platform, window, window};
  Download& dl = session.download;
  // Where the instrument is plugged in; a test needs it to unplug the instrument, and must renew
  // it after plugging in again.
  std::string path;
  int idleState = 0;

  // Connects the instrument and lets the link settle, then clears what the instrument received.
  // From there on, received() holds only what the test itself caused, which the checks that
  // opening sends nothing depend on.
  void SetUp() override {
    session.exitAction = [] {};
    path = platform.plugInstrument(&instrument);
    session.FormShow();
    platform.processPending();
    ASSERT_TRUE(session.link.DeviceConnected);
    instrument.clearReceived();
    idleState = session.link.LinkState;
  }
  QByteArray raw() const { return dl.rawBytes().toByteArray(); }
  void TearDown() override { testing_support::pinLocale(QLocale::c()); }

  // Fills a fresh table from the whole buffer, so the result depends on nothing but the buffer,
  // the mode and the pinned locale.
  QByteArray csvOfBuffer(PathMode mode) const {
    ResultsTable t;
    t.fill(dl.buffer(), kDownloadBufferSize, mode);
    return csvBytes(t);
  }
  // A deep copy of the full capacity, not only of the part in use. It stays as it was when the
  // buffer is overwritten later, so it can serve as the before state in a comparison.
  QByteArray bufferBytes() const { return QByteArray(reinterpret_cast<const char*>(dl.buffer()), kDownloadBufferSize); }
};

TEST_F(Image, ADownloadKeptAndOpenedAgainGivesTheSameCsv) {
  dl.BtnTransClick();
  platform.processPending();
  ASSERT_EQ(session.link.LinkState, ilink::StateIdle);
  instrument.clearReceived();
  const QByteArray kept = raw();
  ASSERT_EQ(kept.size(), dl.DownloadLength);
  // Only the start is compared, since the download may run on past the end of the instrument's
  // memory.
  EXPECT_TRUE(kept.startsWith(instrument.memory()));
  const QByteArray downloaded = bufferBytes();

  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    testing_support::pinLocale(locale);
    // Taken while the buffer still holds the right bytes, before the fill below destroys them, and
    // once per locale because the numbers may be written differently.
    const QByteArray open = csvOfBuffer(PathMode::OpenPath), closed = csvOfBuffer(PathMode::ClosedPath);
    // Bytes that loadImage neither overwrites nor clears would stay 0x5A and fail the comparison
    // with the downloaded buffer.
    std::fill_n(dl.DownloadBuffer.get(), kDownloadBufferSize, uint8_t(0x5A));  // something else in between
    const ImageLoad r = dl.loadImage(kept, QStringLiteral("field.bin"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(bufferBytes(), downloaded);
    EXPECT_EQ(csvOfBuffer(PathMode::OpenPath), open);
    EXPECT_EQ(csvOfBuffer(PathMode::ClosedPath), closed);
    EXPECT_EQ(raw(), kept) << "saved again as it was";
    EXPECT_EQ(r.records, instrument.recordCount());
  }
  EXPECT_EQ(session.link.LinkState, ilink::StateIdle);
  EXPECT_TRUE(instrument.received().empty()) << "opening sends nothing";
}

TEST_F(Image, RawBytesFollowTheLastDownloadOrImage) {
  EXPECT_TRUE(raw().isEmpty());
  // Three records and four more bytes, 196 in all. The last four are no whole packet, yet the raw
  // bytes must include them so that saving again loses nothing.
  const QByteArray image = QByteArray(RecordBytes()).repeated(3) + "tail";
  ASSERT_TRUE(dl.loadImage(image, QStringLiteral("a.bin")).ok);
  EXPECT_EQ(raw(), image) << "the trailing piece too";

  // With the answer stalled no packet arrives, so the empty raw bytes below come from the start of
  // the download and not from its data.
  instrument.faults().stallNextAnswer = true;
  dl.BtnTransClick();  // the buffer is cleared: nothing of the image is left to keep
  EXPECT_TRUE(raw().isEmpty());

  // Unplugging gets the session out of the stalled download; the instrument is then plugged in
  // again so that the next click starts a new one.
  platform.unplug(path);
  platform.processPending();
  path = platform.plugInstrument(&instrument);
  platform.processPending();
  dl.BtnTransClick();
  platform.processPending();
  EXPECT_EQ(raw(), bufferBytes().left(dl.DownloadLength));
  // Without this check the comparison above would also hold for two empty arrays.
  EXPECT_GT(dl.DownloadLength, 0);
}

TEST_F(Image, WhatEachImageLeavesInTheBuffer) {
  // An earlier, longer image: what a failed open must keep, and what a good
  // one must clear.
  const QByteArray earlier = QByteArray(RecordBytes(FlagOpenPath, "OLD", 1)).repeated(100);
  const QByteArray three = QByteArray(RecordBytes(FlagOpenPath, "NEW", 2)).repeated(3);
  // Fills the buffer to its last byte: 131136 packets of 64 bytes are 8392704 bytes.
  const QByteArray full = QByteArray(RecordBytes(FlagClosedPath, "BIG", 3)).repeated(int(kBufferPackets));
  const QString name = QStringLiteral("m.bin");
  const QString unchanged = QStringLiteral("表格未改变。");
  // The length counts the bytes placed in the buffer, skip blocks included: one block and three
  // records give 256 + 3 * 64 = 448, but still three records. The two bytes put before the first
  // record shift its mark out of the first slot, and that alone makes the image fail.
  const struct {
    const char* what;
    QByteArray image;
    bool ok;
    int records;
    int32_t length;
    QStringList messages;
  } cases[] = {
      {"empty", "", false, 0, 0, {QStringLiteral("m.bin: 文件为空，没有光合数据。") + unchanged}},
      {"shorter than a packet",
       three.left(63),
       false,
       0,
       0,
       {QStringLiteral("m.bin: 文件不足一个数据包(64字节)，没有光合数据。") + unchanged}},
      {"no mark in the first slot",
       "\xCE\xC4" + three,
       false,
       0,
       0,
       {QStringLiteral("m.bin: 文件的第一个数据包不是光合数据的记录，不是原始数据文件。") + unchanged}},
      {"a zero first slot",
       QByteArray(64, '\0') + three,
       false,
       0,
       0,
       {QStringLiteral("m.bin: 文件的第一个数据包不是光合数据的记录，不是原始数据文件。") + unchanged}},
      {"three records", three, true, 3, 192, {QStringLiteral("已打开原始数据文件m.bin，光合数据个数:3")}},
      {"a skip block first",
       testing_support::skipBlock(SkipMarkA5) + three,
       true,
       3,
       448,
       {QStringLiteral("已打开原始数据文件m.bin，光合数据个数:3")}},
      {"a trailing piece of a packet",
       three + RecordBytes().b.left(10),
       true,
       3,
       192,
       {QStringLiteral("已打开原始数据文件m.bin，光合数据个数:3"),
        QStringLiteral("文件末尾的10个字节不足一个数据包(64字节)，未读入。")}},
      {"exactly the capacity",
       full,
       true,
       int(kBufferPackets),
       int32_t(kDownloadBufferSize),
       {QStringLiteral("已打开原始数据文件m.bin，光合数据个数:131136")}},
      {"beyond the capacity",
       full + three + "xy",
       true,
       int(kBufferPackets),
       int32_t(kDownloadBufferSize),
       {QStringLiteral("已打开原始数据文件m.bin，光合数据个数:131136"),
        QStringLiteral("文件末尾的2个字节不足一个数据包(64字节)，未读入。"), textFileHoldsMore()}},
  };
  // The table takes this message from the function itself, so its wording is checked here at least
  // for naming the capacity.
  EXPECT_TRUE(textFileHoldsMore().contains(QStringLiteral("131136")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded anew for each case, so each one starts from the same 100 records whatever the case
    // before it left behind.
    ASSERT_TRUE(dl.loadImage(earlier, name).ok);
    const QByteArray before = bufferBytes();
    const ImageLoad r = dl.loadImage(c.image, name);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.messages, c.messages);
    // A refused image must leave everything as it was: the buffer, the raw bytes, the length of
    // 100 * 64 = 6400 and the record count.
    if (!c.ok) {
      EXPECT_EQ(bufferBytes(), before);
      EXPECT_EQ(dl.DownloadLength, 6400);
      EXPECT_EQ(dl.StoredRecordCount, 100);
      EXPECT_EQ(raw(), earlier);
      continue;
    }
    EXPECT_EQ(dl.DownloadLength, c.length);
    EXPECT_EQ(dl.PacketsReceived, uint32_t(c.length) / 64);
    // Counts the whole packets of the file, also those that found no room. For the image beyond
    // the capacity that is 131136 + 3 = 131139, while PacketsReceived stays at 131136; the two odd
    // bytes count in neither.
    EXPECT_EQ(dl.ExpectedPackets, uint32_t(c.image.size() / 64));
    EXPECT_EQ(dl.StoredRecordCount, c.records);
    const QByteArray now = bufferBytes();
    EXPECT_EQ(now.left(c.length), c.image.left(c.length));
    // As many zeros as there are bytes left means that nothing of the earlier image remains. For a
    // full buffer both sides are 0.
    EXPECT_EQ(now.mid(c.length).count('\0'), qsizetype(kDownloadBufferSize) - c.length) << "the rest cleared";
    // The whole image, even where the buffer holds less of it: a trailing piece and the packets
    // beyond the capacity are still there to be saved.
    EXPECT_EQ(raw(), c.image);
  }
  EXPECT_EQ(session.link.LinkState, idleState);
  EXPECT_TRUE(instrument.received().empty()) << "opening sends nothing";
}

}  // namespace
