/*
 * Builds a full memory image by repeating the sample's open-path records, and reads the process's
 * memory use from Linux's /proc. The image is made anew on each call, so it belongs outside timed
 * loops. To measure growth, reset the peak, note the current size, run the work, then subtract
 * that size from the peak.
 */
#include "full_buffer.h"

#include "download/stored_record.h"
#include "sim/sample_memory.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace bench {

QByteArray fullMemory() {
  const QByteArray sample = sim::sampleMemory();
  std::vector<QByteArray> open;
  download::WalkStoredRecords(
      reinterpret_cast<const uint8_t*>(sample.constData()), size_t(sample.size()), download::PathMode::OpenPath,
      [&](const download::StoredRecord& r) { open.emplace_back(reinterpret_cast<const char*>(r.bytes()), 64); });
  QByteArray image;
  image.reserve(qsizetype(kFullRecords) * 64);
  for (int i = 0; i < kFullRecords; ++i) {
    QByteArray r = open[size_t(i) % open.size()];
    r[download::rec::Flags] = char(download::FlagOpenPath);
    // Numbers run from 1 to 9999 and start over: record 9998 gets 9999, record 9999 gets 1. They
    // are stored low byte first.
    const uint16_t number = uint16_t(1 + i % 9999);
    r[download::rec::FileNumber] = char(number & 0xFF);
    r[download::rec::FileNumber + 1] = char(number >> 8);
    image.append(r);
  }
  return image;
}

namespace {
// Gives the number after the key without its unit, or 0 if the file won't open or lacks the key.
long long statusKb(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
  return 0;
}
}  // namespace

long long currentRss() { return statusKb("VmRSS:") * 1024; }
long long peakRss() { return statusKb("VmHWM:") * 1024; }

void resetPeakRss() {
  // Writing 5 to clear_refs resets the peak resident set (Linux 4.0 and later).
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

}  // namespace bench
