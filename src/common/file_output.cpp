#include "common/file_output.h"

#include "common/log_categories.h"
#include "common/shown_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

// A file in a folder the user cannot write is rewritten in place; its earlier
// bytes are kept to be put back only up to this size.
constexpr qint64 kMaxKept = qint64(64) << 20;

QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.mid(slash + 1);
}

// The path with its links followed, for a path that leads to an existing file.
QByteArray resolved(const QByteArray& path) {
  char buf[PATH_MAX];
  if (::realpath(path.constData(), buf)) return QByteArray(buf);
  return path;
}

mode_t currentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

bool readFull(int fd, char* to, size_t size) {
  size_t at = 0;
  while (at < size) {
    const ssize_t n = ::pread(fd, to + at, size - at, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

}  // namespace

QString FileError::reason() const {
  if (stage == FileStage::Interrupted) return QStringLiteral("interrupted");
  if (err == ENXIO) return QStringLiteral("nobody reads from it");
  return QString::fromLocal8Bit(std::strerror(err));
}

bool writeAll(int fd, const char* data, size_t size, bool watchSignals) {
  termination::takeFileSizeLimitAsWriteError();
  size_t at = 0;
  while (at < size) {
    if (watchSignals) {
      if (termination::pending()) {
        errno = EINTR;
        return false;
      }
      pollfd fds[2] = {{fd, POLLOUT, 0}, {termination::readFd(), POLLIN, 0}};
      const int n = ::poll(fds, termination::readFd() >= 0 ? 2 : 1, -1);
      if (n < 0 && errno != EINTR) return false;
      if (termination::pending()) {
        errno = EINTR;
        return false;
      }
      if (n <= 0 || !(fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
    }
    // A pipe with room takes PIPE_BUF bytes without blocking.
    const size_t piece = watchSignals ? std::min<size_t>(size - at, PIPE_BUF) : size - at;
    const ssize_t n = ::write(fd, data + at, piece);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += size_t(n);
  }
  return true;
}

OutputFile::OutputFile(QByteArray path) : path_(std::move(path)) {}

OutputFile::OutputFile(StdoutTag) : path_("-"), mode_(Mode::Stream), fd_(STDOUT_FILENO), ownsFd_(false) {
}

std::unique_ptr<OutputFile> OutputFile::standardOutput() {
  return std::unique_ptr<OutputFile>(new OutputFile(StdoutTag{}));
}

OutputFile::~OutputFile() {
  if (!committed_) cancel();
  close();
}

bool OutputFile::fail(FileStage stage, int err) {
  error_ = {stage, err};
  qCDebug(lcFiles) << "cannot write" << shownPath(path_) << "at stage" << int(stage) << "for" << error_.reason();
  return false;
}

bool OutputFile::open() {
  if (mode_ == Mode::Stream) return true;
  struct stat st {};
  const bool exists = ::stat(path_.constData(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(FileStage::Open, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return openStream(path_);
  // A link is followed to the file it names; a dangling one is replaced.
  target_ = exists ? resolved(path_) : path_;

  temporary_ = folderOf(target_) + "/.phylomet-XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    temporary_.clear();
    if (exists && (err == EACCES || err == EPERM || err == EROFS)) return openInPlace(target_);
    return fail(FileStage::Open, err);
  }
  termination::rememberTemporary(temporary_.constData());
  mode_ = Mode::Temporary;
  // The new file gets the old one's permissions, or the usual ones.
  ::fchmod(fd_, exists ? (st.st_mode & 07777) : (0666 & ~currentUmask()));
  return true;
}

bool OutputFile::openStream(const QByteArray& target) {
  // Never blocks: a FIFO without a reader is an error, not a wait.
  fd_ = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return fail(FileStage::Open, errno);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    // It became a regular file in between: not ours to write as a stream.
    close();
    return fail(FileStage::Open, EAGAIN);
  }
  mode_ = Mode::Stream;
  return true;
}

bool OutputFile::openInPlace(const QByteArray& target) {
  qCDebug(lcFiles) << "no temporary file beside" << shownPath(target) << "can be made: it is overwritten in place";
  hold_ = std::make_unique<termination::Hold>();
  fd_ = ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) fd_ = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    const int err = errno;
    hold_.reset();
    return fail(FileStage::Open, err);
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    hold_.reset();
    return fail(FileStage::Open, EACCES);
  }
  // Only a regular file's bytes are kept, and only as many as its size says.
  if (st.st_size <= kMaxKept) {
    QByteArray kept(qsizetype(st.st_size), Qt::Uninitialized);
    if (readFull(fd_, kept.data(), size_t(kept.size()))) earlier_ = std::move(kept);
  }
  // Overwritten from its start and cut to the new length only at commit: what
  // a failed write changed is the range up to where it stopped, and putting
  // that back never writes past where the new bytes reached (a file-size
  // limit below the earlier size lets the old bytes back in).
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    const int err = errno;
    close();
    hold_.reset();
    return fail(FileStage::Open, err);
  }
  mode_ = Mode::InPlace;
  return true;
}

bool OutputFile::write(const char* data, size_t size) {
  if (fd_ < 0) return fail(FileStage::Write, EBADF);
  // A signal ends a temporary file's write at once; an in-place write is
  // finished first (the signals are held off), a stream's wait is cut short.
  if (mode_ == Mode::Temporary && termination::pending()) return fail(FileStage::Interrupted, EINTR);
  if (!writeAll(fd_, data, size, mode_ == Mode::Stream)) {
    const int err = errno;
    return fail(err == EINTR && termination::pending() ? FileStage::Interrupted : FileStage::Write, err);
  }
  termination::hookPoint("mid-write");
  return true;
}

bool OutputFile::commit() {
  switch (mode_) {
    case Mode::Closed: return fail(FileStage::Write, EBADF);
    case Mode::Stream:
      committed_ = true;
      return true;
    case Mode::InPlace: {
      // The earlier bytes past the new end go now.
      const off_t end = ::lseek(fd_, 0, SEEK_CUR);
      if (end < 0 || ::ftruncate(fd_, end) != 0) return fail(FileStage::Write, errno);
      if (::fdatasync(fd_) != 0 && errno != EINVAL) return fail(FileStage::Write, errno);
      committed_ = true;
      close();
      hold_.reset();
      return true;
    }
    case Mode::Temporary: break;
  }
  if (termination::pending()) return fail(FileStage::Interrupted, EINTR);
  if (::fdatasync(fd_) != 0 && errno != EINVAL) return fail(FileStage::Write, errno);
  if (::close(fd_) != 0) {
    fd_ = -1;
    return fail(FileStage::Write, errno);
  }
  fd_ = -1;
  if (::rename(temporary_.constData(), target_.constData()) != 0) return fail(FileStage::Replace, errno);
  termination::forgetTemporary(temporary_.constData());
  temporary_.clear();
  committed_ = true;
  mode_ = Mode::Closed;
  return true;
}

void OutputFile::cancel() {
  if (committed_) return;
  if (mode_ == Mode::Temporary) {
    close();
    if (!temporary_.isEmpty()) {
      ::unlink(temporary_.constData());
      termination::forgetTemporary(temporary_.constData());
      temporary_.clear();
    }
  } else if (mode_ == Mode::InPlace) {
    if (earlier_ && fd_ >= 0) {
      // Only the range the new bytes reached was changed: that goes back,
      // then the file is cut to its earlier size if it grew.
      const off_t reached = ::lseek(fd_, 0, SEEK_CUR);
      const qint64 kept = qint64(earlier_->size());
      if (reached >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0 &&
          writeAll(fd_, earlier_->constData(), size_t(std::min<qint64>(reached, kept)), false) && reached > kept)
        ::ftruncate(fd_, off_t(kept));
    }
    close();
    hold_.reset();
  }
  mode_ = Mode::Closed;
}

void OutputFile::close() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
}

ReadResult readRegularFile(const QByteArray& path, qint64 maxBytes) {
  ReadResult r;
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    r.error = QString::fromLocal8Bit(std::strerror(errno));
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.error = S_ISDIR(st.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR)) : QStringLiteral("not a regular file");
    ::close(fd);
    return r;
  }
  if (st.st_size > maxBytes) {
    r.error = QStringLiteral("longer than %1 bytes").arg(maxBytes);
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
      r.error = QString::fromLocal8Bit(std::strerror(errno));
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
    r.error = QStringLiteral("longer than %1 bytes").arg(maxBytes);
    r.bytes.clear();
    return r;
  }
  r.ok = true;
  return r;
}

std::optional<FileIdentity> fileIdentity(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) return FileIdentity{st.st_dev, st.st_ino, {}};
  // Not there yet (or a dangling link): the folder it will be made in. A
  // dangling link leads elsewhere: the link itself is what a save replaces.
  if (::stat(folderOf(path).constData(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, nameOf(path)};
}

PathKind pathKind(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) {
    struct stat lst {};
    return ::lstat(path.constData(), &lst) == 0 && S_ISLNK(lst.st_mode) ? PathKind::DanglingLink : PathKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

}  // namespace common
