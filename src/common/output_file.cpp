#include "common/output_file.h"

#include "common/path_parts.h"

#include "common/log_categories.h"
#include "common/shown_text.h"
#include "common/sys_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#endif

namespace common {

namespace {

// A file in a folder the user cannot write is rewritten in place; its earlier
// bytes are kept to be put back only up to this size.
constexpr qint64 kMaxKept = qint64(64) << 20;

bool readFull(int fd, char* to, size_t size) {
  size_t at = 0;
  while (at < size) {
    const int64_t n = sys::readAt(fd, to + at, int64_t(size - at), int64_t(at));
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
#ifndef _WIN32
      pollfd fds[2] = {{fd, POLLOUT, 0}, {termination::readFd(), POLLIN, 0}};
      const int n = ::poll(fds, termination::readFd() >= 0 ? 2 : 1, -1);
      if (n < 0 && errno != EINTR) return false;
      if (termination::pending()) {
        errno = EINTR;
        return false;
      }
      if (n <= 0 || !(fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
#endif
    }
#ifdef _WIN32
    // A pipe's write waits for room; the signal is looked at between pieces.
    const size_t piece = watchSignals ? std::min<size_t>(size - at, 4096) : std::min<size_t>(size - at, INT_MAX);
    const int n = ::_write(fd, data + at, unsigned(piece));
#else
    // A pipe with room takes PIPE_BUF bytes without blocking.
    const size_t piece = watchSignals ? std::min<size_t>(size - at, PIPE_BUF) : size - at;
    const ssize_t n = ::write(fd, data + at, piece);
#endif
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
  sys::Stat st;
  const bool exists = sys::stat(path_, &st);
  if (exists && st.kind == sys::Kind::Directory) return fail(Fault::Open, EISDIR);
  if (exists && st.kind != sys::Kind::Regular) return openStream(path_);
  // A link is followed to the file it names; a dangling one is replaced.
  target_ = exists ? sys::resolved(path_) : path_;

  temporary_ = folderOf(target_) + "/.phylomet-XXXXXX";
  fd_ = sys::makeTemporary(temporary_);
  if (fd_ < 0) {
    const int err = errno;
    temporary_.clear();
    if (exists && (err == EACCES || err == EPERM || err == EROFS)) return openInPlace(target_);
    return fail(Fault::Open, err);
  }
  termination::rememberTemporary(temporary_.constData());
  mode_ = Mode::Temporary;
  // The new file gets the old one's permissions, or the usual ones.
  sys::copyPermissions(fd_, exists ? &st : nullptr);
  return true;
}

bool OutputFile::openStream(const QByteArray& target) {
  // Never blocks: a FIFO without a reader is an error, not a wait.
  fd_ = sys::open(target, O_WRONLY | sys::kNoWait);
  if (fd_ < 0) return fail(Fault::Open, errno);
#ifndef _WIN32
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
#endif
  sys::Stat st;
  if (sys::fstat(fd_, &st) && st.kind == sys::Kind::Regular) {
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
  fd_ = sys::open(target, O_RDWR | sys::kNoWait);
  if (fd_ < 0) fd_ = sys::open(target, O_WRONLY | sys::kNoWait);
  if (fd_ < 0) {
    const int err = errno;
    hold_.reset();
    return fail(Fault::Open, err);
  }
  sys::Stat st;
  if (!sys::fstat(fd_, &st) || st.kind != sys::Kind::Regular) {
    close();
    hold_.reset();
    return fail(Fault::Open, EACCES);
  }
  // Only a regular file's bytes are kept, and only as many as its size says.
  if (earlierKept_ == Earlier::Kept && st.size <= kMaxKept) {
    QByteArray kept(qsizetype(st.size), Qt::Uninitialized);
    if (readFull(fd_, kept.data(), size_t(kept.size()))) earlier_ = std::move(kept);
  }
  // Overwritten from its start and cut to the new length only at commit: what
  // a failed write changed is the range up to where it stopped, and putting
  // that back never writes past where the new bytes reached (a file-size
  // limit below the earlier size lets the old bytes back in).
  if (sys::seek(fd_, 0, SEEK_SET) != 0) {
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
  const int64_t before = sys::seek(fd_, 0, SEEK_CUR);
  if (writeAll(fd_, data, size, false)) return true;
  const int err = errno;
  if (before >= 0 && sys::truncate(fd_, before)) sys::seek(fd_, before, SEEK_SET);
  return fail(Fault::Write, err);
}

bool OutputFile::commit(bool keepWriting) {
  switch (mode_) {
    case Mode::Closed: return fail(Fault::Write, EBADF);
    case Mode::Appending: return true;
    case Mode::Stream: committed_ = true; return true;
    case Mode::InPlace: {
      // The earlier bytes past the new end go now.
      const int64_t end = sys::seek(fd_, 0, SEEK_CUR);
      if (end < 0 || !sys::truncate(fd_, end)) return fail(Fault::Write, errno);
      if (!sys::syncData(fd_)) return fail(Fault::Write, errno);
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
  if (!sys::syncData(fd_)) return fail(Fault::Write, errno);
  if (!keepWriting) {
    if (::close(fd_) != 0) {
      fd_ = -1;
      return fail(Fault::Write, errno);
    }
    fd_ = -1;
  }
  if (!sys::replace(temporary_, target_)) return fail(Fault::Replace, errno);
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
      sys::remove(temporary_);
      termination::forgetTemporary(temporary_.constData());
      temporary_.clear();
    }
  } else if (mode_ == Mode::InPlace) {
    if (earlier_ && fd_ >= 0) {
      // Only the range the new bytes reached was changed: that goes back,
      // then the file is cut to its earlier size if it grew.
      const int64_t reached = sys::seek(fd_, 0, SEEK_CUR);
      const int64_t kept = earlier_->size();
      if (reached >= 0 && sys::seek(fd_, 0, SEEK_SET) == 0 &&
          writeAll(fd_, earlier_->constData(), size_t(std::min(reached, kept)), false) && reached > kept)
        sys::truncate(fd_, kept);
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
