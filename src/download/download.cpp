/*
 * Runs the download as a chain of steps that share DownloadBuffer and its counters.
 * BtnTransClick() clears the buffer and asks for the count, countReplyStep() takes the answer and
 * requests the first block, and packetStep() stores packets and requests block after block until
 * complete() fills the table. loadImage() puts a file's bytes into the same buffer without using
 * the link. rawSource_ records which of the two filled it, and rawBytes() goes by that.
 */
#include "download/download.h"

#include <QCoreApplication>

#include "common/log_categories.h"
#include "download/stored_record.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace download {

using common::Ctl;

QString textRecordCount() { return QCoreApplication::translate("Download", "仪器内部光合数据个数:"); }
QString textDownloadComplete() { return QCoreApplication::translate("Download", "数据传输完成。"); }
QString textInstrumentHoldsMore() {
  // One arg() call replaces both %1 places with the same number.
  return QCoreApplication::translate(
             "Download", "仪器内的数据超过程序的接收容量(%1个数据包)，只传输了前%1个数据包，表格中为已接收的数据。")
      .arg(kBufferPackets);
}

QString textFileHoldsMore() {
  return QCoreApplication::translate(
             "Download", "文件内的数据超过程序的接收容量(%1个数据包)，只读入了前%1个数据包，表格中为已读入的数据。")
      .arg(kBufferPackets);
}

namespace {

QString textImageOpened(const QString& name, int records) {
  return QCoreApplication::translate("Download", "已打开原始数据文件%1，光合数据个数:%2").arg(name).arg(records);
}
QString textPartialPacket(qsizetype bytes) {
  return QCoreApplication::translate("Download", "文件末尾的%1个字节不足一个数据包(64字节)，未读入。").arg(bytes);
}
QString textNotOpened(const QString& name, const QString& why) {
  // The reason is one of the why texts below, each a full sentence, so the closing remark that the
  // table is unchanged can follow it directly.
  return name + QStringLiteral(": ") + why + QCoreApplication::translate("Download", "表格未改变。");
}
QString whyEmpty() { return QCoreApplication::translate("Download", "文件为空，没有光合数据。"); }
QString whyShorterThanPacket() {
  return QCoreApplication::translate("Download", "文件不足一个数据包(64字节)，没有光合数据。");
}
QString whyNoMark() {
  return QCoreApplication::translate("Download", "文件的第一个数据包不是光合数据的记录，不是原始数据文件。");
}

}  // namespace

Download::Download(ilink::Link& link, common::WindowPort& window, TablePort& table)
    : DownloadBuffer(static_cast<uint8_t*>(std::calloc(kDownloadBufferSize, 1))),
      link_(link),
      window_(window),
      table_(table) {
  // calloc reports failure with a null pointer and does not throw. Turning that into an exception
  // here lets every other method use the buffer without a test.
  if (!DownloadBuffer) throw std::bad_alloc();
}

void Download::BtnTransClick() {
  // Without a connected device nothing is touched, so the buffer keeps its earlier contents.
  if (!link_.DeviceConnected) return;
  qCDebug(common::lcDownload) << "download started: asking for the record count";
  window_.setTimerEnabled(false);
  window_.setEnabled(Ctl::BtnTrans, false);
  window_.setEnabled(Ctl::BtnOnLine, false);
  window_.setActivePage(Ctl::TabSheet1);
  window_.setEnabled(Ctl::TabSheet1, true);
  window_.setEnabled(Ctl::TabSheet2, false);
  // The whole buffer, its last 4 KiB too: a download that ends at 8 MiB must
  // not walk on into the records of a longer earlier one.
  std::memset(DownloadBuffer.get(), 0, kDownloadBufferSize);
  // The old bytes are gone now, so rawBytes() must be empty until a count reply announces records.
  // A download that finds none leaves it that way.
  rawSource_ = RawSource::None;
  loadedImage_.clear();
  StoredRecordCount = 0;
  link_.SendCommand(ilink::CmdQueryCount);
  link_.setLinkState(ilink::StateAwaitCount);
}

void Download::countReplyStep(const uint8_t* payload) {
  // A status answer of online work still on its way when the transfer button
  // was pressed is no count: keep waiting for the real reply.
  if (ilink::readU32(payload) == ilink::StatusTag) return;

  // The first word of the reply counts groups of four packets: 10 means 40 packets. The second
  // word is the number of records.
  ExpectedPackets = ilink::readU32(payload) << 2;
  StoredRecordCount = int32_t(ilink::readU32(payload + 4));
  qCDebug(common::lcDownload) << "count reply:" << StoredRecordCount << "records in" << ExpectedPackets << "packets";
  window_.replaceMessage(textRecordCount() + QString::number(StoredRecordCount));
  // With no records no block is requested and the table is not refilled; the button comes back and
  // the download counts as ended.
  if (StoredRecordCount == 0) {
    window_.setEnabled(Ctl::BtnTrans, true);
    if (onFinished) onFinished();
    return;
  }
  window_.setProgressRange(0, StoredRecordCount);
  window_.setProgress(0);
  window_.setTimerEnabled(false);
  // Both counters must be zero before the request below: PacketsReceived is sent as the packet to
  // start from, and DownloadLength is where the first packet is stored.
  DownloadLength = 0;
  PacketsReceived = 0;
  rawSource_ = RawSource::Download;
  link_.SendCommand(ilink::CmdReadBlock, PacketsReceived);
  link_.setLinkState(ilink::StateReceiving);
}

