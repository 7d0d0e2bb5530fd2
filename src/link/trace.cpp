/*
 * Keeps the latest reports in a ring in memory and writes trace lines to a file when one is open.
 * keepRecentExchange stores raw bytes under a mutex and returns its time stamp, which the caller
 * passes on to Trace so that both records agree. formatLine makes the text for both, in the ring's
 * case not before recentTraceLines asks for it.
 */
#include "link/trace.h"

#include "common/recent_ring.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace ilink {
namespace {
const auto kProgramStart = std::chrono::steady_clock::now();
constexpr size_t kTracedBytes = 80;  // of a report, at most

// One line of the trace: "seconds DIR xx xx ...", with its line end; returns its length.
int formatLine(char* buf, double seconds, const char* dir, const uint8_t* report, size_t length) {
  static const char kHex[] = "0123456789abcdef";
  int n = std::snprintf(buf, 32, "%.3f %s", seconds, dir);
  for (size_t i = 0; i < length && i < kTracedBytes; ++i) {
    buf[n++] = ' ';
    buf[n++] = kHex[report[i] >> 4];
    buf[n++] = kHex[report[i] & 15];
  }
  buf[n++] = '\n';
  return n;
}
// Three characters per byte, a space and two digits, make 240; the other 24 hold the time, the
// direction and the line end.
constexpr size_t kLineRoom = 16 + 8 + 3 * kTracedBytes;

struct Exchange {
  double seconds = 0;
  // Stored as a pointer, not copied: the text must outlive the ring, as a string literal does.
  const char* dir = "";
  uint8_t length = 0;
  std::array<uint8_t, kTracedBytes> bytes{};
};

struct Recent {
  std::mutex mutex;
  common::RecentRing<Exchange> ring{size_t(kRecentTraceLines)};
};
Recent& recent() {
  static Recent r;
  return r;
}

}  // namespace

double keepRecentExchange(const char* dir, const uint8_t* report, size_t length) {
  Exchange e;
  e.seconds = secondsSinceStart();
  e.dir = dir;
  e.length = uint8_t(length < kTracedBytes ? length : kTracedBytes);
  std::memcpy(e.bytes.data(), report, e.length);
  std::lock_guard lock(recent().mutex);
  recent().ring.push(e);
  return e.seconds;
}

QList<QByteArray> recentTraceLines() {
  std::vector<Exchange> kept;
  {
    // The lock covers the copy alone, so formatting does not hold up a thread that is recording a
    // report.
    std::lock_guard lock(recent().mutex);
    kept = recent().ring.items();
  }
  QList<QByteArray> lines;
  char buf[kLineRoom];
  for (const Exchange& e : kept) {
    const int n = formatLine(buf, e.seconds, e.dir, e.bytes.data(), e.length);
    lines << QByteArray(buf, n - 1);
  }
  return lines;
}

void clearRecentTrace() {
  std::lock_guard lock(recent().mutex);
  recent().ring.clear();
}

double secondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

Trace::~Trace() = default;

bool Trace::open(const std::string& path) { return file_.open(QByteArray::fromStdString(path)); }

void Trace::line(double seconds, const char* dir, const uint8_t* report, size_t length) {
  if (!file_.isOpen()) return;
  char buf[kLineRoom];
  const int n = formatLine(buf, seconds, dir, report, length);
  if (file_.write(buf, size_t(n))) return;
  if (onWriteError) onWriteError(file_.error());
}

}  // namespace ilink
