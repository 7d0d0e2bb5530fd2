/*
 * Opens the path without waiting and checks the kind on the descriptor itself, so the file checked
 * is the one read. The bytes go into a buffer sized from fstat that grows as needed, and every
 * refusal leaves them empty with the failure filled in.
 */
#include "common/read_file.h"

#include "common/sys_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace common {

ReadResult readRegularFile(const QByteArray& path, qint64 maxBytes) {
  ReadResult r;
  const int fd = sys::open(path, O_RDONLY | sys::kNoWait);
  if (fd < 0) {
    r.failure = {Fault::Read, errno, path};
    return r;
  }
  sys::Stat st;
  if (!sys::fstat(fd, &st) || st.kind != sys::Kind::Regular) {
    r.failure =
        st.kind == sys::Kind::Directory ? Failure{Fault::Read, EISDIR, path} : Failure{Fault::NotRegular, 0, path};
    ::close(fd);
    return r;
  }
  if (st.size > maxBytes) {
    r.failure = {Fault::TooLong, 0, path, maxBytes};
    ::close(fd);
    return r;
  }
  // The size may change while reading: never more than the limit.
  r.bytes.resize(qsizetype(st.size));
  qint64 at = 0;
  for (;;) {
    // The buffer may grow to one byte past the limit, which tells a file of exactly the limit from
    // a longer one: with maxBytes 100, a 100-byte file ends with at == 100, while a 101st byte
    // means TooLong.
    if (at == r.bytes.size()) {
      if (at > maxBytes) break;
      r.bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, at + 65536)));
    }
    const auto n = ::read(fd, r.bytes.data() + at, unsigned(std::min<qint64>(r.bytes.size() - at, 1 << 30)));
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
