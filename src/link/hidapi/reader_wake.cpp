#include "link/hidapi/reader_wake.h"

#include <csignal>
#include <mutex>
#include <pthread.h>

namespace ilink::hidapi::reader_wake {
namespace {

// Far from the signals glibc and the program use; the handler does nothing,
// its only job is to make poll inside the read return EINTR.
int signalNumber() { return SIGRTMIN + 7; }

extern "C" void onWake(int) {}

bool installHandler() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = onWake;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the read must come back interrupted
    installed = sigaction(signalNumber(), &sa, nullptr) == 0;
  });
  return installed;
}

}  // namespace

bool available() { return installHandler(); }

int defaultReadTimeoutMs() { return available() ? 1000 : 20; }

void prepareReaderThread() {
  sigset_t mask;
  sigfillset(&mask);
  if (installHandler()) sigdelset(&mask, signalNumber());
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

void wake(std::thread& reader) {
  if (installHandler() && reader.joinable()) pthread_kill(reader.native_handle(), signalNumber());
}

int wakeSignal() { return available() ? signalNumber() : -1; }

}  // namespace ilink::hidapi::reader_wake
