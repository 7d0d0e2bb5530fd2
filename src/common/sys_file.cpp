/*
 * Thin wrappers over the POSIX calls that leave errno as the system set it, so a caller can read
 * it right after a failure. stat and fstat share fill, which reduces the file mode to one of four
 * kinds.
 */
#include "common/sys_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace common::sys {

namespace {

void fill(const struct stat& s, Stat* st) {
  st->kind = S_ISREG(s.st_mode)   ? Kind::Regular
             : S_ISDIR(s.st_mode) ? Kind::Directory
             : S_ISLNK(s.st_mode) ? Kind::Link
                                  : Kind::Other;
  st->size = s.st_size;
  st->device = uint64_t(s.st_dev);
  st->inode = uint64_t(s.st_ino);
  st->mode = unsigned(s.st_mode & 07777);
}

// The mask can be read only by setting it, so it is put back at once.
mode_t currentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

int open(const QByteArray& path, int flags, unsigned mode) {
  return ::open(path.constData(), flags | O_CLOEXEC | O_NOCTTY, mode_t(mode));
}

bool stat(const QByteArray& path, Stat* st) {
  struct stat s {};
  if (::stat(path.constData(), &s) != 0) return false;
  fill(s, st);
  return true;
}

bool fstat(int fd, Stat* st) {
  struct stat s {};
  if (::fstat(fd, &s) != 0) return false;
  fill(s, st);
  return true;
}

bool isLink(const QByteArray& path) {
  struct stat s {};
  return ::lstat(path.constData(), &s) == 0 && S_ISLNK(s.st_mode);
}

int makeTemporary(QByteArray& pattern) { return ::mkostemp(pattern.data(), O_CLOEXEC); }

bool replace(const QByteArray& from, const QByteArray& to) { return ::rename(from.constData(), to.constData()) == 0; }

bool remove(const QByteArray& path) { return ::unlink(path.constData()) == 0; }

// rename would replace a link itself, so OutputFile asks for the file behind it first; realpath
// fails on a path that does not exist.
QByteArray resolved(const QByteArray& path) {
  char buf[PATH_MAX];
  if (::realpath(path.constData(), buf)) return QByteArray(buf);
  return path;
}

// mkostemp makes a file with mode 0600, so without an earlier file the usual mode is worked out:
// umask 022 turns 0666 into 0644.
void copyPermissions(int fd, const Stat* earlier) {
  ::fchmod(fd, earlier ? mode_t(earlier->mode) : (0666 & ~currentUmask()));
}

// EINVAL means the descriptor is of a kind that cannot be synced, which counts as done.
bool syncData(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL; }

void syncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool truncate(int fd, int64_t size) { return ::ftruncate(fd, off_t(size)) == 0; }

int64_t seek(int fd, int64_t offset, int whence) { return ::lseek(fd, off_t(offset), whence); }

int64_t readAt(int fd, char* to, int64_t size, int64_t offset) { return ::pread(fd, to, size_t(size), off_t(offset)); }

bool canMakeFilesIn(const QByteArray& folder) { return ::access(folder.constData(), W_OK | X_OK) == 0; }

int errnoOf(int systemError) { return systemError; }

}  // namespace common::sys
