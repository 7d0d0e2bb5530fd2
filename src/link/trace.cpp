#include "link/trace.h"

#include <chrono>
#include <cstdio>

namespace ilink {
namespace {
const auto kProgramStart = std::chrono::steady_clock::now();
}  // namespace

double secondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

Trace::~Trace() = default;

bool Trace::open(const std::string& path) { return file_.open(QByteArray::fromStdString(path)); }

void Trace::line(const char* dir, const uint8_t* report, size_t length) {
  if (!file_.isOpen()) return;
  static const char kHex[] = "0123456789abcdef";
  char buf[16 + 8 + 3 * 80];
  int n = std::snprintf(buf, 32, "%.3f %s", secondsSinceStart(), dir);
  for (size_t i = 0; i < length && i < 80; ++i) {
    buf[n++] = ' ';
    buf[n++] = kHex[report[i] >> 4];
    buf[n++] = kHex[report[i] & 15];
  }
  buf[n++] = '\n';
  if (file_.write(buf, size_t(n))) return;
  if (onWriteError) onWriteError(file_.error());
}

}  // namespace ilink
