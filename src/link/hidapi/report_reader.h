// One reader thread per opened device: waits for input reports with a long
// time-out (woken early on release, reader_wake.h) and queues them for the GUI
// thread without ever waiting on it (the kernel keeps only 64 reports per open
// node).
#pragma once

#include "link/hidapi/hid_backend.h"
#include "link/hidapi/reader_wake.h"
#include "link/protocol.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ilink::hidapi {

using Payload = std::array<uint8_t, kPayloadSize>;

class ReportReader {
 public:
  // wake is called on the reader thread whenever a report lands in an empty
  // queue; it must only post (never block on the GUI thread).
  ReportReader(HidConnection& connection, std::function<void()> wake,
               int timeoutMs = reader_wake::defaultReadTimeoutMs());
  ~ReportReader();
  ReportReader(const ReportReader&) = delete;
  ReportReader& operator=(const ReportReader&) = delete;

  // Asks the thread to stop, wakes it out of its read and joins it.
  void stop();
  // False once the device failed (unplugged) or stop() was called.
  bool alive() const { return alive_.load(std::memory_order_acquire); }
  // Moves every queued report behind the ones in out, in arrival order.
  void takeAll(std::vector<Payload>& out);

 private:
  void run();

  HidConnection& connection_;
  std::function<void()> wake_;
  const int timeoutMs_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> alive_{true};
  std::mutex mutex_;
  std::vector<Payload> queue_;  // under mutex_
  std::mutex endMutex_;
  std::condition_variable endedChanged_;
  bool ended_ = false;  // under endMutex_: run() has returned
  std::thread thread_;
};

}  // namespace ilink::hidapi
