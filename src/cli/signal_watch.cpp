#include "cli/signal_watch.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace cli {
namespace {

int gFds[2] = {-1, -1};
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int sig) {
  // Only async-signal-safe work here: hand the number to the event loop.
  const char c = char(sig);
  [[maybe_unused]] auto n = ::write(gFds[0], &c, 1);
}

}  // namespace

SignalWatch::SignalWatch(std::function<void(int)> handler) : onSignal_(std::move(handler)) {
  if (gFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gFds) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(gFds[1], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char c = 0;
    if (::read(gFds[1], &c, 1) == 1 && onSignal_) onSignal_(int(c));
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

SignalWatch::~SignalWatch() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

}  // namespace cli
