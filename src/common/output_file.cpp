#include "common/output_file.h"

#include "common/path_parts.h"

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

OutputFile::OutputFile(QByteArray path, Earlier earlier) : path_(std::move(path)), earlierKept_(earlier) {}

OutputFile::OutputFile(StdoutTag) : path_("-"), mode_(Mode::Stream), fd_(STDOUT_FILENO), ownsFd_(false) {}

std::unique_ptr<OutputFile> OutputFile::standardOutput() {
  return std::unique_ptr<OutputFile>(new OutputFile(StdoutTag{}));
}

OutputFile::~OutputFile() {
  if (!committed_) cancel();
  close();
}

bool OutputFile::fail(Fault fault, int err) {
  error_ = {fault, err, path_};
  qCDebug(lcFiles) << "cannot write" << shownPath(path_) << "fault" << int(fault) << "for" << error_.reason();
  return false;
}

bool OutputFile::open() {
  if (mode_ == Mode::Stream) return true;
  struct stat st {};
  const bool exists = ::stat(path_.constData(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(Fault::Open, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) return openStream(path_);
  // A link is followed to the file it names; a dangling one is replaced.
  target_ = exists ? resolved(path_) : path_;

  temporary_ = folderOf(target_) + "/.phylomet-XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    temporary_.clear();
    if (exists && (err == EACCES || err == EPERM || err == EROFS)) return openInPlace(target_);
    return fail(Fault::Open, err);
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
  if (fd_ < 0) return fail(Fault::Open, errno);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    // It became a regular file in between: not ours to write as a stream.
    close();
    return fail(Fault::Open, EAGAIN);
  }
  mode_ = Mode::Stream;
  return true;
}

bool OutputFile::openInPlace(const QByteArray& target) {
  qCDebug(lcFiles) << "no temporary file beside" << shownPath(target) << "can be made: it is overwritten in place";
  if (earlierKept_ == Earlier::Kept) hold_ = std::make_unique<termination::Hold>();
  fd_ = ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) fd_ = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    const int err = errno;
    hold_.reset();
    return fail(Fault::Open, err);
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    hold_.reset();
    return fail(Fault::Open, EACCES);
  }
  // Only a regular file's bytes are kept, and only as many as its size says.
  if (earlierKept_ == Earlier::Kept && st.st_size <= kMaxKept) {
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
    return fail(Fault::Open, err);
  }
  mode_ = Mode::InPlace;
  return true;
}

bool OutputFile::write(const char* data, size_t size) {
  if (fd_ < 0) return fail(Fault::Write, EBADF);
  if (mode_ == Mode::Appending) return append(data, size);
  // A signal ends a temporary file's write at once; an in-place write is
  // finished first (the signals are held off), a stream's wait is cut short.
  if (mode_ == Mode::Temporary && termination::pending()) return fail(Fault::Interrupted, EINTR);
  if (!writeAll(fd_, data, size, mode_ == Mode::Stream)) {
    const int err = errno;
    return fail(err == EINTR && termination::pending() ? Fault::Interrupted : Fault::Write, err);
  }
  termination::hookPoint("mid-write");
  return true;
}

// A regular file that goes on growing after its commit: the part of a piece
// that fitted goes again, as a reader would take a cut number for data.
bool OutputFile::append(const char* data, size_t size) {
  const off_t before = ::lseek(fd_, 0, SEEK_CUR);
  if (writeAll(fd_, data, size, false)) return true;
  const int err = errno;
  if (before >= 0 && ::ftruncate(fd_, before) == 0) ::lseek(fd_, before, SEEK_SET);
  return fail(Fault::Write, err);
}

bool OutputFile::commit(bool keepWriting) {
  switch (mode_) {
    case Mode::Closed: return fail(Fault::Write, EBADF);
    case Mode::Appending: return true;
    case Mode::Stream: committed_ = true; return true;
    case Mode::InPlace: {
      // The earlier bytes past the new end go now.
      const off_t end = ::lseek(fd_, 0, SEEK_CUR);
      if (end < 0 || ::ftruncate(fd_, end) != 0) return fail(Fault::Write, errno);
      if (::fdatasync(fd_) != 0 && errno != EINVAL) return fail(Fault::Write, errno);
      committed_ = true;
      earlier_.reset();
      hold_.reset();
      if (keepWriting) mode_ = Mode::Appending;
      else close();
      return true;
    }
    case Mode::Temporary: break;
  }
  if (termination::pending()) return fail(Fault::Interrupted, EINTR);
  if (::fdatasync(fd_) != 0 && errno != EINVAL) return fail(Fault::Write, errno);
  if (!keepWriting) {
    if (::close(fd_) != 0) {
      fd_ = -1;
      return fail(Fault::Write, errno);
    }
    fd_ = -1;
  }
  if (::rename(temporary_.constData(), target_.constData()) != 0) return fail(Fault::Replace, errno);
  termination::forgetTemporary(temporary_.constData());
  temporary_.clear();
  committed_ = true;
  mode_ = keepWriting ? Mode::Appending : Mode::Closed;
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

Failure saveFile(const QByteArray& path,
                 const std::function<bool(const std::function<bool(const char*, qsizetype)>&)>& produce) {
  OutputFile f(path);
  const bool ok = f.open() && produce([&f](const char* d, qsizetype n) { return f.write(d, size_t(n)); }) && f.commit();
  if (ok) return {};
  Failure e = f.error();
  f.cancel();
  return e;
}

}  // namespace common
