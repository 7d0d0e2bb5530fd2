#include "link/trace.h"

#include "common/file_output.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ilink {
namespace {
const auto kProgramStart = std::chrono::steady_clock::now();

QString systemWords(int err) {
  return err == ENXIO ? QStringLiteral("nobody reads from it") : QString::fromLocal8Bit(std::strerror(err));
}
}  // namespace

double secondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

Trace::~Trace() {
  if (fd_ >= 0) ::close(fd_);
}

bool Trace::open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  error_.clear();
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) {
    error_ = systemWords(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    error_ = systemWords(EISDIR);
    return false;
  }
  stream_ = !S_ISREG(st.st_mode);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

void Trace::line(const char* dir, const uint8_t* report, size_t length) {
  if (fd_ < 0) return;
  static const char kHex[] = "0123456789abcdef";
  char buf[16 + 8 + 3 * 80];
  int n = std::snprintf(buf, 32, "%.3f %s", secondsSinceStart(), dir);
  for (size_t i = 0; i < length && i < 80; ++i) {
    buf[n++] = ' ';
    buf[n++] = kHex[report[i] >> 4];
    buf[n++] = kHex[report[i] & 15];
  }
  buf[n++] = '\n';
  if (common::writeAll(fd_, buf, size_t(n), stream_)) return;
  error_ = systemWords(errno);
  ::close(fd_);
  fd_ = -1;
  if (onWriteError) onWriteError(error_);
}

}  // namespace ilink
