#include "link/trace.h"

#include <chrono>

namespace ilink {
namespace {
const auto kProgramStart = std::chrono::steady_clock::now();
}

double secondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

bool Trace::open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "a");
  return file_ != nullptr;
}

void Trace::line(const char* dir, const uint8_t* report, size_t length) {
  if (!file_) return;
  static const char kHex[] = "0123456789abcdef";
  char buf[16 + 8 + 3 * 80];
  int n = std::snprintf(buf, 32, "%.3f %s", secondsSinceStart(), dir);
  for (size_t i = 0; i < length && i < 80; ++i) {
    buf[n++] = ' ';
    buf[n++] = kHex[report[i] >> 4];
    buf[n++] = kHex[report[i] & 15];
  }
  buf[n++] = '\n';
  std::fwrite(buf, 1, size_t(n), file_);
  std::fflush(file_);
}

}  // namespace ilink
