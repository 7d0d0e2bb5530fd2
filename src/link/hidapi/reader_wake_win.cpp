#include "link/hidapi/reader_wake.h"

namespace ilink::hidapi::reader_wake {

// hidapi's Windows read waits on an overlapped ReadFile that no signal ends:
// the reader polls its stop request every 50 ms instead.
bool available() { return false; }
int defaultReadTimeoutMs() { return 50; }
void prepareReaderThread() {}
void wake(std::thread&) {}
int wakeSignal() { return -1; }

}  // namespace ilink::hidapi::reader_wake
