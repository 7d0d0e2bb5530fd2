// The frames of one online session, from switching online work on to
// switching it off, kept until the next session starts.
#pragma once

#include "online/live_frame.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace online {

class SessionLog {
 public:
  // 24 hours at two frames a second.
  static constexpr size_t kCapacity = 24 * 3600 * 2;

  explicit SessionLog(size_t capacity = kCapacity) : capacity_(capacity) {}

  // A frame of a new session clears the log first; beyond the capacity the
  // oldest frame goes.
  void add(const LiveFrame& frame);

  const std::deque<LiveFrame>& frames() const { return frames_; }
  // Frames of this session dropped for room.
  uint64_t dropped() const { return dropped_; }
  uint32_t session() const { return session_; }

  // The frames so far have been saved.
  void markSaved() { saved_ = added_; }
  // Frames came since the last save (or none was made).
  bool unsaved() const { return added_ > saved_ && !frames_.empty(); }

 private:
  size_t capacity_;
  std::deque<LiveFrame> frames_;
  uint64_t dropped_ = 0;
  uint32_t session_ = 0;
  uint64_t added_ = 0;  // frames of this session, dropped ones included
  uint64_t saved_ = 0;
};

}  // namespace online
