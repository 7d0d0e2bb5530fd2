#include "cli/signal_watch.h"

#include "common/termination.h"

namespace cli {

SignalWatch::SignalWatch(std::function<void(int)> handler) : onSignal_(std::move(handler)) {
  common::termination::install();
  common::termination::listen();
  notifier_ = std::make_unique<QSocketNotifier>(common::termination::readFd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    const int sig = common::termination::take();
    if (sig && onSignal_) onSignal_(sig);
  });
  // A signal that came before the watch began is handled as soon as the loop runs.
  if (common::termination::pending()) notifier_->setEnabled(true);
}

SignalWatch::~SignalWatch() = default;

}  // namespace cli
