// Ctrl-C, a kill or a logout (SIGINT, SIGTERM, SIGHUP) turned into a call on
// the event loop's thread, so the command can end its work properly. The
// signals stay recorded after the watch ends: the command checks them before
// it commits its files.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace cli {

class SignalWatch {
 public:
  // Listens to the program's ending signals; onSignal gets the signal's number.
  explicit SignalWatch(std::function<void(int)> onSignal);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  std::function<void(int)> onSignal_;
  std::unique_ptr<QObject> notifier_;
};

}  // namespace cli
