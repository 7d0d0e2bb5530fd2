/*
 * Does the file calls through Win32, with paths widened by wide() and failed calls turned into
 * errno by fail(), so that callers can test the same codes as on POSIX. open wraps its handle in a
 * C runtime descriptor; the calls that take a descriptor either use the runtime or get the handle
 * back from it. stat and fstat both end in statHandle, and makeTemporary builds on open.
 */
#include "common/sys_file.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <io.h>
#include <windows.h>

namespace common::sys {

namespace {

std::wstring wide(const QByteArray& path) { return QFile::decodeName(path).toStdWString(); }

// OutputFile::open rewrites an existing file in place when makeTemporary leaves EACCES or EROFS,
// so these cases decide more than a message.
int errnoOfError(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

bool fail() {
  errno = errnoOfError(GetLastError());
  return false;
}

// A handle that is not on disk succeeds with Kind::Other, which sends OutputFile::open to its
// stream path and makes readRegularFile refuse.
bool statHandle(HANDLE h, Stat* st) {
  *st = {};
  if (GetFileType(h) != FILE_TYPE_DISK) return true;  // a pipe, the console, NUL
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail();
  st->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Directory : Kind::Regular;
  st->size = (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  st->device = info.dwVolumeSerialNumber;
  st->inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool isDirectory(const std::wstring& w) {
  const DWORD a = GetFileAttributesW(w.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int open(const QByteArray& path, int flags, unsigned) {
  const std::wstring w = wide(path);
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  const DWORD rights = access == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                       : access == O_WRONLY ? GENERIC_WRITE
                                            : GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  // The strictest pair goes first: with O_EXCL an existing file is an error even if O_TRUNC is
  // given too.
  if ((flags & O_CREAT) && (flags & O_EXCL)) disposition = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC)) disposition = CREATE_ALWAYS;
  else if (flags & O_CREAT) disposition = OPEN_ALWAYS;
  else if (flags & O_TRUNC) disposition = TRUNCATE_EXISTING;
  // Shared for deletion too: a file kept open (a log that goes on growing)
  // can still be renamed into its place.
  const HANDLE h = CreateFileW(w.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Kept before isDirectory runs, as its own call can change the last error. CreateFileW denies
    // access to a folder opened this way, and that is reported as EISDIR.
    const DWORD e = GetLastError();
    errno = e == ERROR_ACCESS_DENIED && isDirectory(w) ? EISDIR : errnoOfError(e);
    return -1;
  }
  int crt = _O_BINARY | _O_NOINHERIT;
  if (access == O_RDONLY) crt |= _O_RDONLY;
  if (flags & O_APPEND) crt |= _O_APPEND;
  const int fd = _open_osfhandle(intptr_t(h), crt);
  // A good descriptor owns the handle, and closing it frees both; only a failed wrap leaves the
  // handle to be closed here.
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

bool stat(const QByteArray& path, Stat* st) {
  // Zero rights ask for the attributes alone, not the contents; the backup flag is what lets a
  // folder be opened.
  const HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail();
  const bool ok = statHandle(h, st);
  CloseHandle(h);
  return ok;
}

bool fstat(int fd, Stat* st) {
  const auto h = HANDLE(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return statHandle(h, st);
}

bool isLink(const QByteArray&) { return false; }

int makeTemporary(QByteArray& pattern) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const qsizetype at = pattern.size() - 6;
  if (at < 0 || !pattern.endsWith("XXXXXX")) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (qsizetype i = at; i < pattern.size(); ++i) pattern[i] = kChars[QRandomGenerator::global()->bounded(36)];
    // CREATE_NEW checks and creates in one step, so two processes cannot get the same name. Only a
    // taken name leads to another try; after 100 of them errno is still EEXIST.
    const int fd = open(pattern, O_RDWR | O_CREAT | O_EXCL);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails, so both paths must be on the same
// one.
bool replace(const QByteArray& from, const QByteArray& to) {
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
         fail();
}

bool remove(const QByteArray& path) { return DeleteFileW(wide(path).c_str()) || fail(); }

QByteArray resolved(const QByteArray& path) {
  wchar_t buf[32768];
  const DWORD n = GetFullPathNameW(wide(path).c_str(), DWORD(std::size(buf)), buf, nullptr);
  // When the buffer is too small the call returns the size needed, so n is then not a length of
  // text.
  if (n == 0 || n >= std::size(buf)) return path;
  return QFile::encodeName(QDir::fromNativeSeparators(QString::fromWCharArray(buf, int(n))));
}

void copyPermissions(int, const Stat*) {}

bool syncData(int fd) {
  const auto h = HANDLE(_get_osfhandle(fd));
  // The console and pipes take no flush.
  return h != INVALID_HANDLE_VALUE && (GetFileType(h) != FILE_TYPE_DISK || FlushFileBuffers(h) || fail());
}

void syncFolder(const QByteArray&) {}

bool truncate(int fd, int64_t size) {
  const errno_t e = _chsize_s(fd, size);
  if (e == 0) return true;
  errno = e;
  return false;
}

int64_t seek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }

int64_t readAt(int fd, char* to, int64_t size, int64_t offset) {
  // Unlike pread this moves the file position, so a caller has to seek before it goes on writing,
  // as openInPlace does.
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return _read(fd, to, unsigned(std::min<int64_t>(size, INT_MAX)));
}

bool canMakeFilesIn(const QByteArray& folder) {
  const std::wstring w = wide(folder);
  if (isDirectory(w)) return true;
  errno = GetFileAttributesW(w.c_str()) == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
  return false;
}

// Zero stays zero, as the default case would turn it into EIO.
int errnoOf(int systemError) { return systemError ? errnoOfError(DWORD(systemError)) : 0; }

}  // namespace common::sys
