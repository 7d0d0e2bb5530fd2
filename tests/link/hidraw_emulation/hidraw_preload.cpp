// Preloaded below hidapi: answers open/ioctl of one hidraw node as the kernel
// would and carries its reads, writes and polls over a SOCK_SEQPACKET
// connection to the emulated instrument (one connection per open, so each
// handle gets every input report, as hidraw gives them). Counts the polls and
// reads made on the node for wake-up measurements. Tests only.
// Defines open() and friends itself: no fortified inline wrappers.
#undef _FORTIFY_SOURCE

#include "emulated_device.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <linux/hidraw.h>

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using IoctlFn = int (*)(int, unsigned long, ...);
using PollFn = int (*)(struct pollfd*, nfds_t, int);
using FstatfsFn = int (*)(int, struct statfs*);
using StatfsFn = int (*)(const char*, struct statfs*);
using Fstatfs64Fn = int (*)(int, struct statfs64*);
using Statfs64Fn = int (*)(const char*, struct statfs64*);
using StatFn = int (*)(const char*, struct stat*);
using Stat64Fn = int (*)(const char*, struct stat64*);
using AccessFn = int (*)(const char*, int);

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

struct Real {
  OpenFn open = next<OpenFn>("open");
  OpenFn open64 = next<OpenFn>("open64");
  OpenatFn openat = next<OpenatFn>("openat");
  OpenatFn openat64 = next<OpenatFn>("openat64");
  CloseFn close = next<CloseFn>("close");
  ReadFn read = next<ReadFn>("read");
  WriteFn write = next<WriteFn>("write");
  IoctlFn ioctl = next<IoctlFn>("ioctl");
  PollFn poll = next<PollFn>("poll");
  FstatfsFn fstatfs = next<FstatfsFn>("fstatfs");
  Fstatfs64Fn fstatfs64 = next<Fstatfs64Fn>("fstatfs64");
  StatfsFn statfs = next<StatfsFn>("statfs");
  Statfs64Fn statfs64 = next<Statfs64Fn>("statfs64");
  StatFn stat = next<StatFn>("stat");
  Stat64Fn stat64 = next<Stat64Fn>("stat64");
  AccessFn access = next<AccessFn>("access");
};

Real& real() {
  static Real r;
  return r;
}

struct Config {
  std::string node;
  std::string socket;
  std::string stats;
  bool eacces = false;
  long shortWrite = 0;  // the n-th write on the node (from 1) goes short
};

Config readConfig() {
  Config c;
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  c.node = env(hidemu::kEnvNode);
  c.socket = env(hidemu::kEnvSocket);
  c.stats = env(hidemu::kEnvStats);
  const std::string faults = env(hidemu::kEnvFaults);
  size_t pos = 0;
  while (pos <= faults.size()) {
    size_t end = faults.find(',', pos);
    if (end == std::string::npos) end = faults.size();
    const std::string f = faults.substr(pos, end - pos);
    if (f == "eacces") c.eacces = true;
    else if (f.rfind("short-write:", 0) == 0) c.shortWrite = std::atol(f.c_str() + 12);
    pos = end + 1;
  }
  return c;
}

const Config& config() {
  static const Config c = readConfig();
  return c;
}

constexpr int kMaxFd = 65536;
std::atomic<bool> emulated[kMaxFd];

bool isEmulated(int fd) { return fd >= 0 && fd < kMaxFd && emulated[fd].load(std::memory_order_acquire); }

struct Counters {
  std::atomic<long> opens{0}, polls{0}, reads{0}, writes{0};
};
Counters counters;
std::mutex statsMutex;
int statsFd = -1;

// One fixed-size snapshot rewritten in place: a reader never sees a torn line
// and the program's _Exit loses nothing.
void writeStats() {
  const Config& c = config();
  if (c.stats.empty()) return;
  std::lock_guard lock(statsMutex);
  if (statsFd < 0) statsFd = real().open(c.stats.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (statsFd < 0) return;
  char line[160];
  const int n =
      std::snprintf(line, sizeof line, "opens %12ld\npolls %12ld\nreads %12ld\nwrites %12ld\n", counters.opens.load(),
                    counters.polls.load(), counters.reads.load(), counters.writes.load());
  if (n > 0) [[maybe_unused]]
    ssize_t w = pwrite(statsFd, line, size_t(n), 0);
}

bool isNode(const char* path) {
  const Config& c = config();
  return path && !c.node.empty() && c.node == path;
}

// The near end of a new connection to the instrument, or -1 with the errno
// the kernel would give for the node.
int openNode(int flags) {
  const Config& c = config();
  if (c.eacces) {
    errno = EACCES;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0), 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, c.socket.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || fd >= kMaxFd) {
    real().close(fd);
    errno = ENOENT;  // the instrument is gone: so is its node
    return -1;
  }
  emulated[fd].store(true, std::memory_order_release);
  ++counters.opens;
  writeStats();
  return fd;
}

// The node is there while the instrument's hidraw entry is in sysfs, as the
// kernel's: a character device, root's alone (no udev rule gives it to a user).
bool nodePresent() {
  const std::string& node = config().node;
  const std::string entry = "/sys/class/hidraw/" + node.substr(node.rfind('/') + 1);
  struct stat st {};
  return real().stat(entry.c_str(), &st) == 0;
}

template <typename Stat>
int statNode(Stat* st) {
  if (!nodePresent()) {
    errno = ENOENT;
    return -1;
  }
  *st = Stat{};
  st->st_mode = S_IFCHR | 0600;
  st->st_rdev = makedev(241, 0);
  st->st_nlink = 1;
  return 0;
}

int modeArg(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0; }

