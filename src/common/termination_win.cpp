// The console's ending events on Windows, handled as the ending signals are
// elsewhere: Ctrl-C and Ctrl-Break as SIGINT, the console closed as a
// hang-up (1), logoff and shutdown as SIGTERM. The system calls the handler
// on a thread of its own.
#include "common/termination.h"

#include "common/sys_file.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace common::termination {
namespace {

constexpr int kHangup = 1;
constexpr int kMaxTemporaries = 8;
// The system ends the process this long after a close, logoff or shutdown
// event; the handler waits a little less for the program's own end.
constexpr DWORD kCloseWaitMs = 4500;

std::atomic<HANDLE> gEvent{nullptr};
std::atomic<bool> gInstalled{false};
std::atomic<bool> gListening{false};
std::atomic<int> gHeld{0};
std::atomic<int> gEarlyExitCode{-1};
std::atomic<int> gPending{0};
std::atomic<const char*> gTemporaries[kMaxTemporaries];

HANDLE event() {
  HANDLE e = gEvent.load();
  if (e) return e;
  // Manual reset: it stays set until take() empties it.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!gEvent.compare_exchange_strong(e, made)) {
    CloseHandle(made);
    return e;
  }
  return made;
}

[[noreturn]] void endNow(int sig) {
  for (auto& t : gTemporaries)
    if (const char* p = t.load()) sys::remove(QByteArray(p));
  const int code = gEarlyExitCode.load();
  std::_Exit(code >= 0 ? code : 128 + sig);
}

void deliver(int sig) {
  if (!gListening.load() && gHeld.load() == 0) endNow(sig);
  int expected = 0;
  gPending.compare_exchange_strong(expected, sig);
  SetEvent(event());
}

BOOL WINAPI onConsoleEvent(DWORD type) {
  const int sig = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? SIGINT
                  : type == CTRL_CLOSE_EVENT                       ? kHangup
                                                                   : SIGTERM;
  deliver(sig);
  // After these the system ends the process as soon as the handler returns:
  // the program ends itself first.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) Sleep(kCloseWaitMs);
  return TRUE;
}

}  // namespace

void* signalEvent() { return event(); }

void fillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) == -1) {
      // A window program may start without them: NUL holds their places.
      const int got = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (got >= 0 && got != fd) {
        _dup2(got, fd);
        _close(got);
      }
    }
    // Bytes go out as written: no line ends turned into CR LF.
    _setmode(fd, _O_BINARY);
  }
}

bool haveDescriptors(int, QString*) { return true; }

void takeFileSizeLimitAsWriteError() {}

void install(int earlyExitCode) {
  if (gInstalled.exchange(true)) return;
  gEarlyExitCode.store(earlyExitCode);
  event();
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void listen() { gListening.store(true); }

int readFd() { return -1; }

int pending() { return gPending.load(); }

int take() {
  if (HANDLE e = gEvent.load()) ResetEvent(e);
  return pending();
}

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

Hold::Hold() { ++gHeld; }

Hold::~Hold() {
  --gHeld;
  if (!gListening.load() && gHeld.load() == 0 && gPending.load() != 0) endNow(gPending.load());
}

void hookPoint(const char* name) {
  const char* hook = std::getenv("PHYLOMET_TEST_HOOK");
  if (hook && std::strcmp(hook, name) == 0) deliver(SIGTERM);
}

}  // namespace common::termination
