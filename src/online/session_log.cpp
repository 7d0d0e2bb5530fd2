/*
 * Keeps one session's frames in arrival order, counting each added frame whether or not it stays.
 */
#include "online/session_log.h"

namespace online {

void SessionLog::add(const LiveFrame& frame) {
  if (frame.session != session_) {
    frames_.clear();
    dropped_ = 0;
    added_ = saved_ = 0;
    session_ = frame.session;
  }
  ++added_;
  // Capacity zero keeps nothing; pop_front below must not meet an empty deque.
  if (capacity_ == 0) return;
  if (frames_.size() == capacity_) {
    frames_.pop_front();
    ++dropped_;
  }
  frames_.push_back(frame);
}

}  // namespace online
