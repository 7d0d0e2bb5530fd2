/*
 * Ties a node's connection to its reader thread and passes reports to the GUI thread in batches:
 * next() hands out one batch report by report and goes back to the reader only when that batch is
 * used up.
 */
#include "link/hidapi/open_handle.h"

#include "common/log_categories.h"

namespace ilink::hidapi {

OpenHandle::OpenHandle(uint64_t gen, HidDeviceInfo i, std::unique_ptr<HidConnection> connection,
                       std::function<void()> wake, int readTimeoutMs)
    : generation(gen), info(std::move(i)), connection_(std::move(connection)) {
  reader_ = std::make_unique<ReportReader>(*connection_, std::move(wake), readTimeoutMs);
  qCDebug(common::lcHid) << "opened" << info.path.c_str() << "and started its reader thread";
}

OpenHandle::~OpenHandle() {
  qCDebug(common::lcHid) << "closing" << info.path.c_str();
  reader_.reset();
  connection_.reset();
}

bool OpenHandle::next(Payload& report) {
  // Also true before the first batch, when both are zero.
  if (readyPos_ == ready_.size()) {
    ready_.clear();
    readyPos_ = 0;
    reader_->takeAll(ready_);
    if (ready_.empty()) return false;
  }
  report = ready_[readyPos_++];
  return true;
}

}  // namespace ilink::hidapi
