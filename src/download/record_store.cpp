/*
 * Keeps one block for reuse: reserve() returns it while it is large enough and otherwise frees it
 * before getting a larger one. On Linux, requests from 256 KiB up are mapped; smaller ones, and
 * those whose mapping fails, come from the heap. mapping_ tells release() which way to free.
 */
#include "download/record_store.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace download {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmall = size_t(256) << 10;  // below this the heap is fine
}  // namespace

RecordStore::~RecordStore() { release(); }

void RecordStore::release() {
#ifdef __linux__
  // munmap needs the address and size mmap gave; data_ may lie further in.
  if (mapping_) munmap(mapping_, mappedSize_);
  else
#endif
    delete[] data_;
  data_ = nullptr;
  mapping_ = nullptr;
  mappedSize_ = capacity_ = 0;
}

uint8_t* RecordStore::reserve(size_t bytes) {
  if (bytes <= capacity_) return data_;
  release();
  if (bytes == 0) return nullptr;
#ifdef __linux__
  if (bytes >= kSmall) {
    // Over-map by one huge page so that a 2 MiB-aligned range fits inside.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t size = rounded + kHugePage;
    void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m != MAP_FAILED) {
      // Rounds up to a multiple of 2 MiB. This skips less than one huge page, so the rounded bytes
      // still fit in the mapping.
      const auto at = (reinterpret_cast<uintptr_t>(m) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
      madvise(reinterpret_cast<void*>(at), rounded, MADV_HUGEPAGE);
      mapping_ = m;
      mappedSize_ = size;
      data_ = reinterpret_cast<uint8_t*>(at);
      capacity_ = rounded;
      return data_;
    }
  }
#endif
  data_ = new uint8_t[bytes];
  capacity_ = bytes;
  return data_;
}

}  // namespace download
