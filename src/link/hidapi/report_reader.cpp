#include "link/hidapi/report_reader.h"

#include "common/log_categories.h"

#include <algorithm>
#include <chrono>

namespace ilink::hidapi {

ReportReader::ReportReader(HidConnection& connection, std::function<void()> wake, int timeoutMs)
    : connection_(connection), wake_(std::move(wake)), timeoutMs_(timeoutMs) {
  thread_ = std::thread([this] {
    run();
    std::lock_guard lock(endMutex_);
    ended_ = true;
    endedChanged_.notify_all();
  });
}

ReportReader::~ReportReader() { stop(); }

void ReportReader::stop() {
  stopRequested_.store(true, std::memory_order_release);
  if (!thread_.joinable()) return;
  // A wake that lands between the reader's look at the stop request and its
  // poll is lost: send it again every few milliseconds until the thread ends.
  std::unique_lock lock(endMutex_);
  while (!ended_) {
    reader_wake::wake(thread_);
    endedChanged_.wait_for(lock, std::chrono::milliseconds(2));
  }
  lock.unlock();
  thread_.join();
  alive_.store(false, std::memory_order_release);
}

void ReportReader::takeAll(std::vector<Payload>& out) {
  std::lock_guard lock(mutex_);
  if (out.empty()) {
    out.swap(queue_);  // keeps both capacities: no allocation in a long download
  } else {
    out.insert(out.end(), queue_.begin(), queue_.end());
    queue_.clear();
  }
}

void ReportReader::run() {
  // The program's own signals (ending the process) go to the other threads;
  // only the wake reaches this one, and it ends the read without ending the thread.
  reader_wake::prepareReaderThread();

  // One byte more than a report: a report with a report ID in front of it
  // shows as too long instead of silently losing its last byte.
  std::array<uint8_t, kPayloadSize + 1> raw;
  Payload report;
  while (!stopRequested_.load(std::memory_order_acquire)) {
    const int n = connection_.readTimeout(raw.data(), raw.size(), timeoutMs_);
    if (n == HidConnection::kReadInterrupted) continue;  // woken: look at the stop request, or read on
    if (n < 0) break;                                    // device gone: end quietly, the device change follows
    if (n == 0) continue;
    if (n != int(kPayloadSize)) {
      // A damaged report is dropped, never padded: the download then misses a
      // packet and says so, instead of storing bytes the instrument never sent.
      qCDebug(common::lcHid) << "input report of" << n << "bytes dropped, expected" << kPayloadSize;
      continue;
    }
    std::copy_n(raw.begin(), kPayloadSize, report.begin());
    bool wasEmpty;
    {
      std::lock_guard lock(mutex_);
      wasEmpty = queue_.empty();
      queue_.push_back(report);
    }
    if (wasEmpty) wake_();
  }
  qCDebug(common::lcHid) << "reader thread ends:" << (stopRequested_.load() ? "released" : "read failed, device gone");
  alive_.store(false, std::memory_order_release);
}

}  // namespace ilink::hidapi
