// Waking a reader thread out of a long blocking read, so that it can read
// with a long time-out (few wake-ups while the instrument is idle) and still
// be released at once. On Linux a real-time signal aimed at the thread ends
// hidapi's poll (the read then fails as interrupted); Windows' overlapped read
// cannot be interrupted, so there the reader keeps a short time-out.
#pragma once

#include <thread>

namespace ilink::hidapi::reader_wake {

// Whether a reader blocked in a read can be woken early on this system.
bool available();
// The read time-out a reader uses: long where it can be woken, short where not.
int defaultReadTimeoutMs();
// Called first on each reader thread: holds off every signal except the wake,
// so the program's own signals (ending the process) go to the other threads.
void prepareReaderThread();
// Interrupts the read the thread is in, or the next one it starts within the
// signal's delivery; the caller repeats it until the thread has ended.
void wake(std::thread& reader);
// The signal number that wakes a reader (-1 where there is none).
int wakeSignal();

}  // namespace ilink::hidapi::reader_wake
