#include "download/download.h"

namespace download {

Download::Download(ilink::Link& link, common::WindowPort& window, bool& onlineActive)
    : DownloadBuffer(new uint8_t[kDownloadBufferSize]()), link_(link), window_(window), onlineActive_(onlineActive) {}

void Download::BtnTransClick() {}
void Download::countReplyStep(const uint8_t*) {}
void Download::packetStep(const uint8_t*) {}

}  // namespace download
