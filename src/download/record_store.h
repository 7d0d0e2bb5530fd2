// Memory for the results table's copies of the records: one block, kept and
// reused by the next fill, on huge pages where the system offers them, so a
// full table (8 MiB) costs a handful of page faults instead of two thousand.
#pragma once

#include <cstddef>
#include <cstdint>

namespace download {

class RecordStore {
 public:
  RecordStore() = default;
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Room for at least bytes; the contents are not kept.
  uint8_t* reserve(size_t bytes);
  uint8_t* data() const { return data_; }

 private:
  void release();

  uint8_t* data_ = nullptr;
  void* mapping_ = nullptr;
  size_t mappedSize_ = 0;
  size_t capacity_ = 0;
};

}  // namespace download
