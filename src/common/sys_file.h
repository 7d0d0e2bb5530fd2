// The file calls that take a path or need more than the C runtime gives, in
// one place: the system's own on Linux; on Windows the wide (UTF-16) calls,
// the path bytes read back as the program wrote them (QFile::encodeName).
// Descriptors are the C runtime's on both, in binary mode on Windows.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <fcntl.h>

namespace common::sys {

// Added to the usual O_ flags: never wait at open (a FIFO without a reader is
// ENXIO). Nothing on Windows, where no open waits.
#ifdef _WIN32
inline constexpr int kNoWait = 0;
#else
inline constexpr int kNoWait = O_NONBLOCK;
#endif

enum class Kind { Regular, Directory, Link, Other };
struct Stat {
  Kind kind = Kind::Other;
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;  // the file index on Windows
  unsigned mode = 0;   // permission bits (POSIX only)
};

// open(2) with O_CLOEXEC and O_NOCTTY added (Windows: not inherited, binary).
int open(const QByteArray& path, int flags, unsigned mode = 0666);
// stat(2) and fstat(2); false with errno set.
bool stat(const QByteArray& path, Stat* st);
bool fstat(int fd, Stat* st);
// Whether the path itself is a symbolic link (never on Windows).
bool isLink(const QByteArray& path);
// A new file from a pattern ending in XXXXXX, opened for writing only by
// this process; the pattern is filled in. -1 with errno set.
int makeTemporary(QByteArray& pattern);
// Puts from in to's place, replacing it, at once and written through.
bool replace(const QByteArray& from, const QByteArray& to);
bool remove(const QByteArray& path);
// The path with its links followed; the path itself when that fails.
QByteArray resolved(const QByteArray& path);
// The new file gets the permissions of the one it replaces (POSIX only).
void copyPermissions(int fd, const Stat* earlier);
bool syncData(int fd);
// The folder's entry for a renamed file made durable (POSIX only).
void syncFolder(const QByteArray& folder);
bool truncate(int fd, int64_t size);
int64_t seek(int fd, int64_t offset, int whence);
int64_t readAt(int fd, char* to, int64_t size, int64_t offset);
// Whether new files can be made in the folder.
bool canMakeFilesIn(const QByteArray& folder);
// errno for a system error code a library reports (GetLastError's on Windows).
int errnoOf(int systemError);

}  // namespace common::sys
