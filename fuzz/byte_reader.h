// Takes a fuzz input apart from front to back, so that the seed generator
// can write inputs in the same order: zero once the input is used up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzing {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  bool empty() const { return n_ == 0; }
  size_t remaining() const { return n_; }
  const uint8_t* data() const { return p_; }

  uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  // Copies up to max bytes to out and returns how many.
  size_t take(void* out, size_t max) {
    const size_t n = std::min(max, n_);
    if (n) std::memcpy(out, p_, n);
    p_ += n;
    n_ -= n;
    return n;
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace fuzzing
