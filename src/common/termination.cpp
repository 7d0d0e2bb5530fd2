/*
 * Turns the ending signals into either an immediate exit that removes the remembered temporary
 * files, or a pending flag with a byte in a pipe. The exit is taken until listen() is called,
 * unless a Hold is alive; after that, code that waits has to watch readFd() or ask pending().
 * install() makes the pipe and then sets the handler. What changes later is kept in atomics, as
 * the handler can run at any moment.
 */
#include "common/termination.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace common::termination {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kMaxTemporaries = 8;

int gFds[2] = {-1, -1};
std::atomic<bool> gListening{false};
std::atomic<int> gHeld{0};
std::atomic<int> gEarlyExitCode{-1};
std::atomic<int> gPending{0};
std::atomic<const char*> gTemporaries[kMaxTemporaries];

// May run inside the handler, so it keeps to unlink and _exit, which are async-signal-safe; no
// destructor runs. Without an early exit code, SIGTERM (15) gives 143.
[[noreturn]] void endNow(int sig) {
  for (auto& t : gTemporaries)
    if (const char* p = t.load()) ::unlink(p);
  const int code = gEarlyExitCode.load();
  ::_exit(code >= 0 ? code : 128 + sig);
}

void onSignal(int sig) {
  const int saved = errno;
  // Another thread may take a signal that this one holds off: it waits too.
  if (!gListening.load() && gHeld.load() == 0) endNow(sig);
  int expected = 0;
  // The first signal is the one kept; a later one only wakes the reader again.
  gPending.compare_exchange_strong(expected, sig);
  const char c = char(sig);
  [[maybe_unused]] auto n = ::write(gFds[1], &c, 1);
  errno = saved;
}

}  // namespace

void fillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() gives the lowest free descriptor: this one.
    const int got = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (got >= 0 && got != fd) {
      ::dup2(got, fd);
      ::close(got);
    }
  }
}

bool haveDescriptors(int count, QString* why) {
  std::vector<int> opened;
  int err = 0;
  for (int i = 0; i < count; ++i) {
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      err = errno;
      break;
    }
    opened.push_back(fd);
  }
  for (int fd : opened) ::close(fd);
  if (int(opened.size()) == count) return true;
  if (why) {
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    *why = err == EMFILE && lim.rlim_cur != RLIM_INFINITY
               ? QStringLiteral(
                     "too few file descriptors: the limit of open files (ulimit -n %1) "
                     "leaves fewer than the %2 free that the program needs")
                     .arg(qulonglong(lim.rlim_cur))
                     .arg(count)
               : QStringLiteral("cannot open file descriptors: %1").arg(QString::fromLocal8Bit(std::strerror(err)));
  }
  return false;
}

void takeFileSizeLimitAsWriteError() {
  static std::atomic<bool> done{false};
  if (!done.exchange(true)) ::signal(SIGXFSZ, SIG_IGN);
}

void install(int earlyExitCode) {
  takeFileSizeLimitAsWriteError();
  if (gFds[0] >= 0) return;
  gEarlyExitCode.store(earlyExitCode);
  if (::pipe2(gFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

void listen() { gListening.store(true); }

int readFd() { return gFds[0]; }

int pending() { return gPending.load(); }

int take() {
  char buf[16];
  // The pipe does not block, so the loop ends once it is empty; gPending stays set.
  while (gFds[0] >= 0 && ::read(gFds[0], buf, sizeof buf) > 0) {
  }
  return pending();
}

// Keeps the pointer, not the text: the buffer has to stay put until forgetTemporary gets the same
// pointer.
void rememberTemporary(const char* path) {
  for (auto& t : gTemporaries) {
    const char* expected = nullptr;
    if (t.compare_exchange_strong(expected, path)) return;
  }
}

void forgetTemporary(const char* path) {
  for (auto& t : gTemporaries) {
    const char* expected = path;
    if (t.compare_exchange_strong(expected, nullptr)) return;
  }
}

Hold::Hold() {
  ++gHeld;
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

Hold::~Hold() {
  // Lowered before the mask is restored, so a signal blocked until now arrives with this hold no
  // longer counted. One that another thread recorded meanwhile is caught by the check below. The
  // mask is per thread, so a Hold has to end on the thread that made it.
  --gHeld;
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  if (!gListening.load() && gHeld.load() == 0 && gPending.load() != 0) endNow(gPending.load());
}

void hookPoint(const char* name) {
  const char* hook = std::getenv("PHYLOMET_TEST_HOOK");
  if (hook && std::strcmp(hook, name) == 0) ::raise(SIGTERM);
}

}  // namespace common::termination
