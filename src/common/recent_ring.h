// The last few items of a stream kept in a fixed ring: a diagnostic report
// shows what happened just before it was asked for, at no cost beyond a copy
// per item while nobody asks.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace common {

template <class T>
class RecentRing {
 public:
  explicit RecentRing(size_t capacity) : items_(capacity) {}

  // Keeps item, in place of the oldest once the ring is full.
  void push(T item) {
    if (items_.empty()) return;
    items_[next_ % items_.size()] = std::move(item);
    ++next_;
  }
  // Oldest first.
  std::vector<T> items() const {
    const size_t count = next_ < items_.size() ? next_ : items_.size();
    std::vector<T> out;
    out.reserve(count);
    for (size_t i = next_ - count; i < next_; ++i) out.push_back(items_[i % items_.size()]);
    return out;
  }
  void clear() { next_ = 0; }
  size_t capacity() const { return items_.size(); }

 private:
  std::vector<T> items_;
  size_t next_ = 0;  // items pushed so far
};

}  // namespace common
