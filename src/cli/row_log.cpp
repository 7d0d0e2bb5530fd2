#include "cli/row_log.h"

#include "common/file_output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {
QString systemWords(int err) {
  return err == ENXIO ? QStringLiteral("nobody reads from it") : QString::fromLocal8Bit(std::strerror(err));
}

QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return path.left(slash);
}

mode_t currentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}
}  // namespace

RowLog::~RowLog() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
}

bool RowLog::fail(int err) {
  error_ = systemWords(err);
  return false;
}

bool RowLog::open(const QByteArray& path, bool replace) {
  struct stat st {};
  const bool exists = ::stat(path.constData(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO: never waited on, never replaced.
    fd_ = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return fail(errno);
    const int fl = ::fcntl(fd_, F_GETFL);
    if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
    mode_ = Mode::Stream;
    return true;
  }
  if (exists && !replace) return fail(EEXIST);
  // A link is followed to the file it names.
  path_ = path;
  if (exists) {
    char buf[PATH_MAX];
    if (::realpath(path.constData(), buf)) path_ = QByteArray(buf);
  }
  permissions_ = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
  temporary_ = folderOf(path_) + "/.phylomet-XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ >= 0) {
    mode_ = Mode::Temporary;
    return true;
  }
  const int err = errno;
  temporary_.clear();
  if (!exists || (err != EACCES && err != EPERM && err != EROFS)) return fail(err);
  // A writable file in a folder the user cannot write: emptied at start.
  fd_ = ::open(path_.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return fail(errno);
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return fail(EACCES);
  }
  mode_ = Mode::InPlace;
  return true;
}

bool RowLog::start(const QByteArray& head) {
  if (fd_ < 0) return fail(EBADF);
  switch (mode_) {
    case Mode::Temporary:
      // The head first: a disk too full for it leaves the earlier file.
      ::fchmod(fd_, permissions_);
      if (!common::writeAll(fd_, head.constData(), size_t(head.size()), false)) return fail(errno);
      if (::rename(temporary_.constData(), path_.constData()) != 0) return fail(errno);
      temporary_.clear();
      break;
    case Mode::InPlace:
      if (::ftruncate(fd_, 0) != 0) return fail(errno);
      if (!write(head)) return false;
      break;
    case Mode::Stream:
      if (!write(head)) return false;
      break;
    case Mode::Closed: return fail(EBADF);
  }
  started_ = true;
  return true;
}

bool RowLog::write(const QByteArray& row) {
  if (fd_ < 0) return fail(EBADF);
  const off_t before = mode_ == Mode::Stream ? -1 : ::lseek(fd_, 0, SEEK_CUR);
  if (common::writeAll(fd_, row.constData(), size_t(row.size()), mode_ == Mode::Stream)) return true;
  const int err = errno;
  // The part of the row that fitted goes again: a reader would take a cut
  // number for data.
  if (before >= 0 && ::ftruncate(fd_, before) == 0) ::lseek(fd_, before, SEEK_SET);
  return fail(err);
}

}  // namespace cli