void Download::packetStep(const uint8_t* payload) {
  // A packet that finds the buffer full has nowhere to go.
  if (size_t(DownloadLength) + kPacketSize > kDownloadBufferSize) return;
  std::memcpy(DownloadBuffer.get() + DownloadLength, payload, kPacketSize);
  DownloadLength += int32_t(kPacketSize);
  ++PacketsReceived;
  window_.setProgress(PacketsReceived);

  // The mask works because kPacketsPerBlock is a power of two; it is zero at 16, 32, 48 and so on.
  const bool blockDone = (PacketsReceived & (kPacketsPerBlock - 1)) == 0;
  // The buffer holds 131,136 packets, which is 8,196 whole blocks, so it can become full only at
  // the end of a block. That is why the test under blockDone is enough.
  const bool bufferFull = size_t(DownloadLength) == kDownloadBufferSize;
  // The download ends at the first block end beyond the announced count. With 40 packets
  // announced, blocks are requested at 16 and 32 and the end comes at 48. With 32 announced it
  // also comes at 48, since the block that ends at exactly 32 still asks for another.
  if (PacketsReceived <= ExpectedPackets) {
    if (!blockDone) return;
    // The packet that fills the buffer ends the download instead of asking for more.
    if (bufferFull) {
      complete(true);
      return;
    }
    // The packets stored so far give the start of the next block: after the first 16, reading goes
    // on from packet 16.
    link_.SendCommand(ilink::CmdReadBlock, PacketsReceived);
    link_.setLinkState(ilink::StateReceiving);
  } else if (blockDone) {
    // Here more packets have come than were announced, so nothing was cut off, even if the buffer
    // is full as well.
    complete(false);
  }
}

void Download::complete(bool bufferFull) {
  window_.setTimerEnabled(false);
  window_.setProgress(window_.progressMaximum());
  window_.appendMessage(textDownloadComplete());
  qCDebug(common::lcDownload) << "download finished:" << PacketsReceived << "packets received," << ExpectedPackets
                              << "announced; buffer full:" << bufferFull;
  // Said only when the instrument announced more than fitted.
  if (bufferFull && ExpectedPackets > PacketsReceived) window_.appendMessage(textInstrumentHoldsMore());
  link_.setLinkState(ilink::StateIdle);
  // The radio buttons are set to open path to agree with the mode the table is filled in two lines
  // below.
  window_.setChecked(Ctl::RdBtnOpen, true);
  window_.setChecked(Ctl::RdBtnClose, false);
  table_.fillTable(PathMode::OpenPath);
  window_.setEnabled(Ctl::BtnTrans, true);
  // Called last, so a handler finds the table filled, the link idle and the transfer button
  // enabled.
  if (onFinished) onFinished();
}

}  // namespace download

namespace download {

ImageLoad Download::loadImage(const QByteArray& image, const QString& fileName) {
  ImageLoad r;
  // Checked before the buffer is touched: the table keeps what it shows.
  if (image.isEmpty() || size_t(image.size()) < kPacketSize || !isSlotMark(uint8_t(image[0]))) {
    const QString why = image.isEmpty()                      ? whyEmpty()
                        : size_t(image.size()) < kPacketSize ? whyShorterThanPacket()
                                                             : whyNoMark();
    r.messages << textNotOpened(fileName, why);
    qCDebug(common::lcFiles) << "memory image" << fileName << "refused:" << why;
    return r;
  }
  // Whole packets only: 200 bytes make 3 packets, and the 8 left over are reported further down.
  const size_t packets = size_t(image.size()) / kPacketSize;
  const size_t kept = std::min(packets, kBufferPackets);
  // Clearing first keeps the walk from running past a short image into records of an earlier,
  // longer one.
  std::memset(DownloadBuffer.get(), 0, kDownloadBufferSize);
  std::memcpy(DownloadBuffer.get(), image.constData(), kept * kPacketSize);
  DownloadLength = int32_t(kept * kPacketSize);
  PacketsReceived = uint32_t(kept);
  // The full number of packets in the file, also when fewer were kept, just as an instrument can
  // announce more than fits.
  ExpectedPackets = uint32_t(std::min<size_t>(packets, UINT32_MAX));
  // Records are counted by walking the buffer, not taken from the packet count, so the number
  // covers just what the walk reaches.
  WalkRecordSlots(
      DownloadBuffer.get(), kDownloadBufferSize, [&r](const StoredRecord&) { ++r.records; }, [] {});
  StoredRecordCount = r.records;
  rawSource_ = RawSource::Image;
  // The whole image is kept beside the buffer because the buffer lacks the trailing piece and what
  // lies beyond its capacity.
  loadedImage_ = image;

  r.ok = true;
  r.messages << textImageOpened(fileName, r.records);
  if (const qsizetype rest = image.size() % qsizetype(kPacketSize); rest != 0) r.messages << textPartialPacket(rest);
  if (packets > kept) r.messages << textFileHoldsMore();
  return r;
}

// The result is a view into DownloadBuffer or loadedImage_, so it holds only until the next
// download or image replaces them. During a download it covers the packets stored so far.
QByteArrayView Download::rawBytes() const {
  switch (rawSource_) {
    case RawSource::Download:
      return QByteArrayView(reinterpret_cast<const char*>(DownloadBuffer.get()), qsizetype(DownloadLength));
    case RawSource::Image: return loadedImage_;
    case RawSource::None: break;
  }
  return {};
}

}  // namespace download
