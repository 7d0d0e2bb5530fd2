#include "cli/row_log.h"

#include "common/file_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {
QString systemWords(int err) {
  return err == ENXIO ? QStringLiteral("nobody reads from it") : QString::fromLocal8Bit(std::strerror(err));
}
}  // namespace

RowLog::~RowLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool RowLog::open(const QByteArray& path, bool replace) {
  struct stat st {};
  const bool exists = ::stat(path.constData(), &st) == 0;
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (!exists) flags |= O_CREAT | O_EXCL;
  else if (S_ISDIR(st.st_mode)) {
    error_ = systemWords(EISDIR);
    return false;
  } else if (S_ISREG(st.st_mode)) {
    if (!replace) {
      error_ = systemWords(EEXIST);
      return false;
    }
    flags |= O_TRUNC;
  }
  fd_ = ::open(path.constData(), flags, 0666);
  if (fd_ < 0) {
    error_ = systemWords(errno);
    return false;
  }
  const int fl = ::fcntl(fd_, F_GETFL);
  if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
  stream_ = ::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode);
  return true;
}

bool RowLog::write(const QByteArray& bytes) {
  if (fd_ < 0) return false;
  if (common::writeAll(fd_, bytes.constData(), size_t(bytes.size()), stream_)) return true;
  error_ = systemWords(errno);
  return false;
}

}  // namespace cli
