// Live status frames through the whole online display: the input is cut into
// 64-byte frames (the last one shorter, zero-filled), shown one after another
// on a recording window with one CurrentFileName kept across them, as in a run.
#include "fuzz_locale.h"
#include "online/live_display.h"
#include "online/live_status_frame.h"
#include "support/fake_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzing::useDecimalComma(data[0] & 1);
  ++data;
  --size;

  testing_support::FakeWindow window;
  QString currentFileName;
  // Exactly one frame's room: a field read past the payload is caught.
  std::unique_ptr<uint8_t[]> payload(new uint8_t[ilink::kPayloadSize]);
  for (size_t at = 0; at < size; at += ilink::kPayloadSize) {
    const size_t n = std::min(ilink::kPayloadSize, size - at);
    std::memset(payload.get(), 0, ilink::kPayloadSize);
    std::memcpy(payload.get(), data + at, n);
    const online::LiveStatusFrame frame(payload.get());

    const QString before = currentFileName;
    online::ShowWorkAndMeasInfo(window, frame, currentFileName);
    const uint16_t stage = frame.WorkStage();
    const bool setUp = stage == online::StageOpenParams || stage == online::StageClosedParams;
    if (!setUp && currentFileName != before) fail("file name changed outside a set-up stage");
    if (currentFileName.size() > qsizetype(online::kFileNameBytes)) fail("file name longer than its 8 bytes");
  }
  return 0;
}
