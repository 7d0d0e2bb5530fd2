/*
 * Appends to one file through a descriptor kept open between writes. open() drops any earlier file
 * and notes whether the target is a stream, which write() passes on to writeAll(). After a failed
 * write, further ones fail with EBADF until open() succeeds again.
 */
#include "common/append_file.h"

#include "common/output_file.h"
#include "common/sys_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace common {

AppendFile::~AppendFile() { close(); }

bool AppendFile::fail(Fault fault, int err) {
  error_ = {fault, err, path_};
  return false;
}

bool AppendFile::open(const QByteArray& path) {
  close();
  path_ = path;
  error_ = {};
  // Never blocks at open: a FIFO without a reader is an error, not a wait.
  fd_ = sys::open(path, O_WRONLY | O_APPEND | O_CREAT | sys::kNoWait);
  if (fd_ < 0) return fail(Fault::Open, errno);
  sys::Stat st;
  if (sys::fstat(fd_, &st) && st.kind == sys::Kind::Directory) {
    close();
    return fail(Fault::Open, EISDIR);
  }
  stream_ = st.kind != sys::Kind::Regular;
#ifndef _WIN32
  // Only the open must not wait; later writes should block on a slow reader instead of failing
  // with EAGAIN.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
#endif
  return true;
}

bool AppendFile::write(const char* data, size_t size) {
  if (fd_ < 0) return fail(Fault::Write, EBADF);
  if (writeAll(fd_, data, size, stream_)) return true;
  // Saved first, because close() may change errno.
  const int err = errno;
  close();
  return fail(err == EINTR ? Fault::Interrupted : Fault::Write, err);
}

void AppendFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace common
