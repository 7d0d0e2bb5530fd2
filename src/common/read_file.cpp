#include "common/read_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

ReadResult readRegularFile(const QByteArray& path, qint64 maxBytes) {
  ReadResult r;
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    r.failure = {Fault::Read, errno, path};
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.failure = S_ISDIR(st.st_mode) ? Failure{Fault::Read, EISDIR, path} : Failure{Fault::NotRegular, 0, path};
    ::close(fd);
    return r;
  }
  if (st.st_size > maxBytes) {
    r.failure = {Fault::TooLong, 0, path, maxBytes};
    ::close(fd);
    return r;
  }
  // The size may change while reading: never more than the limit.
  r.bytes.resize(qsizetype(st.st_size));
  qint64 at = 0;
  for (;;) {
    if (at == r.bytes.size()) {
      if (at > maxBytes) break;
      r.bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, at + 65536)));
    }
    const ssize_t n = ::read(fd, r.bytes.data() + at, size_t(r.bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.failure = {Fault::Read, errno, path};
      ::close(fd);
      r.bytes.clear();
      return r;
    }
    if (n == 0) break;
    at += n;
  }
  ::close(fd);
  r.bytes.truncate(qsizetype(at));
  if (at > maxBytes) {
    r.failure = {Fault::TooLong, 0, path, maxBytes};
    r.bytes.clear();
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace common
