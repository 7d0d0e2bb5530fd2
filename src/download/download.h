// The stored-data download: BtnTransClick, the count-reply step and the packet
// step, and DownloadBuffer with its counters; a memory image opened from a
// file goes into the same buffer.
#pragma once

#include "common/window_port.h"
#include "download/table_port.h"
#include "link/link.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace download {

inline constexpr size_t kDownloadBufferSize = 8392704;  // 8 MiB + 4 KiB
inline constexpr size_t kPacketSize = 64;
inline constexpr size_t kBufferPackets = kDownloadBufferSize / kPacketSize;  // 131,136
inline constexpr uint32_t kPacketsPerBlock = 16;

// Texts of the message panel.
QString textRecordCount();  // followed by the announced record count
QString textDownloadComplete();
QString textInstrumentHoldsMore();  // the buffer filled before the instrument's data ended
QString textFileHoldsMore();        // the same for an opened memory image

// What opening a memory image did.
struct ImageLoad {
  bool ok = false;       // the buffer holds the image; otherwise nothing changed
  int records = 0;       // records the walk reaches, of either mode
  QStringList messages;  // for the message panel, in order
};

class Download {
 public:
  Download(ilink::Link& link, common::WindowPort& window, TablePort& table);

  void BtnTransClick();
  void countReplyStep(const uint8_t* payload);
  void packetStep(const uint8_t* payload);

  const uint8_t* buffer() const { return DownloadBuffer.get(); }

  // Puts a memory image (what --raw and the raw-data save write) into
  // DownloadBuffer as a download of it would leave it: whole 64-byte packets
  // up to the buffer's capacity, the rest of the buffer zero, DownloadLength
  // and the counters set. An image whose first slot holds no mark is no
  // memory image and changes nothing. fileName names the file in the messages.
  // Touches neither the link nor the window: the caller fills the table.
  ImageLoad loadImage(const QByteArray& image, const QString& fileName);

  // The bytes a raw-data save keeps: the last download's packets in order
  // (DownloadLength bytes), or the opened image as it was, a trailing piece
  // of a packet and bytes beyond the capacity included. Empty before either.
  QByteArrayView rawBytes() const;
  // The buffer holds a download from the instrument (whole or given up),
  // not an opened image.
  bool fromInstrument() const { return rawSource_ == RawSource::Download; }

  // Runs when a download has ended: at completion, after the table is
  // filled, or at a count reply that announces no records.
  std::function<void()> onFinished;

  // kDownloadBufferSize bytes, zero at start. From calloc: the zero pages
  // cost nothing until a download writes them.
  struct FreeBuffer {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeBuffer> DownloadBuffer;
  int32_t DownloadLength = 0;
  uint32_t ExpectedPackets = 0;
  int32_t StoredRecordCount = 0;
  uint32_t PacketsReceived = 0;

 private:
  void complete(bool bufferFull);

  enum class RawSource { None, Download, Image };
  RawSource rawSource_ = RawSource::None;
  QByteArray loadedImage_;

  ilink::Link& link_;
  common::WindowPort& window_;
  TablePort& table_;
};

}  // namespace download
