// The record walk over small buffers, and the field readers.
#include "download/stored_record.h"
#include "record_bytes.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

using namespace download;
using testing_support::RecordBytes;
using testing_support::skipBlock;

namespace {

// Places the bytes at the very end of a readable page followed by an
// unreadable one: any read past the buffer ends the test program.
class GuardedBuffer {
 public:
  // Rounds the size up to whole pages and adds one for the guard. With pages of 4096 bytes, 1088
  // bytes need 1 + 1 pages, 8192 bytes, and the data starts at 8192 - 4096 - 1088 = 3008, so that
  // its last byte lies directly before the guard. An empty array gets the guard page alone, and
  // data() points at it: even a single read faults.
  explicit GuardedBuffer(const QByteArray& bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    pages_ = ((size_t(bytes.size()) + page - 1) / page + 1) * page;
    base_ = static_cast<uint8_t*>(mmap(nullptr, pages_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + pages_ - page, page, PROT_NONE);
    data_ = base_ + pages_ - page - size_t(bytes.size());
    std::memcpy(data_, bytes.constData(), size_t(bytes.size()));
    size_ = size_t(bytes.size());
  }
  // Ends the life of the memory behind data(), so no pointer into it may be kept longer than the
  // object.
  ~GuardedBuffer() { munmap(base_, pages_); }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  // pages_ is the length of the mapping in bytes, guard page included, as munmap needs it; size_
  // counts only the bytes that were given.
  size_t pages_ = 0, size_ = 0;
};

struct Walked {
  std::vector<size_t> offsets;  // of the selected records
  // Calls of the step callback. This is not the number of selected records: a record of the other
  // mode counts as well, and a skip block can share its step with the record after it.
  int steps = 0;
};

// Runs the walk over a guarded copy of the bytes. Records are kept as offsets from the start of
// the buffer because the copy is gone once this returns, and pointers into it with it.
Walked walk(const QByteArray& bytes, PathMode mode) {
  GuardedBuffer buf(bytes);
  Walked w;
  WalkStoredRecords(
      buf.data(), buf.size(), mode, [&](const StoredRecord& r) { w.offsets.push_back(size_t(r.bytes() - buf.data())); },
      [&] { ++w.steps; });
  return w;
}

QByteArray zeros(int n) { return QByteArray(n, '\0'); }
QByteArray rec(uint8_t flags) { return RecordBytes(flags); }

constexpr auto Open = PathMode::OpenPath;
constexpr auto Closed = PathMode::ClosedPath;

// The flag cases pin down the selection: 0x10 selects for open path, 0x20 for closed path, both
// bits for both, and 0x08 excludes the record from either. The other bits have no say: 0x10 | 0x47
// is 0x57, which has 0x10 set and 0x08 clear, so it is selected.
TEST(Walk, CasesAsOneTable) {
  // In the first skip case the block is filled with 0x5A, the record mark itself, so a walk that
  // moved through the block in 64-byte slots would find false records; the right offset is 256.
  // Two blocks put the first record at 512 and the next at 576.
  const struct {
    const char* what;
    QByteArray bytes;
    PathMode mode;
    std::vector<size_t> offsets;
    int steps;
  } cases[] = {
      {"all zero: no record, no step", zeros(1024), Open, {}, 0},
      {"empty buffer", QByteArray(), Open, {}, 0},
      {"skip block with arbitrary bytes, then a record in the same step",
       skipBlock(0xA5, 0x5A) + rec(0x10) + zeros(64),
       Open,
       {256},
       1},
      {"two 0xAA blocks, then records",
       skipBlock(0xAA) + skipBlock(0xAA) + rec(0x10) + rec(0x10) + zeros(64),
       Open,
       {512, 576},
       3},
      {"0x10 open", rec(0x10) + zeros(64), Open, {0}, 1},
      {"0x10 not closed", rec(0x10) + zeros(64), Closed, {}, 1},
      {"0x20 closed", rec(0x20) + zeros(64), Closed, {0}, 1},
      {"0x20 not open", rec(0x20) + zeros(64), Open, {}, 1},
      {"0x30 open", rec(0x30) + zeros(64), Open, {0}, 1},
      {"0x30 closed", rec(0x30) + zeros(64), Closed, {0}, 1},
      {"0x18 excluded from open", rec(0x18) + zeros(64), Open, {}, 1},
      {"0x28 excluded from closed", rec(0x28) + zeros(64), Closed, {}, 1},
      {"0x00 open", rec(0x00) + zeros(64), Open, {}, 1},
      {"0x00 closed", rec(0x00) + zeros(64), Closed, {}, 1},
      {"other bits ignored", rec(0x10 | 0x47) + zeros(64), Open, {0}, 1},
      {"a record of the other mode still moves the cursor",
       rec(0x20) + rec(0x10) + rec(0x20) + zeros(64),
       Open,
       {64},
       3},
      {"a stray byte ends the walk", rec(0x10) + QByteArray(64, '\x01') + rec(0x10), Open, {0}, 1},
      {"a skip block followed by a stray slot ends the step there",
       skipBlock(0xA5) + QByteArray(64, '\x33') + rec(0x10),
       Open,
       {},
       1},
      {"records in the last slots of the buffer", rec(0x10) + rec(0x30), Open, {0, 64}, 2},
      {"a skip mark in the last slot", rec(0x10) + skipBlock(0xA5).left(64), Open, {0}, 2},
      {"a skip block that reaches exactly the end", rec(0x10) + skipBlock(0xAA), Open, {0}, 2},
      {"a record cut short by the end is not read", skipBlock(0xA5) + rec(0x10).left(40), Open, {}, 0},
      {"a lone record mark in the last byte", rec(0x10) + QByteArray(1, '\x5A'), Open, {0}, 1},
  };
  for (const auto& c : cases) {
    const Walked w = walk(c.bytes, c.mode);
    EXPECT_EQ(w.offsets, c.offsets) << c.what;
    EXPECT_EQ(w.steps, c.steps) << c.what;
  }
}

TEST(StoredRecordFields, ReadAtTheirOffsets) {
  // The values are chosen to show a wrong type or scale. Flow is kept in hundredths, so 5 reads as
  // 0.05; RHi and Ta are in tenths. Ta at 0xFFFF would read as -0.1 if taken as signed, and PAR at
  // 40000 would turn negative.
  const QByteArray b = RecordBytes(0x10, "ABCDEFGH", 10000)
                           .when(2023, 5, 7, 8, 9, 3)
                           .u8(rec::Flow, 5)
                           .u16(rec::RHi, 655)
                           .u16(rec::Ta, 0xFFFF)
                           .u16(rec::PAR, 40000)
                           .f32(rec::Pressure, 1.01325f)
                           .f32(rec::Ci, 270.5f);
  // The record reads from the bytes in place, so b has to outlive it.
  const StoredRecord r(reinterpret_cast<const uint8_t*>(b.constData()));
  EXPECT_EQ(r.FileName(), QByteArrayView("ABCDEFGH"));  // eight bytes, no terminator needed
  EXPECT_EQ(r.FileNumber(), 10000);
  EXPECT_EQ(r.Year(), 2023);
  EXPECT_EQ(r.Month(), 5);
  EXPECT_EQ(r.Second(), 3);
  EXPECT_FLOAT_EQ(r.Flow(), 0.05f);
  EXPECT_FLOAT_EQ(r.RHi(), 65.5f);
  EXPECT_FLOAT_EQ(r.Ta(), 6553.5f);  // unsigned
  EXPECT_EQ(r.PAR(), 40000);
  EXPECT_FLOAT_EQ(r.Pressure(), 1.01325f);
  EXPECT_FLOAT_EQ(r.Ci(), 270.5f);

  // The length is given because the literal would otherwise end at its zero byte. The name must
  // stop there too, although the bytes after it are not zero.
  const QByteArray shortName = RecordBytes(0x10, QByteArray("AB\0XYZ", 6));
  EXPECT_EQ(StoredRecord(reinterpret_cast<const uint8_t*>(shortName.constData())).FileName(), QByteArrayView("AB"));
}

}  // namespace
