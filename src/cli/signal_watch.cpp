#include "cli/signal_watch.h"

#include "common/termination.h"

namespace cli {

SignalWatch::SignalWatch(std::function<void(int)> handler) : onSignal_(std::move(handler)) {
  common::termination::install();
  common::termination::listen();
  // A signal that came before the watch began is handled as soon as the loop runs.
  notifier_.reset(common::termination::watch(nullptr, [this] {
    const int sig = common::termination::take();
    if (sig && onSignal_) onSignal_(sig);
  }));
}

SignalWatch::~SignalWatch() = default;

}  // namespace cli
