#include "link/hidapi/report_reader.h"

#include "common/log_categories.h"

#include <csignal>
#ifndef _WIN32
#include <pthread.h>
#endif

namespace ilink::hidapi {

ReportReader::ReportReader(HidConnection& connection, std::function<void()> wake, int timeoutMs)
    : connection_(connection), wake_(std::move(wake)), timeoutMs_(timeoutMs) {
  thread_ = std::thread([this] { run(); });
}

ReportReader::~ReportReader() { stop(); }

void ReportReader::stop() {
  stopRequested_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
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
  // A signal landing here would end the poll inside the read with an error
  // that looks like an unplug; let the other threads take the signals.
#ifndef _WIN32
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif

  Payload report;
  while (!stopRequested_.load(std::memory_order_acquire)) {
    report.fill(0);
    const int n = connection_.readTimeout(report.data(), report.size(), timeoutMs_);
    if (n < 0) break;  // device gone: end quietly, the device change follows
    if (n == 0) continue;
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