int copyString(void* out, unsigned long request, const char* text) {
  const size_t room = _IOC_SIZE(request);
  const size_t len = std::strlen(text) + 1;
  const size_t n = len < room ? len : room;
  std::memcpy(out, text, n);
  return int(n);
}

int answerIoctl(unsigned long request, void* arg) {
  if (request == HIDIOCGRDESCSIZE) {
    *static_cast<int*>(arg) = int(sizeof hidemu::kReportDescriptor);
    return 0;
  }
  if (request == HIDIOCGRDESC) {
    auto* d = static_cast<hidraw_report_descriptor*>(arg);
    if (d->size < sizeof hidemu::kReportDescriptor) {
      errno = EINVAL;
      return -1;
    }
    std::memcpy(d->value, hidemu::kReportDescriptor, sizeof hidemu::kReportDescriptor);
    return 0;
  }
  if (request == HIDIOCGRAWINFO) {
    auto* info = static_cast<hidraw_devinfo*>(arg);
    info->bustype = hidemu::kBusUsb;
    info->vendor = int16_t(hidemu::kVendor);
    info->product = int16_t(hidemu::kProduct);
    return 0;
  }
  // The string requests carry their buffer length in the request word.
  if (_IOC_TYPE(request) == 'H' && _IOC_DIR(request) == _IOC_READ) {
    if (_IOC_NR(request) == _IOC_NR(HIDIOCGRAWNAME(0))) return copyString(arg, request, hidemu::kName);
    if (_IOC_NR(request) == _IOC_NR(HIDIOCGRAWPHYS(0))) return copyString(arg, request, hidemu::kPhys);
  }
  errno = EINVAL;
  return -1;
}

ssize_t readNode(int fd, void* buf, size_t count) {
  ++counters.reads;
  writeStats();
  const ssize_t n = real().read(fd, buf, count);
  // The instrument hung up: an unplugged hidraw node reads ENODEV, never EOF.
  if (n == 0 && count > 0) {
    errno = ENODEV;
    return -1;
  }
  if (n < 0 && (errno == ECONNRESET || errno == ENOTCONN)) errno = ENODEV;
  return n;
}

ssize_t writeNode(int fd, const void* buf, size_t count) {
  const long number = ++counters.writes;
  writeStats();
  const auto* bytes = static_cast<const uint8_t*>(buf);
  // Byte 0 is the report number. The descriptor declares no report IDs, so
  // only report 0 exists; it is not part of what reaches the instrument.
  if (count < 2 || bytes[0] != 0) {
    errno = EINVAL;
    return -1;
  }
  if (number == config().shortWrite) return 1;  // the report number taken, nothing sent
  const ssize_t n = send(fd, bytes + 1, count - 1, MSG_NOSIGNAL);
  if (n < 0) {
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) errno = ENODEV;
    return -1;
  }
  return ssize_t(count);
}

// The emulation's /sys is a tmpfs; libudev accepts only entries on sysfs.
bool underSys(const char* path) {
  return path && (std::strcmp(path, "/sys") == 0 || std::strncmp(path, "/sys/", 5) == 0);
}

bool fdUnderSys(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  return underSys(target);
}

template <typename Buf>
int asSysfs(int result, Buf* buf, bool onSys) {
  if (result == 0 && onSys && buf->f_type == TMPFS_MAGIC) buf->f_type = SYSFS_MAGIC;
  return result;
}

}  // namespace

extern "C" {

int fstatfs(int fd, struct statfs* buf) { return asSysfs(real().fstatfs(fd, buf), buf, fdUnderSys(fd)); }
int fstatfs64(int fd, struct statfs64* buf) { return asSysfs(real().fstatfs64(fd, buf), buf, fdUnderSys(fd)); }
int statfs(const char* path, struct statfs* buf) { return asSysfs(real().statfs(path, buf), buf, underSys(path)); }
int statfs64(const char* path, struct statfs64* buf) {
  return asSysfs(real().statfs64(path, buf), buf, underSys(path));
}

int stat(const char* path, struct stat* st) { return isNode(path) ? statNode(st) : real().stat(path, st); }
int stat64(const char* path, struct stat64* st) { return isNode(path) ? statNode(st) : real().stat64(path, st); }
int access(const char* path, int mode) {
  if (!isNode(path)) return real().access(path, mode);
  struct stat st {};
  if (statNode(&st) != 0) return -1;
  if (config().eacces && mode != F_OK) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int mode = modeArg(flags, ap);
  va_end(ap);
  if (isNode(path)) return openNode(flags);
  return real().open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int mode = modeArg(flags, ap);
  va_end(ap);
  if (isNode(path)) return openNode(flags);
  return real().open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int mode = modeArg(flags, ap);
  va_end(ap);
  if (isNode(path)) return openNode(flags);
  return real().openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int mode = modeArg(flags, ap);
  va_end(ap);
  if (isNode(path)) return openNode(flags);
  return real().openat64(dirfd, path, flags, mode);
}

int close(int fd) {
  if (isEmulated(fd)) emulated[fd].store(false, std::memory_order_release);
  return real().close(fd);
}

ssize_t read(int fd, void* buf, size_t count) {
  if (isEmulated(fd)) return readNode(fd, buf, count);
  return real().read(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count) {
  if (isEmulated(fd)) return writeNode(fd, buf, count);
  return real().write(fd, buf, count);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (isEmulated(fd)) return answerIoctl(request, arg);
  return real().ioctl(fd, request, arg);
}

int poll(struct pollfd* fds, nfds_t nfds, int timeout) {
  for (nfds_t i = 0; i < nfds; ++i)
    if (isEmulated(fds[i].fd)) {
      ++counters.polls;
      writeStats();
      break;
    }
  return real().poll(fds, nfds, timeout);
}

}  // extern "C"
