// The stored-data download: BtnTransClick, the count-reply step and the packet
// step, and DownloadBuffer with its counters.
#pragma once

#include "common/window_port.h"
#include "link/link.h"

#include <QString>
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
QString textRecordCount();         // followed by the announced record count
QString textDownloadComplete();
QString textInstrumentHoldsMore();  // the buffer filled before the instrument's data ended

class Download {
 public:
  // onlineActive is OnlineActive of online work, which a download start clears.
  Download(ilink::Link& link, common::WindowPort& window, bool& onlineActive);

  void BtnTransClick();
  void countReplyStep(const uint8_t* payload);
  void packetStep(const uint8_t* payload);

  const uint8_t* buffer() const { return DownloadBuffer.get(); }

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

  ilink::Link& link_;
  common::WindowPort& window_;
  bool& onlineActive_;
};

}  // namespace download
