#include "common/append_file.h"

#include "common/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
  fd_ = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) return fail(Fault::Open, errno);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    close();
    return fail(Fault::Open, EISDIR);
  }
  stream_ = !S_ISREG(st.st_mode);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

bool AppendFile::write(const char* data, size_t size) {
  if (fd_ < 0) return fail(Fault::Write, EBADF);
  if (writeAll(fd_, data, size, stream_)) return true;
  const int err = errno;
  close();
  return fail(err == EINTR ? Fault::Interrupted : Fault::Write, err);
}

void AppendFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace common
